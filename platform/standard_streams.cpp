#include "platform/standard_streams.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kestralo::platform {

bool standardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

ConsoleSink standardOutputSink() {
  return [](std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (put > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(put));
      } else if (put < 0 && errno == EINTR) {
        continue;
      } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Standard output was handed over in non-blocking mode: wait until it takes more.
        struct pollfd output = {STDOUT_FILENO, POLLOUT, 0};
        ::poll(&output, 1, -1);
      } else {
        return false;
      }
    }
    return true;
  };
}

}  // namespace kestralo::platform
