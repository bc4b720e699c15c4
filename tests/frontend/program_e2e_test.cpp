// The kestralo program end to end: the real binary, run in a temporary folder, with its
// standard output in a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "frontend/report.h"
#include "process_support.h"
#include "test_support.h"

namespace kestralo {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::runKestralo;
using testing::sampleArt;
using testing::TempDir;
using testing::temporariesIn;
using testing::writeFile;

// What the program should write for an input: the engine over it, as the run drives it.
std::string converted(std::string_view input, EngineOptions options = {}, int width = 0) {
  Engine engine(options);
  if (width != 0) engine.applyWidth(width);
  return convertBytes(engine, input);
}

// The outputs of the files of one run, through one engine as the run drives it.
class RunOutputs {
 public:
  explicit RunOutputs(EngineOptions options = {}, int width = 0) : engine_(options) {
    if (width != 0) engine_.applyWidth(width);
  }
  std::string next(std::string_view input) { return convertBytes(engine_, input); }

 private:
  Engine engine_;
};

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// The report line of a file whose names fit the columns and whose sizes fit their fields.
std::string reportLine(const std::string& name, const std::string& outputName, std::size_t oldSize,
                       std::size_t newSize, const ReportColumns& columns = {}) {
  long long saved = static_cast<long long>(oldSize) - static_cast<long long>(newSize);
  return padded(name, columns.message - 1) +
         padded("New file: " + outputName, columns.oldSize - columns.message) +
         padded("Old " + std::to_string(oldSize), columns.newSize - columns.oldSize) +
         padded("New " + std::to_string(newSize), columns.saved - columns.newSize) + "Saved" +
         (saved < 0 ? std::to_string(saved) : " " + std::to_string(saved)) + " \r\n";
}

std::string reportLine(const std::string& name, const std::string& outputName,
                       const std::string& input, const std::string& output,
                       const ReportColumns& columns = {}) {
  return reportLine(name, outputName, input.size(), output.size(), columns);
}

// The total line after a run of several files.
std::string totalLine(int converted, int skipped, int failed, std::size_t oldBytes,
                      std::size_t newBytes) {
  const double saved = static_cast<double>(oldBytes) - static_cast<double>(newBytes);
  char text[160];
  // The saving has its sign position, as in the report line.
  std::snprintf(
      text, sizeof text,
      "Total: %d converted, %d skipped, %d failed; Old %zu New %zu Saved% .0f (%.1f%%)\r\n",
      converted, skipped, failed, oldBytes, newBytes, saved,
      oldBytes == 0 ? 0.0 : 100.0 * saved / static_cast<double>(oldBytes));
  return text;
}

std::string existsLine(const std::string& name, const std::string& outputName,
                       const ReportColumns& columns = {}) {
  return padded(name, columns.message - 1) + "Output file exists: " + outputName + "\r\n";
}

// The .NEW files of a folder.
std::set<std::string> outputsIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.ends_with(".NEW")) names.insert(name);
  }
  return names;
}

const std::string kInvalidPattern =
    "\r\nERROR: The specified filespec was invalid.\r\n"
    "Type 'KESTRALO' alone at the prompt to get a command-line help screen.\r\n";

TEST(Program, HelpScreenForNoArgumentsBlanksOrAQuestionMark) {
  const std::string help =
      "ANSI file optimizer version 0.90 alpha\r\n"
      "Compresses ANSI files to smaller sizes without affecting their look!\r\n"
      "\r\n"
      "KESTRALO <filespec> [/L [/S]] [/Wxx] [/P] [/O] [/Z] [/B]\r\n"
      "\r\n"
      "  <filespec>..The files with ANSI codes.  May have a directory part.\r\n"
      "  /L..........Linear ANSI (non-animated ANSI displaying in top-down order)\r\n"
      "              mode for better compression.  Lines are also ended with a\r\n"
      "              black background set, to make scrolling ANSIs look better.\r\n"
      "              May have weird results on animated ANSIs.  Use at your own risk!\r\n"
      "  /S..........Compress spaces and invisible characters.  Must be used with\r\n"
      "              the /L option.  May not work on all animated ANSI's.\r\n"
      "  /Wxx........The width of the ANSI (8-4096).  Default is 80 columns.\r\n"
      "  /P..........Preserve ANSI codes not recognized by KESTRALO. (very rare!)\r\n"
      "  /O..........Overwrite existing *.NEW output files.\r\n"
      "\r\n"
      "OUTPUT: Optimized ANSI files get the suffix '.NEW' in current directory.\r\n"
      "WARNING: This compressor may not work on all ANSI files and can actually\r\n"
      "         introduce defects.  Please carefully review the output files if\r\n"
      "         plan on replacing the original ANSI files!\r\n"
      "NO WARRANTY: This program comes with no warranty, and is only guaranteed\r\n"
      "             to use up space on your hard disk.  Use at your own risk!\r\n";
  TempDir folder;
  writeFile(folder / "ART1.ANS", "x");
  const std::vector<std::string> cases[] = {{}, {"  "}, {"", " "}, {"ART?.ANS"}, {"art", "/w?"}};
  for (const auto& arguments : cases) {
    auto [status, transcript] = runKestralo(folder.path(), arguments);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(transcript, help);
  }
  EXPECT_TRUE(outputsIn(folder.path()).empty());
}

// Which files a command line converts, and with which switches.
TEST(Program, OptionAndPatternCases) {
  // With a move that stops at the right edge, so that the width tells, and sequences that
  // only /P keeps.
  const std::string art =
      sampleArt(3000, 1) + "\r\n\x1b[300CX\r\n\x1b[?7h" + sampleArt(300, 7) + "\x1b[=3h\r\n";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"ART.ANS", art},
      {"b.ans", sampleArt(700, 2)},
      {"two.dots.ans", sampleArt(600, 3)},
      {"NOTE.TXT", sampleArt(500, 4)},
      {"README", sampleArt(400, 5)},
      {".hidden.ans", "x"},
  };
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> inputs;  // in the order converted
    EngineOptions options;
    int width = 0;
  };
  const std::vector<std::string> allAns = {"ART.ANS", "b.ans", "two.dots.ans"};
  const Case cases[] = {
      {{"*"}, allAns, {}},
      {{"*.*"}, {"ART.ANS", "NOTE.TXT", "README", "b.ans", "two.dots.ans"}, {}},
      {{"art"}, {"ART.ANS"}, {}},
      {{"README."}, {"README"}, {}},
      {{"B.*"}, {"b.ans"}, {}},
      {{"*.T*"}, {"NOTE.TXT"}, {}},
      {{"SUB\\*"}, {"Sub/inner.ans"}, {}},
      // Only the first 79 characters are searched: the "X" is cut off.
      {{std::string(75, '*') + ".ANSX"}, allAns, {}},
      {{"art/l/s"}, {"ART.ANS"}, {true, true, false}},
      {{"/LINEAR", "art"}, {"ART.ANS"}, {true, false, false}},
      {{"  art  ", "/s"}, {"ART.ANS"}, {false, true, false}},
      {{"ART/P", "/X"}, {"ART.ANS"}, {false, false, true}},
      {{"/W40", "art"}, {"ART.ANS"}, {}, 40},
      {{"art", "/W7.5"}, {"ART.ANS"}, {}, 8},
      {{"art", "/W80.5"}, {"ART.ANS"}, {}, 80},
      {{"art", "/W2.56D2"}, {"ART.ANS"}, {}, 256},
      {{"art", "/W1E2/L"}, {"ART.ANS"}, {true, false, false}, 100},
      {{"art", "/W7"}, {"ART.ANS"}, {}, 80},
      {{"art", "/W99999"}, {"ART.ANS"}, {}, 80},  // beyond 16 bits
  };
  for (const Case& c : cases) {
    std::string label = ::testing::PrintToString(c.arguments);
    TempDir folder;
    for (const auto& [name, bytes] : files) writeFile(folder / name, bytes);
    fs::create_directory(folder / "dir.ans");
    fs::create_directory(folder / "Sub");
    writeFile(folder / "Sub" / "inner.ans", sampleArt(300, 6));

    auto [status, transcript] = runKestralo(folder.path(), c.arguments);
    EXPECT_EQ(status, 0) << label;
    std::string expectedTranscript;
    std::set<std::string> expectedOutputs;
    std::size_t oldBytes = 0, newBytes = 0;
    RunOutputs outputs(c.options, c.width);
    for (const std::string& input : c.inputs) {
      std::string name = fs::path(input).filename().string();
      std::string outputName = name.substr(0, name.rfind('.')) + ".NEW";
      std::string bytes = readFile(folder / input);
      std::string expected = outputs.next(bytes);
      // Each switch makes a difference (/S only together with /L).
      if (c.options.linear || c.options.preserveUnknown || (c.width != 0 && c.width != 80)) {
        EXPECT_NE(expected, converted(bytes)) << label;
      }
      EXPECT_EQ(readFile(folder / outputName), expected) << label << " " << outputName;
      expectedTranscript += reportLine(name, outputName, bytes, expected);
      expectedOutputs.insert(outputName);
      oldBytes += bytes.size();
      newBytes += expected.size();
    }
    if (c.inputs.size() > 1) {
      expectedTranscript += totalLine(static_cast<int>(c.inputs.size()), 0, 0, oldBytes, newBytes);
    }
    EXPECT_EQ(transcript, expectedTranscript) << label;
    EXPECT_EQ(outputsIn(folder.path()), expectedOutputs) << label;
    EXPECT_TRUE(temporariesIn(folder.path()).empty()) << label;
  }
}

TEST(Program, InvalidPatternEndsTheRunWithStatusOne) {
  const std::vector<std::string> cases[] = {
      {"NOPE"},
      {"NOWHERE\\*"},
      {"art", "/W", "80"},  // "/W" is a word of its own: the pattern becomes "ART  80.ANS"
      {"*.ANS", "*.TXT"},   // one pattern with a blank in it
      {"FIFO"},             // a FIFO is no normal file
  };
  TempDir folder;
  writeFile(folder / "ART.ANS", "x");
  writeFile(folder / "A.TXT", "x");
  ASSERT_EQ(::mkfifo((folder / "FIFO.ANS").c_str(), 0644), 0);
  for (const auto& arguments : cases) {
    auto [status, transcript] = runKestralo(folder.path(), arguments);
    EXPECT_EQ(status, 1) << ::testing::PrintToString(arguments);
    EXPECT_EQ(transcript, kInvalidPattern);
  }
  EXPECT_TRUE(outputsIn(folder.path()).empty());
}

// "A.ANS" and "A.TXT" both map to "A.NEW"; names with several dots lose only their last
// extension. An output this run wrote is never replaced by a later input of the run.
TEST(Program, TwoInputsForOneOutput) {
  TempDir folder;
  const std::string first = sampleArt(900, 1), second = sampleArt(800, 2);
  const std::string plain = sampleArt(700, 3), dotted = sampleArt(600, 4);
  writeFile(folder / "A.ANS", first);
  writeFile(folder / "A.TXT", second);
  writeFile(folder / "cx.ans", plain);
  writeFile(folder / "cx.24bit.ans", dotted);

  auto [status, transcript] = runKestralo(folder.path(), {"*.*"});
  EXPECT_EQ(status, 0);
  RunOutputs outputs;
  const std::string firstNew = outputs.next(first);
  const std::string dottedNew = outputs.next(dotted), plainNew = outputs.next(plain);
  EXPECT_EQ(transcript, reportLine("A.ANS", "A.NEW", first, firstNew) +
                            existsLine("A.TXT", "A.NEW") +
                            reportLine("cx.24bit.ans", "cx.24bit.NEW", dotted, dottedNew) +
                            reportLine("cx.ans", "cx.NEW", plain, plainNew) +
                            totalLine(3, 1, 0, 900 + 600 + 700,
                                      firstNew.size() + dottedNew.size() + plainNew.size()));
  EXPECT_EQ(readFile(folder / "A.NEW"), firstNew);
  EXPECT_EQ(readFile(folder / "cx.24bit.NEW"), dottedNew);
  EXPECT_EQ(readFile(folder / "cx.NEW"), plainNew);

  // With /O the outputs of the first run are replaced, but A.TXT does not replace the A.NEW
  // that A.ANS has just written. A.NEW, found this time too, is its own output and stays an
  // input only: it is neither read into itself nor deleted.
  std::tie(status, transcript) = runKestralo(folder.path(), {"A.*", "/O"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(transcript, reportLine("A.ANS", "A.NEW", first, firstNew) +
                            existsLine("A.NEW", "A.NEW") + existsLine("A.TXT", "A.NEW") +
                            totalLine(1, 2, 0, 900, firstNew.size()));
  EXPECT_EQ(readFile(folder / "A.NEW"), firstNew);
  EXPECT_EQ(readFile(folder / "A.ANS"), first);
  EXPECT_EQ(readFile(folder / "A.TXT"), second);
}

// A pack of more than a thousand files is converted whole, in name order.
TEST(Program, EveryMatchingFileIsConverted) {
  TempDir folder;
  constexpr int kFiles = 1225;
  std::string expected;
  std::size_t oldBytes = 0, newBytes = 0;
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d", i);
    const std::string art = "\x1b[1;31m" + std::string(name);
    writeFile(folder / (std::string(name) + ".ANS"), art);
    expected +=
        reportLine(std::string(name) + ".ANS", std::string(name) + ".NEW", art, converted(art));
    oldBytes += art.size();
    newBytes += converted(art).size();
  }
  expected += totalLine(kFiles, 0, 0, oldBytes, newBytes);
  auto [status, transcript] = runKestralo(folder.path(), {"*"});
  EXPECT_EQ(status, 0);
  // Compared whole, but reported from the first line that differs.
  std::size_t same = 0;
  while (same < std::min(transcript.size(), expected.size()) && transcript[same] == expected[same])
    ++same;
  same = expected.rfind('\n', same) + 1;
  EXPECT_TRUE(transcript == expected)
      << "from byte " << same << ": " << transcript.substr(same, 160);
  EXPECT_EQ(outputsIn(folder.path()).size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(readFile(folder / "F1224.NEW"), converted("\x1b[1;31mF1224"));
}

// An empty input, one of exactly one chunk (then an empty chunk ends it) and one of a chunk
// and a part. Each ends in a colour and a position that only the end-of-input codes bring.
TEST(Program, EmptyAndChunkSizedInputs) {
  const std::string ending = "\x1b[1;32m\x1b[3;9H";
  for (std::size_t size : {std::size_t{0}, kChunkSize, std::size_t{1000}, 3 * kChunkSize}) {
    std::string input = size == 0 ? "" : sampleArt(size - ending.size(), 3) + ending;
    TempDir folder;
    writeFile(folder / "ART.ANS", input);
    auto [status, transcript] = runKestralo(folder.path(), {"ART"});
    EXPECT_EQ(status, 0) << size;
    std::string expected = converted(input);
    EXPECT_EQ(readFile(folder / "ART.NEW"), expected) << size;
    EXPECT_EQ(transcript, reportLine("ART.ANS", "ART.NEW", input, expected));
  }
}

TEST(Program, OpenFailuresEndTheRunWithStatusOne) {
  const std::string a = sampleArt(600, 1), c = sampleArt(600, 3);
  {
    // An input that cannot be read. Root reads anything, so the program runs as "nobody".
    TempDir folder;
    fs::permissions(folder.path(), fs::perms::all);
    writeFile(folder / "A.ANS", a);
    writeFile(folder / "B.ANS", "b");
    writeFile(folder / "C.ANS", c);
    fs::permissions(folder / "B.ANS", fs::perms::none);
    auto [status, transcript] = runKestralo(folder.path(), {"*"}, {.withoutRoot = true});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(transcript, reportLine("A.ANS", "A.NEW", a, converted(a)) +
                              "B.ANS         Error opening file.\r\n");
    EXPECT_EQ(outputsIn(folder.path()), std::set<std::string>{"A.NEW"});
    EXPECT_TRUE(temporariesIn(folder.path()).empty());
  }
  {
    // An output that cannot be created: a folder of its name is not replaced by /O.
    TempDir folder;
    writeFile(folder / "A.ANS", a);
    writeFile(folder / "B.ANS", "b");
    writeFile(folder / "C.ANS", c);
    fs::create_directory(folder / "B.NEW");
    auto [status, transcript] = runKestralo(folder.path(), {"*", "/O"});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(transcript, reportLine("A.ANS", "A.NEW", a, converted(a)) +
                              "B.ANS         Error opening output file: B.NEW\r\n");
    EXPECT_TRUE(fs::is_directory(folder / "B.NEW"));
    EXPECT_FALSE(fs::exists(folder / "C.NEW"));
    EXPECT_TRUE(temporariesIn(folder.path()).empty());
  }
  {
    // A folder that takes no new file.
    TempDir folder;
    writeFile(folder / "A.ANS", a);
    const fs::perms noWrite = fs::perms::all & ~(fs::perms::owner_write | fs::perms::group_write |
                                                 fs::perms::others_write);
    fs::permissions(folder.path(), noWrite);
    auto [status, transcript] = runKestralo(folder.path(), {"*"}, {.withoutRoot = true});
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(transcript, "A.ANS         Error opening output file: A.NEW\r\n");
    EXPECT_TRUE(outputsIn(folder.path()).empty());
    EXPECT_TRUE(temporariesIn(folder.path()).empty());
  }
}

// An output name that is a symbolic link is an existing output; /O replaces the link itself,
// never the file it points to.
TEST(Program, AnOutputLinkIsNeverFollowed) {
  TempDir folder;
  const std::string a = sampleArt(500, 1);
  writeFile(folder / "A.ANS", a);
  writeFile(folder / "target", "keep");
  fs::create_symlink("target", folder / "A.NEW");

  auto [status, transcript] = runKestralo(folder.path(), {"A"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(transcript, "A.ANS         Output file exists: A.NEW\r\n");

  std::tie(status, transcript) = runKestralo(folder.path(), {"A", "/O"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(transcript, reportLine("A.ANS", "A.NEW", a, converted(a)));
  EXPECT_FALSE(fs::is_symlink(folder / "A.NEW"));
  EXPECT_EQ(readFile(folder / "A.NEW"), converted(a));
  EXPECT_EQ(readFile(folder / "target"), "keep");
}

// A full disk, as a file-size limit: the message, no report, the output's name left as it was
// (with /O the older output stays), no temporary file, and no further file touched.
TEST(Program, AWriteFailureEndsTheRunWithStatusOne) {
  const std::string a = sampleArt(300'000, 1);
  ASSERT_GT(converted(a).size(), 100'000u);
  for (bool overwrite : {false, true}) {
    TempDir folder;
    writeFile(folder / "A.ANS", a);
    writeFile(folder / "B.ANS", "b");
    if (overwrite) writeFile(folder / "A.NEW", "older output");
    std::vector<std::string> arguments = {"*"};
    if (overwrite) arguments.push_back("/O");
    auto [status, transcript] = runKestralo(folder.path(), arguments, {.fileSizeLimit = 8192});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(transcript, "A.ANS         Error writing output file: A.NEW\r\n");
    if (overwrite) {
      EXPECT_EQ(readFile(folder / "A.NEW"), "older output");
    } else {
      EXPECT_TRUE(outputsIn(folder.path()).empty());
    }
    EXPECT_FALSE(fs::exists(folder / "B.NEW"));
    EXPECT_TRUE(temporariesIn(folder.path()).empty());
    EXPECT_EQ(readFile(folder / "A.ANS"), a);
  }
}

// A finished output has the mode of any new file: 0666 less the umask.
TEST(Program, AnOutputHasTheModeOfANewFile) {
  for (auto [mask, mode] : {std::pair<mode_t, mode_t>{022, 0644}, {027, 0640}}) {
    TempDir folder;
    writeFile(folder / "A.ANS", "a");
    const mode_t saved = ::umask(mask);
    const int status = runKestralo(folder.path(), {"A"}).first;
    ::umask(saved);
    EXPECT_EQ(status, 0);
    struct stat info;
    ASSERT_EQ(::stat((folder / "A.NEW").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mask;
  }
}

// An input large enough that its conversion, watched every kQuickLook, can be caught at
// moments spread over it.
constexpr std::chrono::microseconds kQuickLook{100};
std::string largeArt() {
  const std::string part = sampleArt(std::size_t{1} << 20, 9);
  std::string art;
  for (int i = 0; i < 16; ++i) art += part;
  return art;
}

// The size of the temporary file that the one run in a folder is writing, or -1.
std::int64_t temporarySize(const fs::path& folder) {
  const std::vector<std::string> names = temporariesIn(folder);
  std::error_code error;
  const auto size = names.empty() ? 0 : fs::file_size(folder / names.front(), error);
  return names.empty() || error ? -1 : static_cast<std::int64_t>(size);
}

// A kill that no handler sees, at moments spread over a large conversion up to the step that
// gives the output its name: the output's name holds nothing (with /O the older output) or the
// whole new output, never a part of it.
TEST(Program, AKillNeverLeavesAPartialOutput) {
  const std::string input = largeArt();
  const std::string whole = converted(input);
  const std::string none = "(no file)", older = "older output";
  for (bool overwrite : {false, true}) {
    for (double share : {0.0, 0.35, 0.7, 1.0}) {
      SCOPED_TRACE((overwrite ? "/O, killed at " : "killed at ") + std::to_string(share));
      TempDir folder;
      writeFile(folder / "BIG.ANS", input);
      if (overwrite) writeFile(folder / "BIG.NEW", older);
      std::vector<std::string> arguments = {"BIG"};
      if (overwrite) arguments.push_back("/O");
      testing::Process process(folder.path(), arguments);
      ASSERT_TRUE(process.started());

      // The kill comes once the temporary file holds that share of the output, or once the
      // file is gone again: the output has its name or is about to get it.
      const auto target = static_cast<std::int64_t>(share * static_cast<double>(whole.size()));
      bool seen = false;
      EXPECT_TRUE(testing::waitUntil(
          [&] {
            const std::int64_t size = temporarySize(folder.path());
            if (size >= target) return true;
            seen = seen || size >= 0;
            return seen && size < 0;
          },
          60, kQuickLook));
      process.signal(SIGKILL);
      const int status = process.finish();
      EXPECT_TRUE(status == 128 + SIGKILL || status == 0) << status;

      const std::string left = fs::exists(folder / "BIG.NEW") ? readFile(folder / "BIG.NEW") : none;
      EXPECT_TRUE(left == whole || (status != 0 && left == (overwrite ? older : none)))
          << left.size() << " bytes under the output's name, " << whole.size() << " in whole";
    }
  }
}

// A file that takes the output's name while the input is converted (here while the program is
// stopped) is kept without /O, the input skipped as for an existing output; /O replaces it.
TEST(Program, ANameTakenDuringTheConversion) {
  const std::string input = largeArt();
  for (bool overwrite : {false, true}) {
    TempDir folder;
    writeFile(folder / "BIG.ANS", input);
    std::vector<std::string> arguments = {"BIG"};
    if (overwrite) arguments.push_back("/O");
    testing::Process process(folder.path(), arguments);
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(
        testing::waitUntil([&] { return !temporariesIn(folder.path()).empty(); }, 60, kQuickLook));
    process.signal(SIGSTOP);
    ASSERT_FALSE(temporariesIn(folder.path()).empty()) << "the conversion was over too soon";
    writeFile(folder / "BIG.NEW", "theirs");
    process.signal(SIGCONT);
    EXPECT_EQ(process.finish(), 0);
    if (overwrite) {
      EXPECT_TRUE(process.transcript().starts_with("BIG.ANS       New file: BIG.NEW"))
          << process.transcript();
      EXPECT_EQ(readFile(folder / "BIG.NEW"), converted(input));
    } else {
      EXPECT_EQ(process.transcript(), "BIG.ANS       Output file exists: BIG.NEW\r\n");
      EXPECT_EQ(readFile(folder / "BIG.NEW"), "theirs");
    }
    EXPECT_TRUE(temporariesIn(folder.path()).empty());
  }
}

// Piped, the transcript holds the lines as they stand on a screen at the end: no colours, no
// cursor movement, no progress.
TEST(Program, PipedTranscript) {
  TempDir folder;
  const std::string a = sampleArt(2000, 1), bad = sampleArt(700, 3);
  writeFile(folder / "A.ANS", a);
  writeFile(folder / "A.TXT", "other");
  writeFile(folder / "E.ANS", "");
  writeFile(folder / "X.NEW", "keep");
  writeFile(folder / "bad\x1b[31m.ans", bad);

  auto [status, transcript] = runKestralo(folder.path(), {"*.*"});
  EXPECT_EQ(status, 0);
  RunOutputs outputs;
  const std::string aNew = outputs.next(a), badNew = outputs.next(bad);
  EXPECT_EQ(transcript,
            reportLine("A.ANS", "A.NEW", a, aNew) + "A.TXT         Output file exists: A.NEW\r\n" +
                "E.ANS         New file: E.NEW          Old 0       New 0       Saved 0 \r\n" +
                "X.NEW         Output file exists: X.NEW\r\n" +
                // Control bytes of a name are shown as "?".
                reportLine("bad?[31m.ans", "bad?[31m.NEW", bad, badNew) +
                totalLine(3, 2, 0, 2700, aNew.size() + badNew.size()));
  EXPECT_EQ(readFile(folder / "X.NEW"), "keep");
  EXPECT_EQ(readFile(folder / "bad\x1b[31m.NEW"), badNew);
}

// Names longer than the columns allow move every column of the run right, the same for each
// line, so that each file still has one line; a run of short names keeps the columns.
TEST(Program, LongNamesKeepOneLinePerFile) {
  TempDir folder;
  const std::string art = sampleArt(2000, 1), longer = sampleArt(1500, 2);
  writeFile(folder / "ART.ANS", art);
  writeFile(folder / "cx-jailbreak.24bit.ans", longer);
  writeFile(folder / "cx-jailbreak.NEW", "keep");

  auto [status, transcript] = runKestralo(folder.path(), {"ART"});
  EXPECT_EQ(status, 0);
  const std::string artNew = converted(art);
  EXPECT_EQ(transcript, padded("ART.ANS", 14) + padded("New file: ART.NEW", 25) +
                            padded("Old 2000", 12) +
                            padded("New " + std::to_string(artNew.size()), 12) + "Saved " +
                            std::to_string(2000 - artNew.size()) + " \r\n");

  std::tie(status, transcript) = runKestralo(folder.path(), {"*.*", "/O"});
  EXPECT_EQ(status, 0);
  RunOutputs outputs;
  const std::string artAgain = outputs.next(art), longerNew = outputs.next(longer);
  // "cx-jailbreak.24bit.ans" is 9 columns longer than a name may be, its output's name 8:
  // the messages move to column 24, the sizes to 57, 69 and 81.
  EXPECT_EQ(transcript,
            padded("ART.ANS", 23) + padded("New file: ART.NEW", 33) + padded("Old 2000", 12) +
                padded("New " + std::to_string(artAgain.size()), 12) + "Saved " +
                std::to_string(2000 - artAgain.size()) + " \r\n" + padded("ART.NEW", 23) +
                "Output file exists: ART.NEW\r\n" +
                "cx-jailbreak.24bit.ans New file: cx-jailbreak.24bit.NEW " +
                padded("Old 1500", 12) + padded("New " + std::to_string(longerNew.size()), 12) +
                "Saved " + std::to_string(1500 - longerNew.size()) + " \r\n" +
                padded("cx-jailbreak.NEW", 23) + "Output file exists: cx-jailbreak.NEW\r\n" +
                totalLine(2, 2, 0, 3500, artAgain.size() + longerNew.size()));
  EXPECT_EQ(readFile(folder / "cx-jailbreak.24bit.NEW"), longerNew);
}

// A signal while a file is converted acts like Ctrl-C: " Aborted.", the output's name left as
// it was (with /O the older output stays), no temporary file, later files untouched, and the
// status 128 plus the signal's number. A second signal while the first is dealt with ends the
// program at once, and takes the temporary file with it: both are sent while the program is
// stopped, so that they arrive together. The input is a sparse file of over 4 GiB that takes
// minutes to convert with /L /S.
TEST(Program, ASignalAbortsLikeCtrlC) {
  struct Case {
    std::vector<int> signals;
    bool overwrite;
  };
  const Case cases[] = {
      {{SIGINT}, false}, {{SIGTERM}, true}, {{SIGHUP}, false}, {{SIGINT, SIGTERM}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.signals));
    TempDir folder;
    const std::uintmax_t size = (std::uintmax_t{6} << 30) + 12345;
    writeFile(folder / "BIG.ANS", "");
    fs::resize_file(folder / "BIG.ANS", size);
    writeFile(folder / "C.ANS", "c");
    if (c.overwrite) writeFile(folder / "BIG.NEW", "older output");
    std::vector<std::string> arguments = {"*", "/L", "/S"};
    if (c.overwrite) arguments.push_back("/O");

    testing::Process process(folder.path(), arguments);
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(testing::waitUntil([&] { return !temporariesIn(folder.path()).empty(); }, 60));
    const bool twice = c.signals.size() > 1;
    if (twice) process.signal(SIGSTOP);
    for (int signalNumber : c.signals) process.signal(signalNumber);
    if (twice) process.signal(SIGCONT);
    const int status = process.finish();
    if (twice) {
      // Which of the two counts as the first is the system's choice.
      EXPECT_TRUE(status == 128 + c.signals[0] || status == 128 + c.signals[1]) << status;
    } else {
      EXPECT_EQ(status, 128 + c.signals[0]);
      EXPECT_EQ(process.transcript(),
                "BIG.ANS" + std::string(6, ' ') + " Aborted." + std::string(37, ' ') + "\r\n");
    }
    if (c.overwrite) {
      EXPECT_EQ(readFile(folder / "BIG.NEW"), "older output");
    } else {
      EXPECT_TRUE(outputsIn(folder.path()).empty());
    }
    EXPECT_FALSE(fs::exists(folder / "C.NEW"));
    EXPECT_TRUE(temporariesIn(folder.path()).empty());
    EXPECT_EQ(fs::file_size(folder / "BIG.ANS"), size);
  }
}

}  // namespace
}  // namespace kestralo
