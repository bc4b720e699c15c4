// File and directory services: the only place where the program touches the file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestralo::platform {

struct DirectoryEntry {
  enum class Kind { regular, directory, other };
  std::string name;           // as stored, without a directory part
  Kind kind = Kind::other;    // what the name leads to (symbolic links are followed)
  bool symbolicLink = false;  // whether the entry itself is a symbolic link
};

// What the system knows of a file: enough to tell two names of one file apart from two files,
// and to give an output its input's permissions, times and owner.
struct FileStatus {
  DirectoryEntry::Kind kind = DirectoryEntry::Kind::other;
  bool symbolicLink = false;  // the name itself is a symbolic link (only when not followed)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;  // the number of names the file has
  std::uint64_t size = 0;   // in bytes
  unsigned mode = 0;        // the permission bits, with set-user-ID, set-group-ID and sticky
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::int64_t accessSeconds = 0;
  long accessNanoseconds = 0;
  std::int64_t modifySeconds = 0;
  long modifyNanoseconds = 0;

  bool sameFileAs(const FileStatus& other) const {
    return device == other.device && inode == other.inode;
  }
};

// The system's reason for a failure, as a user reads it ("Permission denied").
std::string failureReason(int error);
// Whether a failure means that the disk or the user's quota is full, so that every later
// output would fail too.
bool isDiskFull(int error);
// Whether a failure means that the name, or a folder on its path, does not exist.
bool isMissing(int error);
// The reason of an input that is there but is no regular file (a FIFO, a device).
inline constexpr int kNotARegularFile = -1;

// Open files are small integer handles; -1 stands for a failed open.
class Files {
 public:
  virtual ~Files() = default;

  // The system's error number of the last operation of the calling thread that failed (0
  // when it gave none), as failureReason and isDiskFull take it.
  virtual int lastError() { return 0; }

  // Opens an existing regular file for reading. Anything else (a directory, a FIFO, a
  // device) fails at once, without blocking.
  virtual int openInput(const std::string& name) = 0;
  // The same, but a name that is itself a symbolic link fails, however it was made meanwhile.
  virtual int openInputNoFollow(const std::string& name) = 0;
  // Creates a new, empty file for writing in `folder` (empty for the current folder, else a
  // path that ends in "/"), under a hidden name of the program's own that no entry had
  // (".kestralo-" and six letters and digits), and sets `name` to its path. The file gets
  // the mode of any new file, 0666 less the umask.
  virtual int createTemporary(const std::string& folder, std::string& name) = 0;
  // Reads up to `size` bytes: the number delivered, 0 at the end, -1 on a failure.
  virtual std::int64_t read(int handle, char* buffer, std::size_t size) = 0;
  // Reads up to `size` bytes from `offset` on without moving the file's position: the number
  // delivered (fewer only at the end of the file), or -1 on a failure.
  virtual std::int64_t readAt(int handle, std::int64_t offset, char* buffer, std::size_t size) = 0;
  // Writes all the bytes; false on a failure (a full disk, a size limit, an I/O error).
  virtual bool write(int handle, std::string_view bytes) = 0;
  // Closes the file; false when the system reports a failure (such as a late write error).
  virtual bool close(int handle) = 0;
  // The length of an open file in bytes, or -1.
  virtual std::int64_t length(int handle) = 0;
  // Gives the entry `from` the name `to` in the same folder, in one step: `to` never stands
  // for a part of the file. With `replace`, an entry named `to` is replaced at that moment
  // (not a folder); without it, such an entry is kept, also one that has only just appeared,
  // and the result is nameTaken. Nothing is renamed unless the result is done.
  enum class RenameResult { done, nameTaken, failed };
  virtual RenameResult rename(const std::string& from, const std::string& to, bool replace) = 0;
  // Deletes the entry of that name; false when there is none or it cannot be deleted.
  virtual bool remove(const std::string& name) = 0;
  // Whether an entry of that name exists (of any kind, a dangling link too).
  virtual bool fileExists(const std::string& name) = 0;
  // What `name` leads to, symbolic links followed; `other` also when nothing has that name.
  virtual DirectoryEntry::Kind kindOf(const std::string& name) = 0;
  // Whether `name` leads to the same file as the open file `handle`.
  virtual bool sameFile(int handle, const std::string& name) = 0;
  // The entries of a directory, without "." and ".."; false when it cannot be read.
  virtual bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) = 0;

  // The status of the file `name` leads to, or with `followLinks` false of the entry itself
  // (a symbolic link is then told as one); false when there is no such entry.
  virtual bool statusOf(const std::string& name, bool followLinks, FileStatus& status) = 0;
  // The status of an open file; false on a failure.
  virtual bool statusOfOpen(int handle, FileStatus& status) = 0;
  // Gives the open file the permission bits and the access and modification times of
  // `status`, and when the program runs with the rights to do so (as root) its owner and
  // group too. Set-user-ID and set-group-ID are given only together with the owner. False
  // when any of it failed.
  virtual bool keepAttributes(int handle, const FileStatus& status) = 0;
  // Makes the folder `path` (its parent must exist) with the mode of any new folder; true
  // also when a folder of that name exists already.
  virtual bool makeFolder(const std::string& path) = 0;
  // Whether the program may make entries in the folder `path`.
  virtual bool folderWritable(const std::string& path) = 0;
};

// The files of the system the program runs on.
Files& systemFiles();

}  // namespace kestralo::platform
