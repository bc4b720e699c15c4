// The conversion run over a platform of its own: files in memory that can be made to fail,
// keys and signals that arrive at a chosen chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontend/binary_pictures.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "frontend/conversion_run.h"
#include "frontend/program.h"
#include "picture/terminal_art.h"
#include "test_support.h"

namespace kestralo {
namespace {

using namespace std::string_literals;

class FakeFiles final : public platform::Files {
 public:
  std::map<std::string, std::string> entries;
  std::int64_t failReadAt = -1;  // a read from this offset on fails
  bool failWrites = false;
  std::size_t failWritesBeyond = 0;  // when not 0, a write that makes an output larger fails
  int errorNumber = 0;               // the reason of every failure
  bool failClose = false;
  bool failCreate = false;
  bool failRename = false;
  // Entries that someone else makes while the output is written.
  std::map<std::string, std::string> appearBeforeRename;
  std::set<std::string> linkedToInput;  // names that lead to the file being read
  std::vector<std::string> opened, removed;

  int lastError() override { return errorNumber; }
  int openInput(const std::string& name) override {
    if (!entries.count(name)) return -1;
    opened.push_back(name);
    handles_[next_] = {name, 0, false};
    return next_++;
  }
  int createTemporary(const std::string& folder, std::string& name) override {
    if (failCreate) return -1;
    name = folder + kTemporaryPrefix + std::to_string(next_);
    entries[name] = "";
    handles_[next_] = {name, 0, true};
    return next_++;
  }
  std::int64_t read(int handle, char* buffer, std::size_t size) override {
    Handle& h = handles_.at(handle);
    if (failReadAt >= 0 && static_cast<std::int64_t>(h.position) >= failReadAt) return -1;
    const std::string& content = entries.at(h.name);
    // Short reads, as a system may deliver them.
    std::size_t n = std::min({size, content.size() - h.position, std::size_t{100}});
    std::copy_n(content.data() + h.position, n, buffer);
    h.position += n;
    return static_cast<std::int64_t>(n);
  }
  std::int64_t readAt(int handle, std::int64_t offset, char* buffer, std::size_t size) override {
    if (failReadAt >= 0 && offset + static_cast<std::int64_t>(size) > failReadAt) return -1;
    const std::string& content = entries.at(handles_.at(handle).name);
    const auto start = std::min(content.size(), static_cast<std::size_t>(offset));
    const std::size_t n = std::min(size, content.size() - start);
    std::copy_n(content.data() + start, n, buffer);
    return static_cast<std::int64_t>(n);
  }
  bool write(int handle, std::string_view bytes) override {
    std::string& content = entries.at(handles_.at(handle).name);
    if (failWrites || (failWritesBeyond > 0 && content.size() + bytes.size() > failWritesBeyond))
      return false;
    content += bytes;
    return true;
  }
  bool close(int handle) override {
    bool output = handles_.at(handle).output;
    handles_.erase(handle);
    return !(output && failClose);
  }
  std::int64_t length(int handle) override {
    return static_cast<std::int64_t>(entries.at(handles_.at(handle).name).size());
  }
  RenameResult rename(const std::string& from, const std::string& to, bool replace) override {
    entries.merge(appearBeforeRename);
    if (failRename) return RenameResult::failed;
    if (!replace && entries.count(to)) return RenameResult::nameTaken;
    entries[to] = entries.at(from);
    entries.erase(from);
    return RenameResult::done;
  }
  bool remove(const std::string& name) override {
    removed.push_back(name);
    return entries.erase(name) > 0;
  }
  bool fileExists(const std::string& name) override { return entries.count(name) > 0; }
  platform::DirectoryEntry::Kind kindOf(const std::string& name) override {
    return entries.count(name) ? platform::DirectoryEntry::Kind::regular
                               : platform::DirectoryEntry::Kind::other;
  }
  bool sameFile(int, const std::string& name) override { return linkedToInput.count(name) > 0; }
  bool listDirectory(const std::string&, std::vector<platform::DirectoryEntry>&) override {
    return false;
  }
  int openInputNoFollow(const std::string& name) override { return openInput(name); }
  bool statusOf(const std::string& name, bool, platform::FileStatus& status) override {
    status = {};
    status.kind = platform::DirectoryEntry::Kind::regular;
    status.links = 1;
    return entries.count(name) > 0;
  }
  bool statusOfOpen(int, platform::FileStatus& status) override {
    status = {};
    status.links = 1;
    return true;
  }
  bool keepAttributes(int, const platform::FileStatus&) override { return true; }
  bool makeFolder(const std::string&) override { return true; }
  bool folderWritable(const std::string&) override { return true; }
  bool allClosed() const { return handles_.empty(); }
  std::vector<std::string> temporaries() const {
    std::vector<std::string> names;
    for (const auto& [name, content] : entries) {
      if (name.find(kTemporaryPrefix) != std::string::npos) names.push_back(name);
    }
    return names;
  }
  static constexpr char kTemporaryPrefix[] = ".temporary-";

 private:
  struct Handle {
    std::string name;
    std::size_t position;
    bool output;
  };
  std::map<int, Handle> handles_;
  int next_ = 3;
};

class ScriptedKeyboard final : public platform::Keyboard {
 public:
  std::vector<std::string> keys;  // one per poll; none once they run out
  int polls = 0;
  bool started = false;
  void start() override { started = true; }
  void stop() override { started = false; }
  std::string readKey() override {
    EXPECT_TRUE(started);
    std::size_t at = static_cast<std::size_t>(polls++);
    return at < keys.size() ? keys[at] : "";
  }
};

class FakeSignals final : public platform::Signals {
 public:
  explicit FakeSignals(const ScriptedKeyboard& keyboard) : keyboard_(keyboard) {}
  int signalAtPoll = -1;  // the signal counts as arrived once this many keys were polled
  std::string guarded;
  int pendingSignal() override {
    return signalAtPoll >= 0 && keyboard_.polls >= signalAtPoll ? 15 : 0;
  }
  int guardOutput(const std::string& name) override {
    guarded = name;
    return 7;
  }
  void releaseOutput(int guard) override {
    EXPECT_EQ(guard, 7);
    guarded.clear();
  }
  void reserveGuards(int) override {}

 private:
  const ScriptedKeyboard& keyboard_;
};

class ConversionRunTest : public ::testing::Test {
 protected:
  int run(std::vector<std::string> fileList, bool terminal = false,
          FailureForm failures = FailureForm::endTheRun, const RunSettings& settings = {}) {
    transcript_.clear();
    errors_.clear();
    int status;
    {
      platform::Console console(
          [this](std::string_view bytes) {
            transcript_ += bytes;
            return true;
          },
          terminal);
      platform::Console errors(
          [this](std::string_view bytes) {
            errors_ += bytes;
            return true;
          },
          false);
      Platform platform{console, keyboard_, files_, signals_, &errors};
      status = runConversion(options_, fileList, platform, failures, settings);
    }
    EXPECT_TRUE(files_.allClosed());
    EXPECT_EQ(files_.temporaries(), std::vector<std::string>{});
    EXPECT_FALSE(keyboard_.started);
    EXPECT_EQ(signals_.guarded, "");
    return status;
  }
  static std::string converted(std::string_view input) {
    Engine engine;
    return convertBytes(engine, input);
  }

  Options options_;
  FakeFiles files_;
  ScriptedKeyboard keyboard_;
  FakeSignals signals_{keyboard_};
  std::string transcript_;
  std::string errors_;
};

const std::string kAborted = " Aborted." + std::string(37, ' ') + "\r\n";

TEST_F(ConversionRunTest, ConvertsEachFileAndReports) {
  std::string art = testing::sampleArt(2000);
  files_.entries = {{"A.ANS", art}, {"E.ANS", ""}};
  keyboard_.keys = {"x", "\x1b[A", "\x1bOP"};  // keys other than Escape and Ctrl-C are ignored
  EXPECT_EQ(run({"A.ANS", "E.ANS"}), kExitSuccess);
  std::string expected = converted(art);
  EXPECT_EQ(files_.entries["A.NEW"], expected);
  EXPECT_EQ(files_.entries["E.NEW"], "");
  EXPECT_EQ(keyboard_.polls, 4);  // one per chunk of A.ANS, none for the empty file
  ASSERT_LT(expected.size(), 2000u);
  char sizes[80], total[100];
  std::snprintf(sizes, sizeof sizes, "Old 2000    New %-8zuSaved %zu \r\n", expected.size(),
                2000 - expected.size());
  std::snprintf(total, sizeof total,
                "Total: 2 converted, 0 skipped, 0 failed; Old 2000 New %zu Saved %zu (%.1f%%)\r\n",
                expected.size(), 2000 - expected.size(), (2000.0 - expected.size()) / 20);
  EXPECT_EQ(transcript_, "A.ANS         New file: A.NEW          " + std::string(sizes) +
                             "E.ANS         New file: E.NEW          Old 0       New 0       "
                             "Saved 0 \r\n" +
                             total);
}

// Terminal art goes its own way in a run, and a line after its report says what became of a
// drawing that is no still picture.
TEST_F(ConversionRunTest, TerminalArtIsReadAsATerminalReadsIt) {
  std::string logo;
  for (int row = 0; row < 40; ++row) logo += "\x1b[38;5;200mAB\x1b[38;5;200mCD\x1b[0m\n";
  const std::string moving = "\x1b[38;5;1mX\nY\x1b[AZ";
  files_.entries = {{"L.TXT", logo}, {"M.TXT", moving}};
  EXPECT_EQ(run({"L.TXT", "M.TXT"}), kExitSuccess);
  EXPECT_EQ(files_.entries["L.NEW"], convertTerminalArt(logo, {}).output);
  EXPECT_EQ(files_.entries["M.NEW"], moving);
  EXPECT_NE(transcript_.find("\r\nM.TXT         not a still picture, written as it is"),
            std::string::npos)
      << transcript_;
}

// With /Z a first pass over each file, polling the keyboard once a chunk as the conversion
// does, tells a still picture; any other file is then converted as without /Z.
TEST_F(ConversionRunTest, WithZAStillPictureIsWrittenAgainAndAnyOtherFileConverted) {
  options_.finalScreen = true;
  const std::string still = testing::sampleArt(3000), moving = still + "\x1b[9AXY";
  // A still picture whose rewrite would be larger comes out as it is.
  const std::string fullRows = testing::fullRowsArt(20);
  files_.entries = {{"S.ANS", still}, {"M.ANS", moving}, {"F.ANS", fullRows}};
  EXPECT_EQ(run({"S.ANS", "M.ANS", "F.ANS"}), kExitSuccess);
  EXPECT_EQ(files_.entries["F.NEW"], fullRows);
  // The files go through one engine, in turn, each from the ground state.
  Engine withZ(EngineOptions{false, false, false, true}), without;
  EXPECT_EQ(files_.entries["S.NEW"], convertFileBytes(withZ, still));
  EXPECT_EQ(files_.entries["M.NEW"], convertFileBytes(withZ, moving));
  EXPECT_LT(files_.entries["S.NEW"].size(), convertFileBytes(without, still).size());
  EXPECT_EQ(files_.entries["M.NEW"], convertFileBytes(without, moving));
  // Six chunks each; the moving file proves to be no still picture in its last one.
  EXPECT_EQ(keyboard_.polls, 6 + 6 + 6 + 4);
  EXPECT_TRUE(transcript_.starts_with("S.ANS         New file: S.NEW          Old 3000    New "));
}

// A file cut inside a sequence, or one that saved the cursor, leaves nothing to the next
// file: that one comes out exactly as when it is converted alone.
TEST_F(ConversionRunTest, EachFileConvertsAsAlone) {
  const std::string real = "\x1b[0mHi\x1b[uX" + testing::sampleArt(1500);
  const struct {
    const char* name;
    EngineOptions engine;
  } switchSets[] = {{"none", {}},
                    {"/P", {false, false, true, false}},
                    {"/L /S", {true, true, false, false}},
                    {"/Z", {false, false, false, true}}};
  for (const std::string first : {"AB\x1b", "AB\x1b[1;3", "\x1b[5;7HAB\x1b[s"}) {
    for (const auto& switches : switchSets) {
      SCOPED_TRACE(std::string(switches.name) + ", after " + first.substr(1));
      options_.linear = switches.engine.linear;
      options_.compressSpaces = switches.engine.compressSpaces;
      options_.preserveUnknown = switches.engine.preserveUnknown;
      options_.finalScreen = switches.engine.finalScreen;
      files_.entries = {{"A.ANS", first}, {"B.ANS", real}};
      EXPECT_EQ(run({"A.ANS", "B.ANS"}), kExitSuccess);
      Engine alone(switches.engine);
      EXPECT_EQ(files_.entries["B.NEW"], convertFileBytes(alone, real));
    }
  }
}

TEST_F(ConversionRunTest, WithZTheFirstPassStopsForAKeyOrAFailedRead) {
  options_.finalScreen = true;
  files_.entries = {{"A.ANS", testing::sampleArt(3000)}};
  keyboard_.keys = {"", "\x1b"};
  EXPECT_EQ(run({"A.ANS"}), kExitAborted);
  EXPECT_EQ(keyboard_.polls, 2);
  EXPECT_EQ(transcript_, "A.ANS" + std::string(8, ' ') + kAborted);
  EXPECT_FALSE(files_.entries.count("A.NEW"));

  files_.failReadAt = 1000;
  EXPECT_EQ(run({"A.ANS"}), kExitFailure);
  EXPECT_EQ(transcript_.find("Error reading file."), 14u);
  EXPECT_FALSE(files_.entries.count("A.NEW"));
}

// Each way of stopping early is tried without /O and with /O over an older output: the output's
// name then holds nothing or the older output, never a part of the new one.
const std::string kOlderOutput = "older output";

void addOlderOutput(FakeFiles& files, Options& options, bool overwrite) {
  options.overwrite = overwrite;
  if (overwrite) files.entries["A.NEW"] = kOlderOutput;
}

void expectOutputUntouched(FakeFiles& files, bool overwrite) {
  if (overwrite) {
    EXPECT_EQ(files.entries["A.NEW"], kOlderOutput);
  } else {
    EXPECT_FALSE(files.entries.count("A.NEW"));
  }
}

TEST_F(ConversionRunTest, EscapeOrCtrlCAbortsAndDeletesThePartialOutput) {
  struct Case {
    std::vector<std::string> keys;
    std::size_t size;
    int polls;
  };
  const Case cases[] = {
      {{"", "x", "\x1b"}, 2000, 3},  // Escape at the third chunk
      {{"\x03"}, 2000, 1},           // Ctrl-C
      {{"\x1b"}, 100, 1},            // read after the last chunk: still an abort
  };
  for (const Case& c : cases) {
    for (bool overwrite : {false, true}) {
      files_ = FakeFiles();
      files_.entries = {{"A.ANS", testing::sampleArt(c.size)}, {"B.ANS", "later"}};
      addOlderOutput(files_, options_, overwrite);
      keyboard_.keys = c.keys;
      keyboard_.polls = 0;
      EXPECT_EQ(run({"A.ANS", "B.ANS"}), kExitAborted);
      EXPECT_EQ(keyboard_.polls, c.polls);
      EXPECT_EQ(transcript_, "A.ANS" + std::string(8, ' ') + kAborted);
      expectOutputUntouched(files_, overwrite);
      EXPECT_EQ(files_.entries["A.ANS"], testing::sampleArt(c.size));
      EXPECT_EQ(files_.opened, std::vector<std::string>{"A.ANS"});  // B.ANS is never touched
    }
  }
}

TEST_F(ConversionRunTest, ASignalDuringAConversionActsLikeCtrlC) {
  for (bool overwrite : {false, true}) {
    files_ = FakeFiles();
    files_.entries = {{"A.ANS", testing::sampleArt(5000)}, {"B.ANS", "later"}};
    addOlderOutput(files_, options_, overwrite);
    keyboard_.polls = 0;
    signals_.signalAtPoll = 2;
    EXPECT_EQ(run({"A.ANS", "B.ANS"}), 128 + 15);
    EXPECT_EQ(keyboard_.polls, 2);
    EXPECT_EQ(transcript_, "A.ANS" + std::string(8, ' ') + kAborted);
    expectOutputUntouched(files_, overwrite);
  }
}

TEST_F(ConversionRunTest, ReadAndWriteFailuresEndTheRunWithoutAReport) {
  struct Case {
    std::int64_t failReadAt;
    bool failWrites, failClose;
    std::string message;
  };
  const Case cases[] = {
      {1024, false, false, "Error reading file."},
      {-1, true, false, "Error writing output file: A.NEW"},
      {-1, false, true, "Error writing output file: A.NEW"},  // a write error shown at close
  };
  for (const Case& c : cases) {
    for (bool overwrite : {false, true}) {
      files_ = FakeFiles();
      files_.entries = {{"A.ANS", testing::sampleArt(3000)}, {"B.ANS", "later"}};
      addOlderOutput(files_, options_, overwrite);
      files_.failReadAt = c.failReadAt;
      files_.failWrites = c.failWrites;
      files_.failClose = c.failClose;
      EXPECT_EQ(run({"A.ANS", "B.ANS"}), kExitFailure) << c.message;
      EXPECT_EQ(transcript_, "A.ANS         " + c.message + "\r\n");
      expectOutputUntouched(files_, overwrite);
      EXPECT_EQ(files_.opened, std::vector<std::string>{"A.ANS"});
    }
  }
}

TEST_F(ConversionRunTest, OpenFailuresEndTheRun) {
  files_.entries = {{"B.ANS", "b"}, {"C.ANS", "c"}};
  EXPECT_EQ(run({"A.ANS", "B.ANS"}), kExitFailure);  // A.ANS was listed but is gone
  EXPECT_EQ(transcript_, "A.ANS         Error opening file.\r\n");
  EXPECT_TRUE(files_.opened.empty());

  // No file can be made in the output's folder; /O leaves the older output alone.
  files_.entries["B.NEW"] = "old";
  files_.failCreate = true;
  options_.overwrite = true;
  EXPECT_EQ(run({"B.ANS", "C.ANS"}), kExitFailure);
  EXPECT_EQ(transcript_, "B.ANS         Error opening output file: B.NEW\r\n");
  EXPECT_EQ(files_.entries["B.NEW"], "old");
  EXPECT_TRUE(files_.removed.empty());
  EXPECT_EQ(files_.opened, std::vector<std::string>{"B.ANS"});
}

// With names of their own, a file that cannot be read or written is told on standard error
// with the system's reason, leaves nothing behind and takes no line of the report; the run
// goes on with the next file and ends with status 1. A full disk ends the run.
TEST_F(ConversionRunTest, WithNamesOfTheirOwnAFailureIsToldAndTheRunGoesOn) {
  struct Case {
    std::string setup;  // what fails for art/A.ANS
    int error;
    std::string message;
    bool goesOn;
  };
  const Case cases[] = {
      {"open", EACCES, "kestralo: art/A.ANS: Permission denied", true},
      {"read", EIO, "kestralo: art/A.ANS: Input/output error", true},
      {"write", EFBIG, "kestralo: A.NEW: File too large", true},
      {"write", ENOSPC, "kestralo: A.NEW: No space left on device", false},
      {"write", EDQUOT, "kestralo: A.NEW: Disk quota exceeded", false},
  };
  const std::string art = testing::sampleArt(3000);
  for (const Case& c : cases) {
    for (bool terminal : {false, true}) {
      files_ = FakeFiles();
      files_.entries = {{"art/A.ANS", art}, {"B.ANS", "b"}};
      if (c.setup == "open") files_.entries.erase("art/A.ANS");
      if (c.setup == "read") files_.failReadAt = 1024;
      if (c.setup == "write") files_.failWritesBeyond = 100;
      files_.errorNumber = c.error;
      EXPECT_EQ(run({"art/A.ANS", "B.ANS"}, terminal, FailureForm::tellAndGoOn), kExitFailure);
      EXPECT_EQ(errors_, c.message + "\r\n");
      EXPECT_FALSE(files_.entries.count("A.NEW")) << c.message;
      EXPECT_EQ(files_.entries.count("B.NEW") > 0, c.goesOn) << c.message;
      if (terminal) {
        // The line of the file that failed is taken back before the message is written.
        EXPECT_EQ(transcript_.find("A.ANS") == std::string::npos, c.setup == "open");
        if (c.setup != "open") {
          EXPECT_NE(transcript_.find("\x1b[1G\x1b[K"), std::string::npos);
        }
        continue;
      }
      const std::string expected =
          c.goesOn ? "B.ANS         New file: B.NEW          Old 1       New 1       Saved 0 \r\n"
                     "Total: 1 converted, 0 skipped, 1 failed; Old 1 New 1 Saved 0 (0.0%)\r\n"
                   : "";
      EXPECT_EQ(transcript_, expected) << c.message;
    }
  }
}

// The output takes its name only once it is whole. Without /O, a file that took the name
// while the input was converted is kept and the input counts as skipped, also when the plan
// of the run found the name free; a name that cannot be given is an output that cannot be
// opened.
TEST_F(ConversionRunTest, TheOutputTakesItsNameOnlyOnceWhole) {
  struct Case {
    bool overwrite, nameAppears, failRename, plannedFree;
    int status;
    std::string line;
    std::string outputAfter;  // empty: there is none
  };
  const Case cases[] = {
      {false, true, false, false, kExitSuccess, "Output file exists: A.NEW", "theirs"},
      {false, true, false, true, kExitSuccess, "Output file exists: A.NEW", "theirs"},
      {false, false, true, false, kExitFailure, "Error opening output file: A.NEW", ""},
      {true, false, true, false, kExitFailure, "Error opening output file: A.NEW", kOlderOutput},
  };
  const std::string art = testing::sampleArt(2000);
  for (const Case& c : cases) {
    files_ = FakeFiles();
    files_.entries = {{"A.ANS", art}, {"B.ANS", "b"}};
    addOlderOutput(files_, options_, c.overwrite);
    if (c.nameAppears) files_.appearBeforeRename = {{"A.NEW", "theirs"}};
    files_.failRename = c.failRename;
    RunSettings settings;
    if (c.plannedFree) {
      settings.place = OutputPlace::besideInput;
      settings.outputs = {{"A.NEW", "", true}, {"B.NEW", "", true}};
    }
    EXPECT_EQ(run({"A.ANS", "B.ANS"}, false, FailureForm::endTheRun, settings), c.status) << c.line;
    EXPECT_TRUE(transcript_.starts_with("A.ANS         " + c.line + "\r\n")) << transcript_;
    EXPECT_EQ(files_.entries.count("A.NEW") ? files_.entries["A.NEW"] : "", c.outputAfter);
    // After a skip the run goes on.
    EXPECT_EQ(files_.entries.count("B.NEW") > 0, c.status == kExitSuccess) << c.line;
  }
}

TEST_F(ConversionRunTest, AnExistingOutputIsSkippedWithoutOverwrite) {
  files_.entries = {{"B.ANS", "b"}, {"B.NEW", "old"}, {"C.ANS", "c"}};
  EXPECT_EQ(run({"B.ANS", "C.ANS"}), kExitSuccess);
  EXPECT_TRUE(
      transcript_.starts_with("B.ANS         Output file exists: B.NEW\r\n"
                              "C.ANS         New file: C.NEW"));
  EXPECT_EQ(files_.entries["B.NEW"], "old");
  EXPECT_EQ(files_.entries["C.NEW"], converted("c"));
}

// A file that begins as a picture or an archive is skipped by the name of its format, unless
// /B asks for it; the run goes on.
TEST_F(ConversionRunTest, ABinaryFileIsSkippedUnlessAskedFor) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + testing::sampleArt(700);
  files_.entries = {{"P.PNG", png}, {"C.ANS", "c"}};
  EXPECT_EQ(run({"P.PNG", "C.ANS"}), kExitSuccess);
  EXPECT_TRUE(
      transcript_.starts_with("P.PNG         Skipped: PNG image, not ANSI art.\r\n"
                              "C.ANS         New file: C.NEW"));
  EXPECT_FALSE(files_.entries.count("P.NEW"));
  EXPECT_EQ(files_.entries["C.NEW"], converted("c"));

  options_.binaryFiles = true;
  files_.entries = {{"P.PNG", png}};
  EXPECT_EQ(run({"P.PNG"}), kExitSuccess);
  EXPECT_EQ(files_.entries["P.NEW"], converted(png));
}

// An XBin or a BIN (by its name or its record) is converted as a picture with /Z only, and
// skipped otherwise with the switch named, also with /B; a damaged one is skipped with its
// fault, and one whose font is its own is converted with the report line saying so.
TEST_F(ConversionRunTest, XBinAndBinPicturesAreConvertedWithZOnly) {
  const std::string xbin =
      "XBIN\x1a\x02\x00\x01\x00\x10\x00"
      "A\x07"
      "B\x1f"s;
  const std::string ownFont = "XBIN\x1a\x02\x00\x01\x00\x08\x02"s + std::string(8 * 256, '\0') +
                              "A\x07"
                              "B\x1f";
  const std::string bin =
      "A\x07"
      "B\x1f"s;
  const std::string damaged =
      "XBIN\x1a\x02\x00\x01\x00\x10\x00"
      "A\x07"s;
  const auto fileSet = [&] {
    files_.entries = {
        {"X.XB", xbin}, {"P.BIN", bin}, {"F.XB", ownFont}, {"D.XB", damaged}, {"C.ANS", "c"}};
  };
  const std::vector<std::string> names = {"X.XB", "P.BIN", "F.XB", "D.XB", "C.ANS"};
  for (const bool binaryFiles : {false, true}) {
    fileSet();
    options_.binaryFiles = binaryFiles;
    EXPECT_EQ(run(names), kExitSuccess);
    EXPECT_TRUE(
        transcript_.starts_with("X.XB          Skipped: XBin picture; /Z converts it.\r\n"
                                "P.BIN         Skipped: BIN picture; /Z converts it.\r\n"))
        << transcript_;
    EXPECT_FALSE(files_.entries.count("X.NEW") || files_.entries.count("P.NEW"));
  }

  fileSet();
  options_.finalScreen = true;
  EXPECT_EQ(run(names), kExitSuccess);
  const auto picture = [](std::string_view file, BinaryPictureKind kind) {
    return convertBinaryPicture(file, "", SauceLayout{file.size(), 0}, kind, kDosTarget).output;
  };
  EXPECT_EQ(files_.entries["X.NEW"], picture(xbin, BinaryPictureKind::xbin));
  EXPECT_EQ(files_.entries["P.NEW"], picture(bin, BinaryPictureKind::bin));
  EXPECT_NE(transcript_.find("F.XB          New file: F.NEW"), std::string::npos) << transcript_;
  EXPECT_NE(transcript_.find("F.XB          its own font is not kept\r\n"
                             "D.XB          Skipped: XBin picture, cut short in its cells.\r\n"),
            std::string::npos)
      << transcript_;
  EXPECT_FALSE(files_.entries.count("D.NEW"));
}

TEST_F(ConversionRunTest, APictureIsNeverReplacedByAnsiInPlace) {
  files_.entries = {{"X.XB",
                     "XBIN\x1a\x02\x00\x01\x00\x10\x00"
                     "A\x07"
                     "B\x1f"s},
                    {"P.BIN", "A\x07"s}};
  options_.finalScreen = true;
  RunSettings settings;
  settings.place = OutputPlace::inPlace;
  EXPECT_EQ(run({"X.XB", "P.BIN"}, false, FailureForm::tellAndGoOn, settings), kExitFailure);
  EXPECT_EQ(errors_,
            "kestralo: X.XB: an XBin picture, not replaced by ANSI\r\n"
            "kestralo: P.BIN: a BIN picture, not replaced by ANSI\r\n");
  EXPECT_EQ(files_.entries["X.XB"].substr(0, 4), "XBIN");
  EXPECT_EQ(files_.entries["P.BIN"], "A\x07"s);
  EXPECT_EQ(files_.entries.size(), 2u);
}

// A file found in another folder is shown by its name and converted into the current folder.
TEST_F(ConversionRunTest, AFileOfAnotherFolderIsWrittenHere) {
  files_.entries = {{"art.v2/D.ANS", "d"}};
  EXPECT_EQ(run({"art.v2/D.ANS"}), kExitSuccess);
  EXPECT_TRUE(transcript_.starts_with("D.ANS         New file: D.NEW")) << transcript_;
  EXPECT_EQ(files_.entries["D.NEW"], converted("d"));
}

// A name too long for the columns moves them right for every line of the run, so that each
// file keeps one line: the progress, the report, the messages and the abort all move along.
TEST_F(ConversionRunTest, LongNamesMoveTheColumnsOfTheWholeRun) {
  files_.entries = {{"a-longer-name.ans", "x"}, {"B.ANS", "b"}, {"B.NEW", "old"}};
  EXPECT_EQ(run({"a-longer-name.ans", "B.ANS"}), kExitSuccess);
  // The name is 4 columns too long, its output's name 3: the message column is 19, the
  // sizes start 7 columns further right, at 47.
  ASSERT_EQ(converted("x"), "x");
  EXPECT_EQ(transcript_,
            "a-longer-name.ans New file: a-longer-name.NEW Old 1       New 1       Saved 0 \r\n"
            "B.ANS             Output file exists: B.NEW\r\n"
            "Total: 1 converted, 1 skipped, 0 failed; Old 1 New 1 Saved 0 (0.0%)\r\n");

  files_.entries.erase("a-longer-name.NEW");
  EXPECT_EQ(run({"a-longer-name.ans", "B.ANS"}, true), kExitSuccess);
  EXPECT_NE(transcript_.find("a-longer-name.ans Optimizing...\x1b[32G100.0%\x1b[1G"
                             "a-longer-name.ans New file: a-longer-name.NEW "),
            std::string::npos)
      << transcript_;

  files_.entries = {{"a-longer-name.ans", testing::sampleArt(2000)}, {"B.ANS", "b"}};
  keyboard_.keys = {"", "\x1b"};
  keyboard_.polls = 0;
  EXPECT_EQ(run({"B.ANS", "a-longer-name.ans"}), kExitAborted);
  EXPECT_EQ(transcript_.substr(transcript_.find("\r\n") + 2), "a-longer-name.ans" + kAborted);
}

TEST_F(ConversionRunTest, AnInputIsNeverItsOwnOutputEvenWithOverwrite) {
  files_.entries = {{"X.NEW", "keep"}, {"L.ANS", "link"}, {"L.NEW", "target"}};
  files_.linkedToInput = {"L.NEW"};  // L.ANS is a link to L.NEW
  options_.overwrite = true;
  EXPECT_EQ(run({"L.ANS", "X.NEW"}), kExitSuccess);
  EXPECT_EQ(transcript_,
            "L.ANS         Output file exists: L.NEW\r\n"
            "X.NEW         Output file exists: X.NEW\r\n"
            "Total: 0 converted, 2 skipped, 0 failed; Old 0 New 0 Saved 0 (0.0%)\r\n");
  EXPECT_TRUE(files_.removed.empty());
  EXPECT_EQ(files_.entries["X.NEW"], "keep");
  EXPECT_EQ(files_.entries["L.NEW"], "target");
}

TEST_F(ConversionRunTest, OnATerminalTheProgressIsRepaintedOnlyWhenItChanges) {
  files_.entries = {{"A.ANS", testing::sampleArt(2048)}};
  EXPECT_EQ(run({"A.ANS"}, true), kExitSuccess);
  // Chunks of 512, 512, 512, 512 and the empty last one: four different texts.
  std::string progress;
  std::size_t repaints = 0;
  for (std::size_t at = transcript_.find("\x1b[28G"); at != std::string::npos;
       at = transcript_.find("\x1b[28G", at + 1)) {
    ++repaints;
    progress += transcript_.substr(at + 5, 6);
  }
  EXPECT_EQ(repaints, 4u);
  EXPECT_EQ(progress, " 25.0% 50.0% 75.0%100.0%");
  EXPECT_TRUE(transcript_.starts_with("\x1b[0;37;40m\x1b[?25h\x1b[3 qA.ANS         Optimizing..."));
  EXPECT_NE(transcript_.find("100.0%\x1b[1GA.ANS         New file: A.NEW"), std::string::npos);
  EXPECT_TRUE(transcript_.ends_with("\r\n\x1b[0m\x1b[0 q\x1b[?25h"));
}

}  // namespace
}  // namespace kestralo
