// The whole program: command line, help screen, file selection and the conversion run.
#pragma once

#include <string>
#include <vector>

#include "frontend/command_line.h"
#include "frontend/filter.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/signals.h"

namespace kestralo {

// The services the front end works through; tests hand in their own.
struct Platform {
  platform::Console& console;
  platform::Keyboard& keyboard;
  platform::Files& files;
  platform::Signals& signals;
  // Standard error, for the messages that name a file and the system's reason; without it
  // they go to the console.
  platform::Console* errors = nullptr;
  int processors = 1;  // how many files are converted at once without --jobs
};

// How a run tells of a file that cannot be read or written. The form of the DOS command
// line shows its message on the file's line and ends the run there. A command line with
// names of its own tells it on standard error, "kestralo: NAME: reason", and goes on with
// the next file; the status is then 1 at the end. A full disk ends either run.
enum class FailureForm { endTheRun, tellAndGoOn };

// Exit statuses.
inline constexpr int kExitSuccess = 0;    // help shown, or every file converted or skipped
inline constexpr int kExitFailure = 1;    // a file failed or was refused
inline constexpr int kExitUsage = 2;      // the command line was wrong: nothing was done
inline constexpr int kExitAborted = 130;  // the user aborted (128 + another signal's number)
// The filter's reader went away: the program then ends by SIGPIPE, quietly, as cat does.
inline constexpr int kExitReaderGone = 128 + 13;

// Runs the program on the arguments that follow its name; returns the exit status. `filter`
// serves a run that converts standard input to standard output.
int runProgram(const std::vector<std::string>& arguments, Platform& platform,
               FilterStreams& filter);

}  // namespace kestralo
