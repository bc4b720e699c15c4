#include "frontend/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kestralo {
namespace {

TEST(CommandText, JoinsArgumentsTrimsLeadingBlanksAndUpperCasesOnlyAtoZ) {
  EXPECT_EQ(formCommandText({}), "");
  EXPECT_EQ(formCommandText({"art", "/l/s", "/w132"}), "ART /L/S /W132");
  EXPECT_EQ(formCommandText({"  art", "", "x  "}), "ART  X  ");  // trailing blanks stay
  EXPECT_EQ(formCommandText({"\xc3\xa4rt_{z}"}), "\xc3\xa4RT_{Z}");
  // The command tail ends at a CR or NUL byte.
  EXPECT_EQ(formCommandText({"art\r/l", "/o"}), "ART");
  EXPECT_EQ(formCommandText({std::string("art\0/l", 6)}), "ART");
}

TEST(CommandText, HelpForBlankTextOrAnyQuestionMark) {
  struct Case {
    std::vector<std::string> arguments;
    bool help;
  };
  const Case cases[] = {
      {{}, true},      {{" "}, true},          {{"", ""}, true}, {{"ART?.ANS"}, true},
      {{"?"}, true},   {{"ART", "/W?"}, true}, {{"ART"}, false}, {{"/L"}, false},
      {{"\r?"}, true},  // the text ends at the CR, so it is empty
  };
  for (const Case& c : cases) {
    std::string text = formCommandText(c.arguments);
    EXPECT_EQ(wantsHelp(text), c.help) << "command text \"" << text << "\"";
  }
}

TEST(HelpScreen, HasItsTwentyTwoLines) {
  ASSERT_EQ(kHelpLines.size(), 22u);
  EXPECT_EQ(kHelpLines[0], "ANSI file optimizer version 0.90 alpha");
  EXPECT_EQ(kHelpLines[3], "KESTRALO <filespec> [/L [/S]] [/Wxx] [/P] [/O] [/Z] [/B]");
  EXPECT_EQ(kHelpLines[9],
            "              May have weird results on animated ANSIs.  Use at your own risk!");
  EXPECT_EQ(kHelpLines[21],
            "             to use up space on your hard disk.  Use at your own risk!");
  int empty = 0;
  for (std::string_view line : kHelpLines) empty += line.empty();
  EXPECT_EQ(empty, 3);
  // Every switch has its line, in the help screen or in the lines that --help adds.
  for (std::string_view word : {"/L", "/S", "/Wxx", "/P", "/O", "/Z", "/B"}) {
    auto describes = [&](std::string_view line) {
      return line.starts_with("  " + std::string(word) + "..");
    };
    EXPECT_TRUE(std::any_of(kHelpLines.begin(), kHelpLines.end(), describes) ||
                std::any_of(kShellHelpLines.begin(), kShellHelpLines.end(), describes))
        << word;
  }
  // And every option of the POSIX form, in both its spellings.
  for (std::string_view option :
       {"-d DIR, --dest=DIR", "-i, --in-place", "-p, --preserve", "-n, --dry-run", "-q, --quiet",
        "-r, --recursive", "-j N, --jobs=N", "--input=terminal|dos"}) {
    EXPECT_TRUE(std::any_of(
        kShellHelpLines.begin(), kShellHelpLines.end(),
        [&](std::string_view line) { return line.starts_with("  " + std::string(option) + " "); }))
        << option;
  }
  for (std::string_view line : kShellHelpLines) EXPECT_LE(line.size(), 79u) << line;
}

struct ParseCase {
  std::vector<std::string> arguments;
  std::string optionWords;
  std::string switches;  // the flags that are on: L, S, P, O, Z, B
  int width;
  std::string fileSpec;
};

std::string switchesOf(const Options& options) {
  std::string on;
  if (options.linear) on += 'L';
  if (options.compressSpaces) on += 'S';
  if (options.preserveUnknown) on += 'P';
  if (options.overwrite) on += 'O';
  if (options.finalScreen) on += 'Z';
  if (options.binaryFiles) on += 'B';
  return on;
}

TEST(ParseCommandLine, ExtractsOptionWordsSwitchesWidthAndPattern) {
  const ParseCase cases[] = {
      {{"art", "/l/s", "/w132"}, "/L /S /W132 ", "LS", 132, "ART.ANS"},
      {{"ART/L"}, "/L ", "L", 0, "ART.ANS"},
      {{"/L"}, "/L ", "L", 0, ".ANS"},
      {{"*"}, "", "", 0, "*.ANS"},
      {{"*.*"}, "", "", 0, "*.*"},
      {{"ART."}, "", "", 0, "ART."},
      {{"/P", "x.txt", "/O"}, "/P /O ", "PO", 0, "X.TXT"},
      {{"/z", "art"}, "/Z ", "Z", 0, "ART.ANS"},
      {{"ART/S/Z/L"}, "/S /Z /L ", "LSZ", 0, "ART.ANS"},
      {{"art", "/ZAP", "/w100"}, "/ZAP /W100 ", "Z", 100, "ART.ANS"},
      {{"*.*", "/b"}, "/B ", "B", 0, "*.*"},
      // A word counts by its first letter; unknown words and repeats change nothing.
      {{"/LINEAR/OVERWRITE", "/X", "/L", "art"}, "/LINEAR /OVERWRITE /X /L ", "LO", 0, "ART.ANS"},
      {{"/", "art"}, "/ ", "", 0, "ART.ANS"},
      // A blank after /W ends the word: the number stays in the pattern.
      {{"ART", "/W", "80"}, "/W ", "", 0, "ART  80.ANS"},
      // Of several /W words the first counts.
      {{"/W80/W40", "a"}, "/W80 /W40 ", "", 80, "A.ANS"},
      {{"/WIDE", "a"}, "/WIDE ", "", 0, "A.ANS"},
      // Blanks inside the pattern stay; those around it go.
      {{"  my", "art  ", "/s  "}, "/S ", "S", 0, "MY ART.ANS"},
      // Only the name part can hold an extension, not a folder part.
      {{"..\\pack\\*"}, "", "", 0, "..\\PACK\\*.ANS"},
      {{"pics.old\\art"}, "", "", 0, "PICS.OLD\\ART.ANS"},
      {{"..\\pack\\*.*"}, "", "", 0, "..\\PACK\\*.*"},
      {{"\\art."}, "", "", 0, "\\ART."},
  };
  for (const ParseCase& c : cases) {
    CommandLine parsed = parseCommandLine(formCommandText(c.arguments));
    std::string label = formCommandText(c.arguments);
    EXPECT_EQ(parsed.optionWords, c.optionWords) << label;
    EXPECT_EQ(switchesOf(parsed.options), c.switches) << label;
    EXPECT_EQ(parsed.options.width, c.width) << label;
    EXPECT_EQ(parsed.fileSpec, c.fileSpec) << label;
  }
}

// /Tname names the display target, in any case, and implies /Z; a name that is none is kept
// for the message.
TEST(ParseCommandLine, DisplayTargets) {
  struct Case {
    std::vector<std::string> arguments;
    const DisplayTarget* target;
    const char* unknown;  // nullptr when the name is known or no /T is given
    bool finalScreen;
  };
  const Case cases[] = {
      {{"art", "/tutf8"}, &kUtf8Target, nullptr, true},
      {{"ART/TUTF8-16/L"}, &kUtf8SixteenTarget, nullptr, true},
      {{"/TSyncTerm", "art"}, &kSyncTermTarget, nullptr, true},
      {{"/tdos", "art"}, &kDosTarget, nullptr, true},
      {{"/TVT100", "art"}, &kDosTarget, "VT100", false},
      {{"/T", "art"}, &kDosTarget, "", false},
      {{"art"}, &kDosTarget, nullptr, false},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = parseCommandLine(formCommandText(c.arguments));
    const std::string label = formCommandText(c.arguments);
    EXPECT_EQ(parsed.options.target, c.target) << label;
    EXPECT_EQ(parsed.options.finalScreen, c.finalScreen) << label;
    EXPECT_EQ(parsed.unknownTarget.has_value(), c.unknown != nullptr) << label;
    if (c.unknown != nullptr && parsed.unknownTarget) {
      EXPECT_EQ(*parsed.unknownTarget, c.unknown) << label;
    }
    EXPECT_EQ(parsed.fileSpec, "ART.ANS") << label;
  }
}

TEST(ParseCommandLine, WidthNumbers) {
  struct Case {
    const char* word;
    int width;
  };
  const Case cases[] = {
      {"/W8", 8},           {"/W256", 256},     {"/W7", 7},
      {"/W257", 257},       {"/W0", 0},         {"/W-80", -80},
      {"/W99999", 0},       {"/W80.5", 80},     {"/W7.5", 8},
      {"/W132", 132},       {"/W", 0},          {"/W1E2", 100},
      {"/W1D2", 100},       {"/W12E-1", 1},     {"/W2.5E1", 25},
      {"/W+40", 40},        {"/W32767", 32767}, {"/W32768", 0},
      {"/W-32768", -32768}, {"/W32767.5", 0},   {"/W80X", 80},
      {"/W8.5.5", 8},       {"/W1E", 1},        {"/W.5", 0},
      {"/W1.5", 2},         {"/W8.500001", 9},  {"/W0080", 80},
      {"/W1E999999999", 0}, {"/W5E-999999", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseCommandLine(formCommandText({c.word, "a"})).options.width, c.width) << c.word;
  }
}

TEST(ReadWidthNumber, RoundsHalvesToEvenAndRejectsWhatExceedsSixteenBits) {
  EXPECT_EQ(readWidthNumber(" 12 "), 12);
  EXPECT_EQ(readWidthNumber("0.5"), 0);
  EXPECT_EQ(readWidthNumber("2.5"), 2);
  EXPECT_EQ(readWidthNumber("3.5"), 4);
  EXPECT_EQ(readWidthNumber("-2.5"), -2);
  EXPECT_EQ(readWidthNumber("-32768.5"), -32768);
  EXPECT_EQ(readWidthNumber("-32769"), std::nullopt);
  EXPECT_EQ(readWidthNumber("1000000"), std::nullopt);
  EXPECT_EQ(readWidthNumber("0.000000000000000000000000000000000000001E39"), 1);
  EXPECT_EQ(readWidthNumber("ABC"), 0);
}

}  // namespace
}  // namespace kestralo
