// What must be undone however the program ends: the terminal mode, the console's colours
// and the temporary file an output is being written into. Kept in fixed storage so that a
// signal handler can undo it with async-signal-safe calls alone.
#pragma once

#include <string_view>

struct termios;

namespace kestralo::platform::emergency {

// `mode` is the terminal's mode before the run, `runMode` the one the run sets.
void rememberTerminalMode(const struct termios& mode, const struct termios& runMode);
void forgetTerminalMode();
// Restores the remembered terminal mode, if any. Async-signal-safe.
void restoreTerminalMode();
// Sets the run's mode again after the program was stopped and continued, if it is in the
// foreground of its terminal then. Async-signal-safe.
void reapplyRunMode();

void rememberConsoleReset(std::string_view bytes);

// The temporary file an output is being written into; it is deleted if the program is
// killed meanwhile. The output's own name is never touched on the way out.
void rememberPartialOutput(std::string_view name);
void forgetPartialOutput();

// Deletes the temporary file, gives the terminal its mode and colours back. Async-signal-safe.
void cleanUp();
// Gives the terminal its mode and colours back while the program is stopped. Async-signal-safe.
void suspend();

}  // namespace kestralo::platform::emergency
