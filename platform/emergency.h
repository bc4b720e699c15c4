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

// Makes room for `count` temporary files remembered at once (one per file of a parallel run
// that is under way, or done but not yet named). Called while none is remembered, before
// the threads that remember them start; room for a few is there from the start.
void reservePartialOutputs(int count);

// A temporary file an output is being written into; it is deleted if the program is killed
// meanwhile. The output's own name is never touched on the way out. Returns the slot that
// holds it, for forgetPartialOutput, or -1 when it cannot be remembered (every slot taken,
// or too long a name). Safe to call from several threads at once.
int rememberPartialOutput(std::string_view name);
void forgetPartialOutput(int slot);

// Deletes the temporary files, gives the terminal its mode and colours back. Async-signal-safe.
void cleanUp();
// Gives the terminal its mode and colours back while the program is stopped. Async-signal-safe.
void suspend();

}  // namespace kestralo::platform::emergency
