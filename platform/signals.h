// Signals that end the program: SIGINT, SIGTERM and SIGHUP.
#pragma once

#include <string>

namespace kestralo::platform {

class Signals {
 public:
  virtual ~Signals() = default;
  // The number of the first signal that arrived, or 0.
  virtual int pendingSignal() = 0;
  // Names the temporary file an output is being written into, to be deleted if the program
  // is killed meanwhile; returns the guard's number for releaseOutput. Several outputs may
  // be guarded at once, from several threads.
  virtual int guardOutput(const std::string& name) = 0;
  virtual void releaseOutput(int guard) = 0;
  // Makes room for `count` outputs guarded at once; called before the threads that guard
  // them start.
  virtual void reserveGuards(int count) = 0;
};

// While it lives, the first SIGINT, SIGTERM or SIGHUP is only recorded, so that the run can
// stop at its next chunk and clean up as for Ctrl-C. A second one, while the first is still
// being dealt with, deletes the temporary file of the unfinished output, restores the
// terminal and ends the program at once by that signal. SIGPIPE and SIGXFSZ are ignored: a
// closed console or a file-size limit then shows as a failed write instead of killing the
// program mid-file. A SIGTSTP gives the terminal its usual mode back for as long as the
// program is stopped.
// How often the terminal has told of a change of its size (SIGWINCH) since the first call,
// which starts to watch for it; a reader compares the count with the one it saw last.
unsigned windowSizeChanges();

class PosixSignals final : public Signals {
 public:
  PosixSignals();
  ~PosixSignals() override;
  PosixSignals(const PosixSignals&) = delete;
  PosixSignals& operator=(const PosixSignals&) = delete;

  int pendingSignal() override;
  int guardOutput(const std::string& name) override;
  void releaseOutput(int guard) override;
  void reserveGuards(int count) override;
};

// Ends the program as a closed pipe ends one that does not ignore SIGPIPE: by that signal,
// quietly, so that a shell sees the status it sees for cat or gzip.
[[noreturn]] void endByClosedPipe();
// Whether a failed write found the pipe's reader gone.
bool isClosedPipe(int error);

}  // namespace kestralo::platform
