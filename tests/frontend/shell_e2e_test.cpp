// The kestralo program as a POSIX shell runs it: names the shell expands, paths with "/",
// the filter in a pipeline, and the GNU options.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "frontend/command_line.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "frontend/output_name.h"
#include "frontend/sauce.h"
#include "process_support.h"
#include "test_support.h"

namespace kestralo {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::runShell;
using testing::sampleArt;
using testing::TempDir;
using testing::writeFile;

std::vector<std::string> linesOf(const std::string& transcript) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < transcript.size();) {
    std::size_t end = transcript.find("\r\n", at);
    if (end == std::string::npos) end = transcript.size();
    lines.push_back(transcript.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The .NEW files of a folder.
std::set<std::string> outputsIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.ends_with(".NEW")) names.insert(name);
  }
  return names;
}

// The SAUCE record of an ANSI drawing of that width, after a Ctrl-Z.
std::string sauceRecord(int width) {
  std::string record = "SAUCE00Title";
  record.resize(kSauceRecordSize, ' ');
  record[94] = 1;  // a character file
  record[95] = 1;  // of ANSI
  record[96] = static_cast<char>(width);
  record[97] = 0;
  record[104] = 0;  // no comment block
  return "\x1a" + record;
}

// What a file of these bytes converts to; `widthSwitch` is the number after /W.
std::string converted(std::string_view input, EngineOptions options = {}, int widthSwitch = 0) {
  Engine engine(options);
  return convertFileBytes(engine, input, widthSwitch);
}

// The folder every case starts from.
void makeArtFolder(const TempDir& folder) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"ART.ANS", sampleArt(3000, 1) + "\r\n\x1b[300CX\r\n\x1b[?7h" + sampleArt(300, 7)},
      {"b.ans", sampleArt(700, 2)},
      {"NOTE.TXT", sampleArt(500, 3)},
      {"README", sampleArt(400, 4)},
      {"-dash.ans", sampleArt(600, 5)},
      {"art/logo.ans", sampleArt(900, 6)},
      {"art/sun.ans", sampleArt(800, 8)},
      {"art/Two.ANS", sampleArt(650, 9)},
      {"art/notes.txt", sampleArt(550, 10)},
      {"two words/pic.ans", sampleArt(450, 11)},
  };
  fs::create_directory(folder / "art");
  fs::create_directory(folder / "two words");
  for (const auto& [name, bytes] : files) writeFile(folder / name, bytes);
}

// Which files a command line converts, in which order, with which switches, and which of its
// names match nothing.
TEST(Shell, NamesPathsAndPatterns) {
  struct Case {
    std::string script;
    std::vector<std::string> inputs;  // in the order converted
    EngineOptions options = {};
    int width = 0;
    std::vector<std::string> unmatched = {};
    std::string errors = {};  // on standard error
  };
  const std::vector<std::string> artAns = {"art/logo.ans", "art/sun.ans"};
  const Case cases[] = {
      // Names the shell expands, switches before and after them.
      {R"("$KESTRALO" /L art/*.ans /S)", artAns, {true, true, false}},
      {R"("$KESTRALO" "$PWD"/art/*.ans /W132)", artAns, {}, 132},
      // A quoted pattern in a folder, matched without regard to case, and a plain name.
      {R"("$KESTRALO" 'art/*' b.ans)", {"art/Two.ANS", "art/logo.ans", "art/sun.ans", "b.ans"}},
      {R"("$KESTRALO" 'two words/'*.ans)", {"two words/pic.ans"}},
      // ".ANS" is added to a last part without "."; relative paths of several forms.
      {R"("$KESTRALO" art/LOGO ./b.ans art/../ART.ANS)", {"art/logo.ans", "b.ans", "ART.ANS"}},
      // Each file once; what the command text leaves as a pattern comes last.
      {R"("$KESTRALO" b.ans ./b.ans B)", {"b.ans"}},
      {R"("$KESTRALO" art/logo.ans '*.TXT' /P)",
       {"art/logo.ans", "NOTE.TXT"},
       {false, false, true}},
      // DOS command lines keep their meaning: "art" is a folder, not a file.
      {R"("$KESTRALO" art /l/s /w132)", {"ART.ANS"}, {true, true, false}, 132},
      {R"("$KESTRALO" ART/L/S)", {"ART.ANS"}, {true, true, false}},
      {R"("$KESTRALO" /L ART)", {"ART.ANS"}, {true, false, false}},
      {R"("$KESTRALO" README.)", {"README"}},
      // A ".." folder part is no extension: ".ANS" is added to the name part.
      {R"("$KESTRALO" 'art\..\*')", {"-dash.ans", "ART.ANS", "b.ans"}},
      // A word whose folder part is the root alone is a switch, also beside a name.
      {R"("$KESTRALO" b.ans //W80)", {"b.ans"}},
      // After "--" every argument is a name, one that starts with "-" or "/" too.
      {R"("$KESTRALO" /L -- -dash.ans)", {"-dash.ans"}, {true, false, false}},
      {R"("$KESTRALO" -- /L b.ans)",
       {"b.ans"},
       {},
       0,
       {},
       "kestralo: /L: No such file or directory\r\n"},
      // Names that match nothing are reported; the others are converted. "nowhere" is no
      // folder, so its "/" starts a switch.
      {R"("$KESTRALO" art/nope.ans b.ans nowhere/x.ans)",
       {"b.ans"},
       {},
       0,
       {"NOWHERE.ANS"},
       "kestralo: art/nope.ans: No such file or directory\r\n"},
      {R"("$KESTRALO" art/nope.ans)",
       {},
       {},
       0,
       {},
       "kestralo: art/nope.ans: No such file or directory\r\n"},
      // A name with an extension that does not exist, alone or beside others, is told as the
      // system tells it; one without an extension is the DOS form's pattern.
      {R"("$KESTRALO" nothere.ans)",
       {},
       {},
       0,
       {},
       "kestralo: nothere.ans: No such file or directory\r\n"},
      {R"("$KESTRALO" two\ words)",
       {},
       {},
       0,
       {},
       "kestralo: two words: is a folder (use -r to walk it)\r\n"},
      {R"("$KESTRALO" b.ans nothere.ans /Z)",
       {"b.ans"},
       {false, false, false, true},
       0,
       {},
       "kestralo: nothere.ans: No such file or directory\r\n"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    makeArtFolder(folder);
    const testing::ShellResult result = runShell(folder.path(), c.script);
    EXPECT_EQ(result.status, c.unmatched.empty() && c.errors.empty() ? 0 : 1) << c.script;
    EXPECT_EQ(result.errors, c.errors) << c.script;

    std::vector<std::string> expectedLines;
    for (const std::string& name : c.unmatched) expectedLines.push_back("No file matches: " + name);
    std::set<std::string> expectedOutputs;
    Engine engine(c.options);  // one engine for the run, as the program has
    for (const std::string& input : c.inputs) {
      const std::string name = fs::path(input).filename().string();
      const std::string outputName = outputNameFor(name);
      EXPECT_EQ(readFile(folder / outputName),
                convertFileBytes(engine, readFile(folder / input), c.width))
          << c.script << ": " << input;
      expectedLines.push_back(name + " New file: " + outputName);
      expectedOutputs.insert(outputName);
    }
    // The report lines, reduced to the name and the output's name; the total is left out.
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(result.output)) {
      if (line.starts_with("Total: ")) continue;
      std::istringstream words(line);
      std::string first, second, third, fourth;
      words >> first >> second >> third >> fourth;
      lines.push_back(second == "New" ? first + " New file: " + fourth : line);
    }
    EXPECT_EQ(lines, expectedLines) << c.script;
    EXPECT_EQ(outputsIn(folder.path()), expectedOutputs) << c.script;
  }
}

// Without a name of its own the command line is taken as a whole, as it always was.
TEST(Shell, APatternThatMatchesNothingStillGetsTheOldMessage) {
  TempDir folder;
  makeArtFolder(folder);
  const testing::ShellResult result = runShell(folder.path(), R"("$KESTRALO" nope /L)");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            "\r\nERROR: The specified filespec was invalid.\r\n"
            "Type 'KESTRALO' alone at the prompt to get a command-line help screen.\r\n");
}

// The filter: standard input to standard output, from a redirected file or a pipe, with the
// switches and the SAUCE record; nothing else on standard output, no file written.
TEST(Shell, AFilterInAPipeline) {
  TempDir folder;
  const std::string art = sampleArt(20'000, 12) + "\x1b[=3h\x1b[?7h" + std::string(150, 'x');
  const std::string withRecord = art + sauceRecord(160);
  writeFile(folder / "art.ans", art);
  writeFile(folder / "sauce.ans", withRecord);
  const testing::ShellResult result = runShell(folder.path(), R"(
    "$KESTRALO" - < sauce.ans > from-file &&
    cat sauce.ans | "$KESTRALO" /L - /S > from-pipe &&
    cat art.ans | "$KESTRALO" - /W132 /P > wide &&
    { dd bs=100 count=1 of=/dev/null 2> /dev/null; "$KESTRALO" -; } < sauce.ans > rest &&
    : | "$KESTRALO" - > empty
  )");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "");
  ASSERT_NE(converted(withRecord), converted(withRecord, {}, 80));  // the record's width tells
  EXPECT_EQ(readFile(folder / "from-file"), converted(withRecord));
  EXPECT_EQ(readFile(folder / "from-pipe"), converted(withRecord, {true, true, false}));
  EXPECT_EQ(readFile(folder / "wide"), converted(art, {false, false, true}, 132));
  // A redirected file is read from where the shell left it.
  EXPECT_EQ(readFile(folder / "rest"), converted(std::string_view(withRecord).substr(100)));
  EXPECT_EQ(readFile(folder / "empty"), "");
  EXPECT_TRUE(outputsIn(folder.path()).empty());
}

// A pipe far larger than the part held in memory gives exactly the output of a file of the
// same bytes, at the width its record gives, while the peak memory stays well below the input.
TEST(Shell, ALargePipeGivesTheOutputOfAFile) {
  TempDir folder;
  const std::string part = sampleArt(std::size_t{1} << 20, 13);
  constexpr int kParts = 48;
  writeFile(folder / "part.ans", part);
  writeFile(folder / "record", sauceRecord(160));
  const testing::ShellResult result = runShell(folder.path(), R"(
    for i in $(seq )" + std::to_string(kParts) + R"(); do cat part.ans; done | cat - record |
      /usr/bin/time -f %M -o peak "$KESTRALO" - > big.out
  )");
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "");
  std::string input;
  for (int i = 0; i < kParts; ++i) input += part;
  input += sauceRecord(160);
  ASSERT_NE(converted(input), converted(input, {}, 80));  // the record's width tells
  EXPECT_EQ(readFile(folder / "big.out"), converted(input));
  const long peakKiB = std::stol(readFile(folder / "peak"));
  EXPECT_LT(peakKiB, 40 * 1024) << "peak memory in KiB for a pipe of " << input.size() << " bytes";
}

// When the reader of the output goes away, the filter ends at once and quietly, with the
// status cat gives in its place.
TEST(Shell, TheFilterEndsQuietlyWhenItsReaderGoesAway) {
  TempDir folder;
  writeFile(folder / "big.ans", sampleArt(std::size_t{1} << 20, 14));
  const testing::ShellResult result = runShell(folder.path(), R"(
    "$KESTRALO" - < big.ans | head -c 10 > /dev/null; echo "${PIPESTATUS[0]}"
    cat big.ans big.ans | "$KESTRALO" - | head -c 10 > /dev/null; echo "${PIPESTATUS[1]}"
    cat big.ans | head -c 10 > /dev/null; echo "${PIPESTATUS[0]}"
  )");
  EXPECT_EQ(result.output, "141\n141\n141\n");
  EXPECT_EQ(result.errors, "");
}

// A run whose lines standard output does not take still converts every file; a full disk
// under its log makes it fail, a reader that goes away does not.
TEST(Shell, ARunWhoseLinesAreNotTaken) {
  struct Case {
    const char* script;
    const char* output;
    const char* errors;
  };
  const Case cases[] = {
      {R"("$KESTRALO" A.ANS B.ANS > /dev/full; echo $?)", "1\n",
       "kestralo: standard output: No space left on device\r\n"},
      {R"("$KESTRALO" A.ANS B.ANS | head -c 10 > /dev/null; echo "${PIPESTATUS[0]}")", "0\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TempDir folder;
    writeFile(folder / "A.ANS", sampleArt(600, 1));
    writeFile(folder / "B.ANS", sampleArt(700, 2));
    const testing::ShellResult result = runShell(folder.path(), c.script);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(outputsIn(folder.path()), (std::set<std::string>{"A.NEW", "B.NEW"}));
  }
}

TEST(Shell, FilterFailures) {
  TempDir folder;
  writeFile(folder / "big.ans", sampleArt(std::size_t{1} << 20, 14));
  writeFile(folder / "b.ans", "b");
  struct Case {
    std::string script;
    std::string errors;
  };
  const Case cases[] = {
      {R"("$KESTRALO" - < . > out)", "kestralo: standard input: Is a directory\r\n"},
      {R"("$KESTRALO" - < big.ans >&-)", "kestralo: standard output: Bad file descriptor\r\n"},
      {R"("$KESTRALO" - b.ans < big.ans > out)",
       "ERROR: Standard input (\"-\") cannot be converted with other files.\r\n"},
      {R"("$KESTRALO" - - < big.ans > out)",
       "ERROR: Standard input (\"-\") cannot be converted with other files.\r\n"},
  };
  for (const Case& c : cases) {
    const testing::ShellResult result = runShell(folder.path(), c.script);
    EXPECT_EQ(result.status, 1) << c.script;
    EXPECT_EQ(result.errors, c.errors) << c.script;
    EXPECT_EQ(result.output, "") << c.script;
    EXPECT_TRUE(outputsIn(folder.path()).empty()) << c.script;
    if (fs::exists(folder / "out")) {
      EXPECT_EQ(readFile(folder / "out"), "") << c.script;
    }
  }
}

// With names of their own, a file that cannot be read and a folder given as a name are told
// on standard error with the reason; the others are converted, the total counts the failure
// and the status is 1. Root reads anything, so the program then runs as "nobody".
TEST(Shell, FailuresAreToldAndTheRunGoesOn) {
  TempDir folder;
  fs::permissions(folder.path(), fs::perms::all);
  const std::string a = sampleArt(600, 1), c = sampleArt(700, 3);
  writeFile(folder / "A.ANS", a);
  writeFile(folder / "B.ANS", "b");
  writeFile(folder / "C.ANS", c);
  // "art" as "*" gives it, "pack/" as a name of its own.
  fs::create_directory(folder / "art");
  fs::create_directory(folder / "pack");
  fs::permissions(folder / "B.ANS", fs::perms::none);
  const std::string asUser =
      ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const testing::ShellResult result =
      runShell(folder.path(), asUser + R"("$KESTRALO" A.ANS B.ANS art C.ANS pack/)");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors,
            "kestralo: art: is a folder (use -r to walk it)\r\n"
            "kestralo: pack/: is a folder (use -r to walk it)\r\n"
            "kestralo: B.ANS: Permission denied\r\n");
  const std::vector<std::string> lines = linesOf(result.output);
  ASSERT_EQ(lines.size(), 3u) << result.output;
  EXPECT_TRUE(lines[0].starts_with("A.ANS         New file: A.NEW")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("C.ANS         New file: C.NEW")) << lines[1];
  const auto newBytes = fs::file_size(folder / "A.NEW") + fs::file_size(folder / "C.NEW");
  EXPECT_TRUE(lines[2].starts_with("Total: 2 converted, 0 skipped, 1 failed; Old 1300 New " +
                                   std::to_string(newBytes) + " Saved"))
      << lines[2];
  EXPECT_EQ(outputsIn(folder.path()), (std::set<std::string>{"A.NEW", "C.NEW"}));
}

TEST(Shell, HelpVersionAndUnknownOptions) {
  TempDir folder;
  writeFile(folder / "b.ans", "b");
  std::string help;
  for (std::string_view line : kHelpLines) help += std::string(line) + "\r\n";
  std::string longHelp = help;
  for (std::string_view line : kShellHelpLines) longHelp += std::string(line) + "\r\n";
  const std::string unknown = "\r\nType 'kestralo --help' to get a help screen.\r\n";
  struct Case {
    std::string script;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {R"("$KESTRALO")", 0, help},
      {R"("$KESTRALO" b.ans '?')", 0, help},
      {R"("$KESTRALO" --help)", 0, longHelp},
      {R"("$KESTRALO" b.ans -h /L)", 0, longHelp},
      {R"("$KESTRALO" --version)", 0, "kestralo 0.90\r\n"},
      {R"("$KESTRALO" --fast b.ans)", 2, "ERROR: Unknown option: --fast" + unknown},
      {R"("$KESTRALO" b.ans -x)", 2, "ERROR: Unknown option: -x" + unknown},
      {R"("$KESTRALO" --target=vt100 b.ans)", 2,
       "ERROR: Unknown display target: vt100 (dos, syncterm, utf8 or utf8-16)\r\n"},
      {R"("$KESTRALO" b.ans /Tvt100)", 2,
       "ERROR: Unknown display target: VT100 (dos, syncterm, utf8 or utf8-16)\r\n"},
  };
  for (const Case& c : cases) {
    const testing::ShellResult result = runShell(folder.path(), c.script);
    EXPECT_EQ(result.status, c.status) << c.script;
    EXPECT_EQ(result.output, c.output) << c.script;
    EXPECT_EQ(result.errors, "") << c.script;
    EXPECT_TRUE(outputsIn(folder.path()).empty()) << c.script;
  }
}

}  // namespace
}  // namespace kestralo

namespace kestralo {
namespace {

// A drawing wider than any width a drawing may have is not converted: its line or message
// says why, -i leaves it as it is, and the filter writes it as it came. A /W that is no width
// is told on standard error.
TEST(Shell, AWidthPastTheLargestIsToldAndNothingConverted) {
  TempDir folder;
  std::string record = "SAUCE00";
  record.resize(kSauceRecordSize, '\0');
  record[94] = 1;  // ANSI
  record[95] = 1;
  record[96] = static_cast<char>(6000 & 0xFF);  // 6000 columns
  record[97] = static_cast<char>(6000 >> 8);
  const std::string wide = sampleArt(2000, 3) + "\x1a" + record;
  writeFile(folder / "wide.ans", wide);
  writeFile(folder / "ok.ans", sampleArt(2000, 4));
  struct Case {
    std::string script;
    int status;
    std::vector<std::string> outputLines;  // each line's name and message, as its first words
    std::string errors;
    std::string written = {};  // standard output of the filter
  };
  const Case cases[] = {
      {R"("$KESTRALO" -i wide.ans)", 0, {"wide.ans Skipped: 6000 columns wide, at most 4096."}, ""},
      {R"("$KESTRALO" - < wide.ans)",
       0,
       {},
       "kestralo: standard input: 6000 columns wide, at most 4096; written as it is.\r\n",
       wide},
      {R"("$KESTRALO" ok.ans /W5000)",
       0,
       {"ok.ans Skipped: 5000 columns wide, at most 4096."},
       "kestralo: /W5000: wider than 4096 columns, the files are skipped\r\n"},
      {R"("$KESTRALO" ok.ans /W5 -n)",
       0,
       {"ok.ans New file: ok.NEW"},
       "kestralo: /W5: not a width of 8 to 4096 columns, each file goes at its own\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const testing::ShellResult result = runShell(folder.path(), c.script);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.errors, c.errors);
    if (!c.written.empty()) {
      EXPECT_EQ(result.output, c.written);
      continue;
    }
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(result.output)) {
      std::istringstream words(line);
      std::string word, shown;
      for (int i = 0; i < 8 && words >> word; ++i) {
        if (word == "Old") break;
        shown += (shown.empty() ? "" : " ") + word;
      }
      lines.push_back(shown);
    }
    EXPECT_EQ(lines, c.outputLines);
    EXPECT_EQ(readFile(folder / "wide.ans"), wide);
  }
}

}  // namespace
}  // namespace kestralo
