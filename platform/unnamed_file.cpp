/*
 * Holds scratch bytes in a file reached only through its descriptor: append() writes at the
 * descriptor's position, readAt() takes an explicit offset, and both leave the cause of a failure
 * in error_ for reason().
 */
#include "platform/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/descriptors.h"

namespace kestralo::platform {

UnnamedFile::UnnamedFile() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
#ifdef O_TMPFILE
  // A failure here records no reason: a folder whose file system refuses O_TMPFILE still gets its
  // chance with mkostemp below.
  descriptor_ = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor_ >= 0) return;
#endif
  // A file system without unnamed files: a named one, whose name is removed at once.
  std::string name = std::string(folder) + "/.kestralo-XXXXXX";
  // mkostemp fills in the X's in place, so the unlink below removes the name really used.
  descriptor_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor_ < 0) {
    error_ = errno;
    return;
  }
  ::unlink(name.c_str());
}

UnnamedFile::~UnnamedFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool UnnamedFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(descriptor_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that returns 0 sets no errno, hence the substitute.
      error_ = put < 0 ? errno : ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

std::int64_t UnnamedFile::readAt(std::int64_t offset, char* buffer, std::size_t size) {
  const std::int64_t got = readFullyAt(descriptor_, offset, buffer, size);
  if (got < 0) error_ = errno;
  return got;
}

const char* UnnamedFile::reason() const {
  return std::strerror(error_);
}

}  // namespace kestralo::platform
