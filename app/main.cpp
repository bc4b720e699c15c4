// kestralo: makes ANSI art files smaller without changing how they look.
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "frontend/program.h"
#include "platform/emergency.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/processors.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"

namespace {

// The status once the run's lines have gone out. Lines that standard output did not take
// (a log on a full disk) make a run fail that converted every file; a reader that went away
// (| head) took what it wanted, and the status stays.
int statusAfterLines(int status, kestralo::platform::Console& console,
                     kestralo::platform::Console& errors) {
  using namespace kestralo;
  console.flush();
  const int failure = console.failure();
  if (failure == 0 || platform::isClosedPipe(failure)) return status;
  errors.print("kestralo: standard output: " + platform::failureReason(failure));
  errors.endLine();
  return status == kExitSuccess ? kExitFailure : status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestralo;
  platform::PosixSignals signals;
  platform::Console console(platform::standardOutputSink(), platform::standardOutputIsTerminal(),
                            platform::standardOutputWidth());
  platform::emergency::rememberConsoleReset(console.resetSequence());
  platform::TerminalKeyboard keyboard;
  platform::Console errorConsole(platform::standardErrorSink(),
                                 platform::standardErrorIsTerminal());
  Platform services{console, keyboard, platform::systemFiles(), signals, &errorConsole};
  services.processors = platform::availableProcessors();
  FilterStreams filter{platform::systemStandardStreams(), errorConsole};

  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    const int status = runProgram(arguments, services, filter);
    if (status == kExitReaderGone) platform::endByClosedPipe();
    return statusAfterLines(status, console, errorConsole);
  } catch (const std::bad_alloc&) {
    platform::emergency::cleanUp();
    console.endLine();
    console.print("ERROR: Out of memory.");
    console.endLine();
  } catch (const std::exception& error) {
    platform::emergency::cleanUp();
    console.endLine();
    console.print(std::string("ERROR: ") + error.what());
    console.endLine();
  }
  return kExitFailure;
}
