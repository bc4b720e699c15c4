// A file without a name in the temporary folder, for bytes that do not fit in memory. No
// other program can open it, and the system frees it when it is closed, also when the
// program is killed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestralo::platform {

class UnnamedFile {
 public:
  // Creates the file in $TMPDIR, or in /tmp when that is not set; check created().
  UnnamedFile();
  ~UnnamedFile();
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;

  bool created() const { return descriptor_ >= 0; }
  // Appends all the bytes; false on a failure (a full disk, a size limit).
  bool append(std::string_view bytes);
  // Reads up to `size` bytes from `offset` on: the number read (fewer only at the end), or -1.
  std::int64_t readAt(std::int64_t offset, char* buffer, std::size_t size);
  // The system's reason for the last failure, as text.
  const char* reason() const;

 private:
  int descriptor_ = -1;
  int error_ = 0;
};

}  // namespace kestralo::platform
