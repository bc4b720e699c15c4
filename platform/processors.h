// How many processors the program may run on.
#pragma once

namespace kestralo::platform {

// The processors this process may use (its CPU affinity, so a container or taskset that
// grants fewer than the machine has counts those), at least 1.
int availableProcessors();

}  // namespace kestralo::platform
