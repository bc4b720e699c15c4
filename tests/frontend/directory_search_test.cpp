/*
 * Checks the DOS-style file search in two layers: the name matcher alone, on pairs of strings,
 * then the whole search on real files. The search tests share a fixture that makes a fresh
 * temporary folder the current one, so bare names and relative patterns resolve inside it. Each
 * test creates its files first, then collects a pattern and compares both the list and the status
 * written beside it.
 */
#include "frontend/directory_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/wildcard.h"
#include "test_support.h"

namespace kestralo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

TEST(MatchesPattern, DosRulesWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // A pattern's dot need not be in the name: "*.*" takes "README" and "ART." takes "ART", yet
  // "ART." refuses "ART.ANS" because its extension is empty.
  const Case cases[] = {
      {"*.ANS", "art.ans", true},
      {"*.ANS", "ART.ANS", true},
      {"*.ANS", "ART.ANSI", false},
      {"*.ANS", "ART", false},
      {"ART.ANS", "Art.Ans", true},
      {"ART.ANS", "ART2.ANS", false},
      {"A*.ANS", "ABC.ANS", true},
      {"A*.ANS", "BA.ANS", false},
      {"*B.ANS", "AAB.ANS", true},
      {"A*B*C.*", "AxxBxxC.txt", true},
      {"A*B*C.*", "AxxCxxB.txt", false},
      {"*.*", "README", true},
      {"*.*", "my.art.ans", true},
      {"ART.", "ART", true},
      {"ART.", "ART.ANS", false},
      {"*.ANS", "my.art.ans", true},
      {"MY.ART.*", "my.art.ans", true},
      {"*.A*", "x.asc", true},
      {"*.A*", "x.bin", false},
      {"\xc3\x84*.ANS", "\xc3\x84rt.ans", true},
      {"\xc3\x84*.ANS", "\xc3\xa4rt.ans", false},  // only a-z are matched without case
      {"ART 80.ANS", "art 80.ans", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesPattern(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
  }
}

// The current folder belongs to the whole process, so it is put back after each test; TearDown
// runs before dir_ is destroyed, so the process has left the folder by then.
class DirectorySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(previous_); }

  // Builds a new search for each call, so no search state carries over between two patterns in one
  // test.
  std::vector<std::string> collect(std::string_view pattern, int& status) {
    DirectorySearch search(platform::systemFiles());
    return collectFileList(search, pattern, status);
  }

  TempDir dir_;
  fs::path previous_;
};

TEST_F(DirectorySearchTest, FindsNormalFilesOnlyInByteOrderWithTheirCase) {
  for (const char* name : {"b.ans", "A.ANS", "C.ans", ".hidden.ans", "x.txt"}) writeFile(name, "x");
  fs::create_directory("dir.ans");
  ASSERT_EQ(::mkfifo("fifo.ans", 0600), 0);
  fs::create_symlink("b.ans", "link.ans");
  fs::create_symlink("missing", "dangling.ans");
  fs::create_directory_symlink("dir.ans", "dirlink.ans");

  int status = -1;
  // Byte order puts "C.ans" (0x43) before "b.ans" (0x62). A link counts as what it leads to:
  // link.ans reaches a regular file and is listed, while the dangling link and the link to a
  // folder are not.
  EXPECT_EQ(collect("*.ANS", status),
            (std::vector<std::string>{"A.ANS", "C.ans", "b.ans", "link.ans"}));
  EXPECT_EQ(status, kFound);
  // The four names above and x.txt; the hidden file stays out even here.
  EXPECT_EQ(collect("*.*", status).size(), 5u);
}

TEST_F(DirectorySearchTest, ReportsNoMatchAndMissingFolders) {
  writeFile("a.ans", "x");
  int status = -1;
  EXPECT_TRUE(collect("*.TXT", status).empty());
  EXPECT_EQ(status, kFileNotFound);
  EXPECT_TRUE(collect("", status).empty());
  EXPECT_EQ(status, kFileNotFound);
  EXPECT_TRUE(collect("NOPE\\*.ANS", status).empty());
  EXPECT_EQ(status, kPathNotFound);
  EXPECT_TRUE(collect("A.ANS\\*.ANS", status).empty());  // a file is no folder
  EXPECT_EQ(status, kPathNotFound);
}

TEST_F(DirectorySearchTest, FolderPartIsSearchedAndMatchedWithoutCase) {
  fs::create_directories("Art/sub");
  writeFile("Art/sub/one.ans", "x");
  writeFile("Art/two.ans", "x");
  writeFile("top.ans", "x");
  int status = -1;
  // Each file comes with the folder it was found in, as a path that opens it.
  EXPECT_EQ(collect("ART\\SUB\\*.ANS", status), std::vector<std::string>{"Art/sub/one.ans"});
  // The ".." stays in the result as typed, while ART and SUB take the case found on disk.
  EXPECT_EQ(collect("ART\\SUB\\..\\*.ANS", status), std::vector<std::string>{"Art/sub/../two.ans"});
  EXPECT_EQ(collect(".\\*.ANS", status), std::vector<std::string>{"./top.ans"});
  // A folder of exactly the name given wins over one that differs in case.
  fs::create_directory("ART");
  // Needs a file system that tells Art from ART; two.ans in Art must not show up below.
  writeFile("ART/three.ans", "x");
  EXPECT_EQ(collect("ART\\*.ANS", status), std::vector<std::string>{"ART/three.ans"});
}

TEST_F(DirectorySearchTest, SearchesOnlyTheFirst79Characters) {
  writeFile("art.ans", "x");
  // 75 stars and 4 more characters make 79, so the added X is the 80th; were it counted, the
  // extension would be "ANSX" and art.ans would not match.
  std::string pattern = std::string(75, '*') + ".ANS";  // 79 characters
  int status = -1;
  EXPECT_EQ(collect(pattern + "X", status), std::vector<std::string>{"art.ans"});
}

TEST_F(DirectorySearchTest, CollectsEveryName) {
  for (int i = 0; i < 1225; ++i) {
    char name[16];
    // Padding to four digits makes byte order equal number order, so index 1000 must hold
    // F1000.ANS.
    std::snprintf(name, sizeof name, "F%04d.ANS", i);
    writeFile(name, "");
  }
  int status = -1;
  std::vector<std::string> list = collect("*.ANS", status);
  ASSERT_EQ(list.size(), 1225u);
  EXPECT_EQ(list.front(), "F0000.ANS");
  EXPECT_EQ(list[1000], "F1000.ANS");
  EXPECT_EQ(list.back(), "F1224.ANS");
}

}  // namespace
}  // namespace kestralo
