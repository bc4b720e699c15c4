// The program's standard output as the console's destination.
#pragma once

#include "platform/console.h"

namespace kestralo::platform {

bool standardOutputIsTerminal();
// Writes to standard output, waiting while it is full; false once it is closed or broken.
ConsoleSink standardOutputSink();

}  // namespace kestralo::platform
