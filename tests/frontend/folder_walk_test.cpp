// The walk of a folder named with --recursive, over real folders, and a loop made by a folder
// that lists itself (as a bind mount can).
#include "frontend/folder_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
  for (const char* name : {"a/b/x.ans", "a-c.ANS", "a/y.Ans", "a/b/notes.txt", ".h.ans",
                           ".hidden/z.ans", "Z.ANS"}) {
    testing::writeFile(root / name, "A");
  }
  testing::writeFile(dir / ".secret" / "s.ans", "A");
  fs::create_symlink(root / "Z.ANS", root / "link.ans");
  fs::create_directory_symlink(root, root / "a" / "up");  // a loop, if it were followed

  std::vector<WalkProblem> problems;
  const std::string rootPath = root.string();
  EXPECT_EQ(paths(walkFolder(platform::systemFiles(), rootPath, ansFiles, problems)),
            (std::vector<std::string>{rootPath + "/Z.ANS Z.ANS", rootPath + "/a-c.ANS a-c.ANS",
                                      rootPath + "/a/b/x.ans a/b/x.ans",
                                      rootPath + "/a/y.Ans a/y.Ans"}));
  EXPECT_TRUE(problems.empty());

  const std::string secret = (dir / ".secret/").string();
  EXPECT_EQ(paths(walkFolder(platform::systemFiles(), secret, ansFiles, problems)),
            (std::vector<std::string>{secret + "s.ans s.ans"}));
}

TEST(FolderWalkTest, AFolderThatCannotBeReadIsToldAndTheWalkGoesOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  testing::TempDir dir;
  fs::create_directories(dir / "pack" / "closed");
  fs::create_directories(dir / "pack" / "open");
  testing::writeFile(dir / "pack" / "closed" / "c.ans", "A");
  testing::writeFile(dir / "pack" / "open" / "o.ans", "A");
  fs::permissions(dir / "pack" / "closed", fs::perms::none);
  std::vector<WalkProblem> problems;
  const std::string root = (dir / "pack").string();
  const auto found = walkFolder(platform::systemFiles(), root, ansFiles, problems);
  fs::permissions(dir / "pack" / "closed", fs::perms::owner_all);
  EXPECT_EQ(paths(found), (std::vector<std::string>{root + "/open/o.ans open/o.ans"}));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].path, root + "/closed");
  EXPECT_EQ(problems[0].reason, "Permission denied");
}

// A folder "pack/loop" that is "pack" itself: told once, not followed; the files beside it
// are found.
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
  bool listDirectory(const std::string&, std::vector<platform::DirectoryEntry>& entries) override {
    using Kind = platform::DirectoryEntry::Kind;
    entries = {{"loop", Kind::directory, false}, {"a.ans", Kind::regular, false}};
    return true;
  }
  bool statusOf(const std::string&, bool, platform::FileStatus& status) override {
    status = {};
    status.kind = platform::DirectoryEntry::Kind::directory;
    status.inode = 42;  // every folder is the same one
    return true;
  }
  bool statusOfOpen(int, platform::FileStatus&) override { return false; }
  bool keepAttributes(int, const platform::FileStatus&) override { return false; }
  bool makeFolder(const std::string&) override { return false; }
  bool folderWritable(const std::string&) override { return false; }
  std::string lastFailure() override { return "Input/output error"; }
  bool lastFailureWasFullDisk() override { return false; }
};

TEST(FolderWalkTest, AFolderLoopIsNotFollowed) {
  LoopFiles files;
  std::vector<WalkProblem> problems;
  EXPECT_EQ(paths(walkFolder(files, "pack", ansFiles, problems)),
            (std::vector<std::string>{"pack/a.ans a.ans"}));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].path, "pack/loop");
  EXPECT_EQ(problems[0].reason, "folder loop, not followed");
}

}  // namespace
}  // namespace kestralo
