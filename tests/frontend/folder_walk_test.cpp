// The walk of a folder named with --recursive, over real folders, and a loop made by a folder
// that lists itself (as a bind mount can).
#include "frontend/folder_walk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "frontend/wildcard.h"
#include "test_support.h"

namespace kestralo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> paths(const std::vector<WalkedFile>& found) {
  std::vector<std::string> result;
  for (const WalkedFile& file : found) result.push_back(file.path + " " + file.relative);
  return result;
}

bool ansFiles(std::string_view name) {
  return matchesPattern("*.ANS", name);
}

// Sorted by the whole path in byte order ("a-c" before "a/b"); hidden entries, links and the
// files the pattern does not take are left out; a hidden root that is named is walked.
TEST(FolderWalkTest, FindsTheSelectedFilesInByteOrderOfTheirPaths) {
  testing::TempDir dir;
  const fs::path root = dir / "pack";
  fs::create_directories(root / "a" / "b");
  fs::create_directories(root / ".hidden");
  fs::create_directories(dir / ".secret");
  for (const char* name :
       {"a/b/x.ans", "a-c.ANS", "a/y.Ans", "a/b/notes.txt", ".h.ans", ".hidden/z.ans", "Z.ANS"}) {
    testing::writeFile(root / name, "A");
  }
  testing::writeFile(dir / ".secret" / "s.ans", "A");
  fs::create_symlink(root / "Z.ANS", root / "link.ans");
  fs::create_directory_symlink(root, root / "a" / "up");  // a loop, if it were followed

  std::vector<WalkProblem> problems;
  const std::string rootPath = root.string();
  EXPECT_EQ(
      paths(walkFolder(platform::systemFiles(), rootPath, ansFiles, problems)),
      (std::vector<std::string>{rootPath + "/Z.ANS Z.ANS", rootPath + "/a-c.ANS a-c.ANS",
                                rootPath + "/a/b/x.ans a/b/x.ans", rootPath + "/a/y.Ans a/y.Ans"}));
  EXPECT_TRUE(problems.empty());

  const std::string secret = (dir / ".secret/").string();
  EXPECT_EQ(paths(walkFolder(platform::systemFiles(), secret, ansFiles, problems)),
            (std::vector<std::string>{secret + "s.ans s.ans"}));
}

// A folder "pack/loop" that is "pack" itself, as a bind mount can make it, and a folder
// "pack/closed" that cannot be read (as root reads every real one): each told once, the files
// beside them found.
class LoopFiles final : public platform::Files {
 public:
  int openInput(const std::string&) override { return -1; }
  int openInputNoFollow(const std::string&) override { return -1; }
  int createTemporary(const std::string&, std::string&) override { return -1; }
  std::int64_t read(int, char*, std::size_t) override { return -1; }
  std::int64_t readAt(int, std::int64_t, char*, std::size_t) override { return -1; }
  bool write(int, std::string_view) override { return false; }
  bool close(int) override { return true; }
  std::int64_t length(int) override { return -1; }
  RenameResult rename(const std::string&, const std::string&, bool) override {
    return RenameResult::failed;
  }
  bool remove(const std::string&) override { return false; }
  bool fileExists(const std::string&) override { return false; }
  platform::DirectoryEntry::Kind kindOf(const std::string&) override {
    return platform::DirectoryEntry::Kind::other;
  }
  bool sameFile(int, const std::string&) override { return false; }
  bool listDirectory(const std::string& path,
                     std::vector<platform::DirectoryEntry>& entries) override {
    using Kind = platform::DirectoryEntry::Kind;
    if (path == "pack/closed") return false;
    entries = {{"loop", Kind::directory, false},
               {"closed", Kind::directory, false},
               {"a.ans", Kind::regular, false}};
    return true;
  }
  bool statusOf(const std::string& path, bool, platform::FileStatus& status) override {
    status = {};
    status.kind = platform::DirectoryEntry::Kind::directory;
    status.inode = path == "pack/closed" ? 7 : 42;  // the others are all one folder
    return true;
  }
  bool statusOfOpen(int, platform::FileStatus&) override { return false; }
  bool keepAttributes(int, const platform::FileStatus&) override { return false; }
  bool makeFolder(const std::string&) override { return false; }
  bool folderWritable(const std::string&) override { return false; }
  int lastError() override { return EACCES; }
};

TEST(FolderWalkTest, AFolderLoopIsNotFollowedAndAClosedFolderIsTold) {
  LoopFiles files;
  std::vector<WalkProblem> problems;
  EXPECT_EQ(paths(walkFolder(files, "pack", ansFiles, problems)),
            (std::vector<std::string>{"pack/a.ans a.ans"}));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].path + ": " + problems[0].reason, "pack/loop: folder loop, not followed");
  EXPECT_EQ(problems[1].path + ": " + problems[1].reason, "pack/closed: Permission denied");
}

}  // namespace
}  // namespace kestralo
