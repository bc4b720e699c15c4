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
    return status;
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
