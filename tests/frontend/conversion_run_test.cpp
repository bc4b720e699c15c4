// The conversion run over a platform of its own: files in memory that can be made to fail,
// keys and signals that arrive at a chosen chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontend/conversion.h"
#include "frontend/program.h"
#include "test_support.h"

namespace kestralo {
namespace {

class FakeFiles final : public platform::Files {
 public:
  std::map<std::string, std::string> entries;
  std::int64_t failReadAt = -1;  // a read from this offset on fails
  bool failWrites = false;
  bool failClose = false;
  bool failCreate = false;
  bool failRename = false;
  // Entries that someone else makes while the output is written.
  std::map<std::string, std::string> appearBeforeRename;
  std::set<std::string> linkedToInput;  // names that lead to the file being read
  std::vector<std::string> opened, removed;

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
    if (failWrites) return false;
    entries.at(handles_.at(handle).name) += bytes;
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
  void guardOutput(const std::string& name) override { guarded = name; }
  void releaseOutput() override { guarded.clear(); }

 private:
  const ScriptedKeyboard& keyboard_;
};

class ConversionRunTest : public ::testing::Test {
 protected:
  int run(std::vector<std::string> fileList, bool terminal = false) {
    transcript_.clear();
    int status;
    {
      platform::Console console(
          [this](std::string_view bytes) {
            transcript_ += bytes;
            return true;
          },
          terminal);
      Platform platform{console, keyboard_, files_, signals_};
      status = runConversion(options_, fileList, platform);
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
  char sizes[80];
  std::snprintf(sizes, sizeof sizes, "Old 2000    New %-8zuSaved %zu \r\n", expected.size(),
                2000 - expected.size());
  EXPECT_EQ(transcript_, "A.ANS         New file: A.NEW          " + std::string(sizes) +
                             "E.ANS         New file: E.NEW          Old 0       New 0       "
                             "Saved 0 \r\n");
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
  // The files go through one engine, in turn, whose state carries over from one to the next.
  Engine withZ(EngineOptions{false, false, false, true}), without;
  EXPECT_EQ(files_.entries["S.NEW"], convertFileBytes(withZ, still));
  EXPECT_EQ(files_.entries["M.NEW"], convertFileBytes(withZ, moving));
  EXPECT_LT(files_.entries["S.NEW"].size(), convertFileBytes(without, still).size());
  EXPECT_EQ(files_.entries["M.NEW"], convertFileBytes(without, moving));
  // Six chunks each; the moving file proves to be no still picture in its last one.
  EXPECT_EQ(keyboard_.polls, 6 + 6 + 6 + 4);
  EXPECT_TRUE(transcript_.starts_with("S.ANS         New file: S.NEW          Old 3000    New "));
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

// The output takes its name only once it is whole. Without /O, a file that took the name
// while the input was converted is kept and the input counts as skipped; a name that cannot
// be given is an output that cannot be opened.
TEST_F(ConversionRunTest, TheOutputTakesItsNameOnlyOnceWhole) {
  struct Case {
    bool overwrite, nameAppears, failRename;
    int status;
    std::string line;
    std::string outputAfter;  // empty: there is none
  };
  const Case cases[] = {
      {false, true, false, kExitSuccess, "Output file exists: A.NEW", "theirs"},
      {false, false, true, kExitFailure, "Error opening output file: A.NEW", ""},
      {true, false, true, kExitFailure, "Error opening output file: A.NEW", kOlderOutput},
  };
  const std::string art = testing::sampleArt(2000);
  for (const Case& c : cases) {
    files_ = FakeFiles();
    files_.entries = {{"A.ANS", art}, {"B.ANS", "b"}};
    addOlderOutput(files_, options_, c.overwrite);
    if (c.nameAppears) files_.appearBeforeRename = {{"A.NEW", "theirs"}};
    files_.failRename = c.failRename;
    EXPECT_EQ(run({"A.ANS", "B.ANS"}), c.status) << c.line;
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
            "B.ANS             Output file exists: B.NEW\r\n");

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
            "X.NEW         Output file exists: X.NEW\r\n");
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
