/*
 * Collects the selected files below a folder by a depth-first recursion, then sorts them.
 * walkFolder looks up the root's status and starts FolderWalk::walk, which lists one folder,
 * records its files and calls itself for each subfolder. Results and problems go into vectors
 * owned outside the walker, and a problem ends only the branch it arose in. ancestors_ holds the
 * chain of open folders, by which a loop is recognised.
 */
#include "frontend/folder_walk.h"

#include <algorithm>

namespace kestralo {

namespace {

using Kind = platform::DirectoryEntry::Kind;

// An empty folder adds no "/", which keeps relative paths free of a leading one; a root of "/"
// isn't given a second.
std::string joined(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

class FolderWalk {
 public:
  FolderWalk(platform::Files& files, const std::function<bool(std::string_view)>& selects,
             std::vector<WalkedFile>& found, std::vector<WalkProblem>& problems)
      : files_(files), selects_(selects), found_(found), problems_(problems) {}

  // Walks `path`, whose status is `status`; `relative` is its path below the root.
  void walk(const std::string& path, const std::string& relative,
            const platform::FileStatus& status) {
    // Folders are compared by identity, not by path, since a loop gives the same folder an ever
    // longer path. Only open ancestors count, so a folder reached through two separate branches is
    // walked both times.
    const bool loop = std::any_of(ancestors_.begin(), ancestors_.end(),
                                  [&](const auto& folder) { return folder.sameFileAs(status); });
    if (loop) {
      problems_.push_back({path.empty() ? "." : path, "folder loop, not followed"});
      return;
    }
    std::vector<platform::DirectoryEntry> entries;
    if (!files_.listDirectory(path.empty() ? "." : path, entries)) {
      problems_.push_back({path.empty() ? "." : path, platform::failureReason(files_.lastError())});
      return;
    }
    // Pushed only after the early returns, so that each push meets the pop at the end.
    ancestors_.push_back(status);
    for (const platform::DirectoryEntry& entry : entries) {
      if (entry.name.starts_with('.') || entry.symbolicLink) continue;
      const std::string entryPath = joined(path, entry.name);
      const std::string entryRelative = joined(relative, entry.name);
      if (entry.kind == Kind::regular) {
        if (selects_(entry.name)) found_.push_back({entryPath, entryRelative});
      } else if (entry.kind == Kind::directory) {
        platform::FileStatus folder;
        if (!files_.statusOf(entryPath, false, folder)) {
          problems_.push_back({entryPath, platform::failureReason(files_.lastError())});
        } else if (folder.kind == Kind::directory) {
          // The kind is checked again because the entry may have changed since the listing.
          walk(entryPath, entryRelative, folder);
        }
      }
    }
    ancestors_.pop_back();
  }

 private:
  platform::Files& files_;
  const std::function<bool(std::string_view)>& selects_;
  std::vector<WalkedFile>& found_;
  std::vector<WalkProblem>& problems_;
  std::vector<platform::FileStatus> ancestors_;  // the folders the walk stands in
};

}  // namespace

std::vector<WalkedFile> walkFolder(platform::Files& files, const std::string& root,
                                   const std::function<bool(std::string_view name)>& selects,
                                   std::vector<WalkProblem>& problems) {
  std::vector<WalkedFile> found;
  platform::FileStatus status;
  if (!files.statusOf(root, true, status)) {
    problems.push_back({root, platform::failureReason(files.lastError())});
    return found;
  }
  // The files of the current folder named as "." go without a "./" in front.
  FolderWalk(files, selects, found, problems).walk(root == "." ? "" : root, "", status);
  // Byte order of whole paths differs from the order of the walk: "art-old.ans" comes before
  // "art/x.ans", as "-" sorts below "/".
  std::sort(found.begin(), found.end(),
            [](const WalkedFile& a, const WalkedFile& b) { return a.path < b.path; });
  return found;
}

}  // namespace kestralo
