/*
 * Counts the processors in the affinity mask, else those online, else answers 1.
 */
#include "platform/processors.h"

#include <sched.h>
#include <unistd.h>

namespace kestralo::platform {

int availableProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return count;
  }
  // Reached, for example, when the kernel's mask is larger than cpu_set_t, which makes
  // sched_getaffinity fail.
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace kestralo::platform
