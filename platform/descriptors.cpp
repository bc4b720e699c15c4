/*
 * Fills a buffer from a given offset, repeating pread because one call may return fewer bytes than
 * asked.
 */
#include "platform/descriptors.h"

#include <unistd.h>

#include <cerrno>

namespace kestralo::platform {

std::int64_t readFullyAt(int descriptor, std::int64_t offset, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(descriptor, buffer + done, size - done,
                          static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      // A failure after some bytes still gives -1, and their count is lost.
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace kestralo::platform
