#include "platform/standard_streams.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptors.h"
#include "platform/signals.h"

namespace kestralo::platform {

namespace {

// Writes all the bytes to `fd`, waiting while it is full; false once it is closed or broken.
// A closed pipe shows as EPIPE, as SIGPIPE is ignored (see signals.h).
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The stream was handed over in non-blocking mode: wait until it takes more.
      struct pollfd output = {fd, POLLOUT, 0};
      ::poll(&output, 1, -1);
    } else {
      return false;
    }
  }
  return true;
}

class PosixStandardStreams final : public StandardStreams {
 public:
  std::int64_t inputLength() override {
    if (!examined_) {
      examined_ = true;
      struct stat info;
      if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
        // The input starts where the caller left its position (a shell may have read part of
        // it already).
        off_t position = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
        if (position >= 0 && position <= info.st_size) {
          start_ = static_cast<std::int64_t>(position);
          length_ = static_cast<std::int64_t>(info.st_size - position);
        }
      }
    }
    return length_;
  }

  std::int64_t read(char* buffer, std::size_t size) override {
    for (;;) {
      // The wait happens in poll, which a signal always interrupts, so that the caller can
      // end the run; a read after it finds bytes or the end without waiting.
      struct pollfd input = {STDIN_FILENO, POLLIN, 0};
      if (::poll(&input, 1, -1) < 0) {
        if (errno == EINTR) return kInterrupted;
        return failed();
      }
      ssize_t got = ::read(STDIN_FILENO, buffer, size);
      if (got >= 0) return got;
      if (errno == EINTR) return kInterrupted;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return failed();
    }
  }

  std::int64_t readAt(std::int64_t offset, char* buffer, std::size_t size) override {
    const std::int64_t got = readFullyAt(STDIN_FILENO, start_ + offset, buffer, size);
    return got < 0 ? failed() : got;
  }

  bool write(std::string_view bytes) override {
    if (writeAll(STDOUT_FILENO, bytes)) return true;
    readerGone_ = errno == EPIPE;
    failed();
    return false;
  }
  bool readerGone() const override { return readerGone_; }
  int lastError() const override { return lastError_; }

 private:
  std::int64_t failed() {
    lastError_ = errno;
    return -1;
  }

  int lastError_ = 0;
  bool examined_ = false;
  std::int64_t start_ = 0;
  std::int64_t length_ = -1;
  bool readerGone_ = false;
};

}  // namespace

bool standardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

ConsoleSink standardOutputSink() {
  return [](std::string_view bytes) { return writeAll(STDOUT_FILENO, bytes); };
}

ConsoleWidth standardOutputWidth() {
  // The size is asked for again only once the terminal has said it changed.
  return [columns = 0, seenChanges = ~0u]() mutable {
    const unsigned changes = windowSizeChanges();
    if (changes != seenChanges) {
      seenChanges = changes;
      struct winsize size = {};
      columns = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    }
    return columns;
  };
}

bool standardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

ConsoleSink standardErrorSink() {
  return [](std::string_view bytes) { return writeAll(STDERR_FILENO, bytes); };
}

StandardStreams& systemStandardStreams() {
  static PosixStandardStreams streams;
  return streams;
}

}  // namespace kestralo::platform
