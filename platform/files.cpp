#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/descriptors.h"

namespace kestralo::platform {

namespace {

// The error of the last call of this thread that failed: the threads of a parallel run each
// report their own.
thread_local int lastError_ = 0;

DirectoryEntry::Kind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return DirectoryEntry::Kind::regular;
  if (S_ISDIR(mode)) return DirectoryEntry::Kind::directory;
  return DirectoryEntry::Kind::other;
}

void fillStatus(const struct stat& info, FileStatus& status) {
  status.kind = kindOfMode(info.st_mode);
  status.symbolicLink = S_ISLNK(info.st_mode);
  status.device = static_cast<std::uint64_t>(info.st_dev);
  status.inode = static_cast<std::uint64_t>(info.st_ino);
  status.links = static_cast<std::uint64_t>(info.st_nlink);
  status.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  status.mode = static_cast<unsigned>(info.st_mode & 07777);
  status.owner = static_cast<std::uint32_t>(info.st_uid);
  status.group = static_cast<std::uint32_t>(info.st_gid);
  status.accessSeconds = static_cast<std::int64_t>(info.st_atim.tv_sec);
  status.accessNanoseconds = static_cast<long>(info.st_atim.tv_nsec);
  status.modifySeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  status.modifyNanoseconds = static_cast<long>(info.st_mtim.tv_nsec);
}

// The kind of a directory entry as the directory itself tells it, which spares a walk of a
// large folder a status call per entry; false where it does not tell (some file systems
// and systems), and for a symbolic link, whose target must be looked at.
bool typeOfEntry(const struct dirent& entry, DirectoryEntry& found) {
#ifdef DT_UNKNOWN
  switch (entry.d_type) {
    case DT_REG: found.kind = DirectoryEntry::Kind::regular; return true;
    case DT_DIR: found.kind = DirectoryEntry::Kind::directory; return true;
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK: found.kind = DirectoryEntry::Kind::other; return true;
    default: return false;
  }
#else
  (void)entry;
  (void)found;
  return false;
#endif
}

// A rename that fails with EEXIST rather than replace an entry of the new name; EINVAL or
// ENOSYS where the system or the file system cannot do it.
int renameWithoutReplacing(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  errno = ENOSYS;
  return -1;
#endif
}

class PosixFiles final : public Files {
 public:
  int lastError() override { return lastError_; }

  int openInput(const std::string& name) override { return openForReading(name, 0); }

  int openInputNoFollow(const std::string& name) override {
    return openForReading(name, O_NOFOLLOW);
  }

  // Opens a regular file for reading; `extraFlags` may add O_NOFOLLOW.
  int openForReading(const std::string& name, int extraFlags) {
    // O_NONBLOCK keeps the open of a FIFO or device from waiting; such a file is refused
    // right after, and a regular file reads the same with or without the flag.
    int fd;
    do {
      fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return failed(-1);
    struct stat info;
    const int error = ::fstat(fd, &info) != 0 ? errno
                      : S_ISREG(info.st_mode) ? 0
                      : S_ISDIR(info.st_mode) ? EISDIR
                                              : kNotARegularFile;
    if (error != 0) {
      ::close(fd);
      lastError_ = error;
      return -1;
    }
    return fd;
  }

  int createTemporary(const std::string& folder, std::string& name) override {
    // A name that is taken already is drawn again; any other failure (a folder that takes no
    // new entry) ends the attempt at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
      name = folder + ".kestralo-" + uniquePart();
      int fd;
      do {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                    0666);
      } while (fd < 0 && errno == EINTR);
      if (fd >= 0) return fd;
      if (errno != EEXIST) break;
    }
    lastError_ = errno;
    name.clear();
    return -1;
  }

  std::int64_t read(int handle, char* buffer, std::size_t size) override {
    for (;;) {
      ssize_t got = ::read(handle, buffer, size);
      if (got >= 0) return got;
      if (errno != EINTR) return failed(-1);
    }
  }

  std::int64_t readAt(int handle, std::int64_t offset, char* buffer, std::size_t size) override {
    const std::int64_t got = readFullyAt(handle, offset, buffer, size);
    return got < 0 ? failed(got) : got;
  }

  bool write(int handle, std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t put = ::write(handle, bytes.data(), bytes.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        return failed(false);
      }
      if (put == 0) {
        lastError_ = EIO;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
  }

  bool close(int handle) override {
    // After an interrupted close the descriptor is gone on this system; retrying could
    // close a descriptor opened meanwhile.
    int result = ::close(handle);
    return result == 0 || errno == EINTR || failed(false);
  }

  std::int64_t length(int handle) override {
    struct stat info;
    if (::fstat(handle, &info) != 0) return failed(-1);
    return static_cast<std::int64_t>(info.st_size);
  }

  RenameResult rename(const std::string& from, const std::string& to, bool replace) override {
    if (replace) {
      return ::rename(from.c_str(), to.c_str()) == 0 ? RenameResult::done
                                                     : failed(RenameResult::failed);
    }
    if (renameWithoutReplacing(from.c_str(), to.c_str()) == 0) return RenameResult::done;
    if (errno == EEXIST) return RenameResult::nameTaken;
    if (errno != EINVAL && errno != ENOSYS) return failed(RenameResult::failed);
    // Where the system cannot rename without replacing, the file gets its second name as a
    // link, which never replaces an entry, and then loses its first.
    if (::link(from.c_str(), to.c_str()) != 0) {
      return errno == EEXIST ? RenameResult::nameTaken : failed(RenameResult::failed);
    }
    ::unlink(from.c_str());
    return RenameResult::done;
  }

  bool remove(const std::string& name) override { return ::unlink(name.c_str()) == 0; }

  bool fileExists(const std::string& name) override {
    struct stat info;
    return !name.empty() && ::lstat(name.c_str(), &info) == 0;
  }

  DirectoryEntry::Kind kindOf(const std::string& name) override {
    struct stat info;
    if (name.empty() || ::stat(name.c_str(), &info) != 0) return DirectoryEntry::Kind::other;
    return kindOfMode(info.st_mode);
  }

  bool sameFile(int handle, const std::string& name) override {
    struct stat open, named;
    return ::fstat(handle, &open) == 0 && ::stat(name.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
  }

  bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override {
    entries.clear();
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr) return failed(false);
    int dirFd = ::dirfd(directory);
    for (;;) {
      errno = 0;
      struct dirent* entry = ::readdir(directory);
      if (entry == nullptr) break;
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      DirectoryEntry found;
      found.name = name;
      if (!typeOfEntry(*entry, found)) {
        struct stat info;
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode)) {
          found.symbolicLink = true;
        }
        if (::fstatat(dirFd, entry->d_name, &info, 0) == 0) found.kind = kindOfMode(info.st_mode);
      }
      entries.push_back(std::move(found));
    }
    const int readError = errno;
    ::closedir(directory);
    errno = readError;
    return readError == 0 || failed(false);
  }

  bool statusOf(const std::string& name, bool followLinks, FileStatus& status) override {
    struct stat info;
    const int result = followLinks ? ::stat(name.c_str(), &info) : ::lstat(name.c_str(), &info);
    if (result != 0) return failed(false);
    fillStatus(info, status);
    return true;
  }

  bool statusOfOpen(int handle, FileStatus& status) override {
    struct stat info;
    if (::fstat(handle, &info) != 0) return failed(false);
    fillStatus(info, status);
    return true;
  }

  bool keepAttributes(int handle, const FileStatus& status) override {
    // The owner first: a change of owner clears set-user-ID and set-group-ID, which the mode
    // then gives back.
    const bool ownerKept = ::geteuid() == 0 && ::fchown(handle, static_cast<uid_t>(status.owner),
                                                        static_cast<gid_t>(status.group)) == 0;
    if (::geteuid() == 0 && !ownerKept) return failed(false);
    const unsigned mode = ownerKept ? status.mode : status.mode & ~unsigned{S_ISUID | S_ISGID};
    if (::fchmod(handle, static_cast<mode_t>(mode)) != 0) return failed(false);
    struct timespec times[2] = {};
    times[0].tv_sec = static_cast<time_t>(status.accessSeconds);
    times[0].tv_nsec = status.accessNanoseconds;
    times[1].tv_sec = static_cast<time_t>(status.modifySeconds);
    times[1].tv_nsec = status.modifyNanoseconds;
    return ::futimens(handle, times) == 0 || failed(false);
  }

  bool makeFolder(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errno == EEXIST) {
      if (kindOf(path) == DirectoryEntry::Kind::directory) return true;
      errno = ENOTDIR;  // a file stands where the folder would go
    }
    return failed(false);
  }

  bool folderWritable(const std::string& path) override {
    return ::access(path.empty() ? "." : path.c_str(), W_OK | X_OK) == 0 || failed(false);
  }

 private:
  // Keeps the reason of the failure that the caller is about to report with `result`.
  template <typename Result>
  Result failed(Result result) {
    lastError_ = errno;
    return result;
  }

  // Six letters and digits, different at each call and from one process to the next, also
  // when several threads ask at once.
  std::string uniquePart() {
    std::lock_guard<std::mutex> lock(uniqueMutex_);
    if (uniqueState_ == 0) {
      struct timespec now = {};
      ::clock_gettime(CLOCK_REALTIME, &now);
      uniqueState_ = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
                     static_cast<std::uint64_t>(now.tv_nsec) +
                     (static_cast<std::uint64_t>(::getpid()) << 40);
    }
    // One step of splitmix64.
    uniqueState_ += 0x9e3779b97f4a7c15u;
    std::uint64_t bits = uniqueState_;
    bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9u;
    bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebu;
    bits ^= bits >> 31;
    constexpr std::string_view kSymbols =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string part(6, ' ');
    for (char& symbol : part) {
      symbol = kSymbols[bits % kSymbols.size()];
      bits /= kSymbols.size();
    }
    return part;
  }

  std::mutex uniqueMutex_;
  std::uint64_t uniqueState_ = 0;
};

}  // namespace

std::string failureReason(int error) {
  if (error == kNotARegularFile) return "Not a regular file";
  if (error == 0) return "Input/output error";
  return std::strerror(error);
}

bool isDiskFull(int error) {
  return error == ENOSPC || error == EDQUOT;
}

bool isMissing(int error) {
  return error == ENOENT;
}

Files& systemFiles() {
  static PosixFiles files;
  return files;
}

}  // namespace kestralo::platform
