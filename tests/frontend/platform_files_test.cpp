// The file services that in-place replacement and --preserve rest on, over real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/emergency.h"
#include "platform/files.h"
#include "test_support.h"

namespace kestralo {
namespace {

namespace fs = std::filesystem;

TEST(PlatformFilesTest, AnOutputTakesItsInputsModeAndTimes) {
  testing::TempDir dir;
  auto& files = platform::systemFiles();
  const std::string input = (dir / "in.ans").string();
  testing::writeFile(input, "ART");
  ASSERT_EQ(::chmod(input.c_str(), 0640), 0);
  // Access time, then modification time, both in the past and with nanoseconds, so that neither
  // the time of the test nor a rounded value can pass for them.
  const struct timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), times, 0), 0);

  platform::FileStatus status;
  ASSERT_TRUE(files.statusOf(input, true, status));
  std::string temporary;
  // The first argument is a prefix, hence the slash at its end. The name chosen comes back in
  // "temporary", and a negative handle means failure.
  const int handle = files.createTemporary(dir.path().string() + "/", temporary);
  ASSERT_GE(handle, 0);
  ASSERT_TRUE(files.write(handle, "NEW"));
  // Comes after the write, which would move the modification time again, and before the close, as
  // it works on the open handle.
  ASSERT_TRUE(files.keepAttributes(handle, status));
  ASSERT_TRUE(files.close(handle));

  struct stat kept;
  ASSERT_EQ(::stat(temporary.c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mode & 07777, 0640u);
  EXPECT_EQ(kept.st_mtim.tv_sec, 1200000000);
  EXPECT_EQ(kept.st_mtim.tv_nsec, 987654321);
  EXPECT_EQ(kept.st_atim.tv_sec, 1000000000);
}

TEST(PlatformFilesTest, TellsLinksAndRefusesToOpenASymbolicLinkWhenAskedTo) {
  testing::TempDir dir;
  auto& files = platform::systemFiles();
  testing::writeFile(dir / "a.ans", "A");
  // A hard link raises the file's link count to 2; the symbolic link made next does not add to it.
  fs::create_hard_link(dir / "a.ans", dir / "b.ans");
  fs::create_symlink(dir / "a.ans", dir / "link.ans");

  platform::FileStatus status;
  ASSERT_TRUE(files.statusOf((dir / "a.ans").string(), false, status));
  EXPECT_EQ(status.links, 2u);
  EXPECT_FALSE(status.symbolicLink);
  // With false the status is that of the link itself, with true that of the file it leads to.
  ASSERT_TRUE(files.statusOf((dir / "link.ans").string(), false, status));
  EXPECT_TRUE(status.symbolicLink);
  ASSERT_TRUE(files.statusOf((dir / "link.ans").string(), true, status));
  EXPECT_EQ(status.kind, platform::DirectoryEntry::Kind::regular);

  EXPECT_EQ(files.openInputNoFollow((dir / "link.ans").string()), -1);
  // This is the system's text for ELOOP, which POSIX gives when an open that must not follow links
  // meets one.
  EXPECT_EQ(platform::failureReason(files.lastError()), "Too many levels of symbolic links");
  const int handle = files.openInputNoFollow((dir / "a.ans").string());
  ASSERT_GE(handle, 0);
  files.close(handle);
  // POSIX lets open() succeed on a folder for reading alone, so refusing it here takes more than a
  // plain open.
  EXPECT_EQ(files.openInput(dir.path().string()), -1);
  EXPECT_EQ(platform::failureReason(files.lastError()), "Is a directory");
}

// Each entry of a folder with what it leads to, links followed and told as links.
TEST(PlatformFilesTest, ListsAFoldersEntriesWithWhatTheyLeadTo) {
  testing::TempDir dir;
  testing::writeFile(dir / "file.ans", "A");
  fs::create_directory(dir / "folder");
  fs::create_symlink("file.ans", dir / "to-file");
  fs::create_symlink("folder", dir / "to-folder");
  fs::create_symlink("nothing", dir / "dangling");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  std::vector<platform::DirectoryEntry> entries;
  ASSERT_TRUE(platform::systemFiles().listDirectory(dir.path().string(), entries));
  std::map<std::string, std::pair<platform::DirectoryEntry::Kind, bool>> listed;
  // A folder's entries come in no set order, so they are sorted by name into a map before the
  // comparison.
  for (const auto& entry : entries) listed[entry.name] = {entry.kind, entry.symbolicLink};
  using Kind = platform::DirectoryEntry::Kind;
  const std::map<std::string, std::pair<Kind, bool>> expected = {
      {"file.ans", {Kind::regular, false}}, {"folder", {Kind::directory, false}},
      {"to-file", {Kind::regular, true}},   {"to-folder", {Kind::directory, true}},
      {"dangling", {Kind::other, true}},    {"fifo", {Kind::other, false}}};
  // Whole maps are compared, so "." and ".." must not be listed. The dangling link has no target
  // to tell the kind of, so it is "other" like the fifo, but still marked as a link.
  EXPECT_EQ(listed, expected);
}

// Several outputs under way at once are all deleted when the program is killed; one that
// took its name is not.
TEST(PlatformFilesTest, EveryGuardedTemporaryFileIsDeletedOnTheWayOut) {
  testing::TempDir dir;
  std::vector<int> slots;
  for (const char* name : {".kestralo-1", ".kestralo-2", ".kestralo-3"}) {
    testing::writeFile(dir / name, "");
    slots.push_back(platform::emergency::rememberPartialOutput((dir / name).string()));
  }
  EXPECT_NE(slots[0], slots[1]);
  // Plays the part of the output that took its name: once its slot is forgotten, cleanUp() must
  // leave .kestralo-2 alone.
  platform::emergency::forgetPartialOutput(slots[1]);
  platform::emergency::cleanUp();
  EXPECT_EQ(testing::temporariesIn(dir.path()), std::vector<std::string>{".kestralo-2"});
  // Frees the slots so that later tests start without them. Slot 1 is forgotten a second time
  // here, which must do no harm.
  for (int slot : slots) platform::emergency::forgetPartialOutput(slot);
}

}  // namespace
}  // namespace kestralo
