// The judge of final-screen rewrites, proved on small hand-made outputs and on plain
// rewrites of random art; then /Z itself on random art: drawings made top-down are still
// pictures and must pass the judge, and the same drawings with something that makes them
// not still must come out as without /Z.
#include "final_screen_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "frontend/sauce.h"
#include "screen_renderer.h"
#include "streams.h"
#include "tests/escape_notation.h"

namespace kestralo::look {
namespace {

using testing::esc;
using testing::printable;

struct FaultCase {
  const char* output;  // "ESC" stands for byte 27
  const char* fault;   // a part of the message, or "" when the output is allowed
};

// Outputs 8 columns wide.
TEST(FinalScreenFault, AllowsOnlyWhatEveryReadingAgreesOn) {
  const FaultCase cases[] = {
      {"ESC[2JESC[HESC[0;1;31mabESC[3CcdESC[0m\r\nx", ""},
      {"ESC[0mabcdefghESC[1;5mi", ""},  // colours may come between the last column and the wrap
      {"ESC[0mESC[1;255;0;10tESC[0;0;0;0taESC[0m\r\n", ""},
      {"ESC[0;5mab\rESC[44;40m\nESC[C", ""},
      {"ESC[0mabcdefESC[1Ch", ""},
      {"aESC[2JESC[H", "sequence \"ESC[2J\""},
      {"ESC[0mESC[A", "sequence \"ESC[A\""},
      {"ESC[1;1H", "sequence \"ESC[1;1H\""},
      {"ESC[31mESC[m", "byte 5: colour sequence \"ESC[m\""},
      {"ESC[0;;1m", "colour sequence"},
      {"ESC[01m", "colour sequence"},
      {"ESC[38;5;1m", "colour sequence"},
      {"ESC[2;1;2;3t", "true-colour sequence"},
      {"ESC[0;256;0;0t", "true-colour sequence"},
      {"ESC[1;1;2t", "true-colour sequence"},
      {"abcdefgESC[2C", "goes past the last column"},
      {"aESC[0C", "move \"ESC[0C\""},
      {"ESC[0mab\rc", "byte 7: a CR not followed by a LF"},
      {"ESC[0mab\r", "a CR not followed by a LF"},
      {"ESC[0mab\n", "a LF in column 3"},
      {"ESC[0;44ma\r\n", "a LF on a background that is not black"},
      {"a\r\n", ""},  // in the terminal's own colours
      {"ESC[1ma\r\n", ""},
      {"ESC[44;1ma\r\n", "a LF on a background that is not black"},
      {"ESC[0mESC[0;0;0;0t\r\n", "a LF on a background that is not black"},
      {"ESC[0mabcdefgh\r\n", "byte 12: a CR or LF after a character in the last column"},
      {"ESC[0mabcdefghESC[C", "a move after a character in the last column"},
      {"ESC[0mabcdefghiESC[K\r\n", ""},  // the erase right after the first glyph wrapped into
      {"ESC[0;44mabcdefghESC[0miESC[K", ""},
      {"ESC[0mabcdefghijESC[K", "an erase not right after the first character"},
      {"ESC[0mabcESC[K", "an erase not right after the first character"},
      {"ESC[0mabcdefghESC[K", "an erase not right after the first character"},
      {"ESC[0mabcdefghiESC[1CESC[K", "an erase not right after the first character"},
      {"ESC[0mabcdefghESC[44miESC[K", "an erase on a background that is not black"},
      {"abcdefghiESC[K", "an erase on a background that is not black"},  // not known
      {"ESC[0mabcdefghiESC[0K", "erase \"ESC[0K\""},
      {"a\tb", "control byte 9"},
      {"a\bb", "control byte 8"},
      {"a\fb", "control byte 12"},
      {"ESC(B", "ESC without"},
      {"ESC[1", "a sequence cut off"},
  };
  for (const FaultCase& c : cases) {
    const std::string fault = finalScreenFault(esc(c.output), 8);
    if (*c.fault == '\0') {
      EXPECT_EQ(fault, "") << c.output;
    } else {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << c.output << " gives: " << fault;
    }
  }
}

TEST(FinalScreenAppearance, SameAndDifferentCells) {
  using S = Cell::State;
  const Cell untouched{};
  struct Pair {
    const char* what;
    Cell a, b;
    bool same;
  };
  const Pair pairs[] = {
      {"a space shows no foreground", untouched, {S::drawn, ' ', 14, 0}, true},
      {"NUL and 255 are blanks", {S::drawn, 0, 3, 2}, {S::drawn, 255, 5, 2}, true},
      {"an erased cell is a blank", untouched, {S::erased, ' ', 7, 0}, true},
      {"blink on a blank brightens it in iCE colours", untouched, {S::drawn, ' ', 16, 0}, false},
      {"a full block shows only its foreground",
       {S::drawn, 219, 4, 1},
       {S::drawn, ' ', 7, 4},
       true},
      {"a blinking full block shows its background",
       {S::drawn, 219, 20, 1},
       {S::drawn, 219, 20, 2},
       false},
      {"upper half = lower half, colours swapped",
       {S::drawn, 223, 1, 4},
       {S::drawn, 220, 4, 1},
       true},
      {"right half = left half, colours swapped",
       {S::drawn, 222, 2, 6},
       {S::drawn, 221, 6, 2},
       true},
      {"not when it blinks", {S::drawn, 223, 17, 4}, {S::drawn, 220, 20, 1}, false},
      {"a glyph in its background's colour is a blank",
       {S::drawn, 'X', 3, 3},
       {S::drawn, ' ', 0, 3},
       true},
      {"intensity makes it show", {S::drawn, 'X', 11, 3}, {S::drawn, ' ', 0, 3}, false},
      {"so does blink, in iCE colours", {S::drawn, 'X', 19, 3}, {S::drawn, ' ', 16, 3}, false},
      {"intensity matters on a glyph", {S::drawn, 'X', 4, 0}, {S::drawn, 'X', 12, 0}, false},
      {"an RGB background is not its palette colour",
       {S::drawn, ' ', 7, 4},
       {S::drawn, ' ', 7, 4, kNoRgb, 0xaa0000},
       false},
      {"nor an RGB foreground",
       {S::drawn, 'X', 4, 0},
       {S::drawn, 'X', 4, 0, 0xaa0000, kNoRgb},
       false},
      {"a full block in an RGB colour is a blank on it",
       {S::drawn, 219, 7, 0, 0x123456, kNoRgb},
       {S::drawn, ' ', 7, 5, kNoRgb, 0x123456},
       true},
      {"blink does not brighten an RGB background",
       {S::drawn, 'X', 20, 1, kNoRgb, 0x123456},
       {S::drawn, 'X', 20, 2, kNoRgb, 0x123456},
       true},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(appearanceOf(p.a) == appearanceOf(p.b), p.same) << p.what;
  }
}

struct DifferenceCase {
  const char* what;
  const char* input;
  const char* output;
  const char* difference;  // a part of the message, or "" when it looks the same
};

// Drawings 8 columns wide.
TEST(FinalScreenDifference, ReadsTheOutputByBothRules) {
  const DifferenceCase cases[] = {
      {"the same screen", "ESC[0;1;33;44mabESC[0m\r\n\r\nESC[5Cc\r\n",
       "ESC[0;1;33;44mabESC[0m\r\n\r\nESC[5Cc", ""},
      {"a half block with the colours swapped", "ESC[0;34;41m\xdf",
       "ESC[0;31;44m\xdc"
       "ESC[0;34;41m",
       ""},
      {"a drawing that does not set its colours is read from the defaults", "ab", "ab", ""},
      {"a line feed on blue fills the next row by VT rules", "ESC[0;44mab\r\nESC[0mc",
       "ESC[0;44mab\r\nESC[0mc", "by VT rules from colours unlike the defaults, row 2 col 2"},
      {"a wrap on blue fills the row it enters by VT rules", "ESC[0;44mabcdefghiESC[0m",
       "ESC[0;44mabcdefghiESC[0m", "by VT rules from colours unlike the defaults, row 2 col 2"},
      {"CR LF after the last column", "ESC[0mabcdefgh\r\nx", "ESC[0mabcdefgh\r\nx",
       "by VT rules from colours unlike the defaults, row 2 col 1"},
      {"an output that takes the default colours for granted", "ESC[0;31mab", "ESC[31mab",
       "by DOS rules from colours unlike the defaults, row 1 col 1"},
      {"a lost blink on a blank", "ESC[0;5m ", "ESC[0m ESC[5m", "row 1 col 1"},
      {"the colours at the end", "ESC[0;31mabESC[0;32m", "ESC[0;31mab",
       "the output ends in colours fg 4 bg 0 instead of fg 2 bg 0"},
      {"RGB colours", "ESC[0mESC[0;1;2;3taESC[1;4;5;6tb",
       "ESC[0mESC[0;1;2;3taESC[1;4;5;6tbESC[0;37;40mESC[0;1;2;3tESC[1;4;5;6t", ""},
      {"an RGB background that an SGR ended", "ESC[0;44mESC[0;1;2;3tab",
       "ESC[0mESC[0;1;2;3tESC[44mab", "row 1 col 1"},
      {"an RGB colour left from an earlier file", "ESC[0;31mab", "ESC[31;40mab",
       "by DOS rules from colours unlike the defaults, row 1 col 1"},
  };
  for (const DifferenceCase& c : cases) {
    const std::string difference = finalScreenDifference(esc(c.input), esc(c.output), 8);
    if (*c.difference == '\0') {
      EXPECT_EQ(difference, "") << c.what;
    } else {
      EXPECT_NE(difference.find(c.difference), std::string::npos)
          << c.what << " gives: " << difference;
    }
  }
}

std::string sauceRecord(unsigned char dataType, unsigned char fileType, int tinfo1,
                        std::uint32_t fileSize) {
  std::string record(kSauceRecordSize, '\0');
  record.replace(0, 7, "SAUCE00");
  for (int i = 0; i < 4; ++i) record[90 + i] = static_cast<char>(fileSize >> (8 * i));
  record[94] = static_cast<char>(dataType);
  record[95] = static_cast<char>(fileType);
  record[96] = static_cast<char>(tinfo1 & 255);
  record[97] = static_cast<char>(tinfo1 >> 8);
  return record;
}

TEST(FinalScreenFile, KeepsTheRecordWithTheOutputsSize) {
  const std::string input = esc("ESC[0;31mab\x1a") + sauceRecord(1, 1, 8, 9);
  const std::string drawing = esc("ESC[0;31mab");
  EXPECT_EQ(checkFinalScreenFile(input, drawing + "\x1a" + sauceRecord(1, 1, 8, 9), 8), "");
  EXPECT_NE(checkFinalScreenFile(input, drawing + "\x1a" + sauceRecord(1, 1, 8, 10), 8)
                .find("FileSize is 10 instead of 9"),
            std::string::npos);
  EXPECT_NE(checkFinalScreenFile(input, drawing + "\x1a" + sauceRecord(1, 1, 9, 9), 8)
                .find("metadata differs"),
            std::string::npos);
  EXPECT_NE(checkFinalScreenFile(input, drawing, 8).find("metadata has 0 bytes"),
            std::string::npos);
  EXPECT_NE(
      checkFinalScreenFile(input, esc("ESC[0;31mabESC[A") + "\x1a" + sauceRecord(1, 1, 8, 13), 8)
          .find("the output at byte 9: sequence \"ESC[A\""),
      std::string::npos);
}

constexpr int kWidths[] = {80, 8, 13, 132, 256};

// The judge takes what it should: the plain rewrite of any drawing's screen.
TEST(FinalScreenJudge, AcceptsThePlainRewriteOfRandomArt) {
  std::mt19937 random(1414);
  for (int i = 0; i < 1000; ++i) {
    const int width = kWidths[i % std::size(kWidths)];
    const std::string input = wellFormedArt(random, width, 30 + i % 70);
    const std::string output = plainRewrite(render(input, width));
    ASSERT_EQ(finalScreenFault(output, width), "") << "stream " << i << ": " << printable(input);
    ASSERT_EQ(finalScreenDifference(input, output, width, false, false), "") << "stream " << i;
  }
}

std::string convert(std::string_view input, int width, bool finalScreen, bool linear,
                    bool preserveUnknown = false) {
  Engine engine(EngineOptions{linear, linear, preserveUnknown, finalScreen});
  return convertFileBytes(engine, input, width);
}

// Inputs made to show where /Z could come out larger than the stream modes. Each output must
// pass the judge; it is smaller than the input and the output without switches, or, where
// the rewrite is not smaller than the input, the input as it is. Then the output without
// switches is smaller: it keeps the input's CR LF after a character in the last column, which
// DOS rules take after the wrap and VT rules before it.
TEST(FinalScreenRewrite, MadeInputsComeOutNoLargerThanTheyMustAndShowTheirScreen) {
  std::mt19937 random(19);
  auto rgb = [&](char plane) {
    return esc("ESC[") + plane + ";" + std::to_string(random() % 256) + ";" +
           std::to_string(random() % 256) + ";" + std::to_string(random() % 256) + "t";
  };
  std::vector<std::string> palette;  // 64 RGB colours
  for (int i = 0; i < 64; ++i) palette.push_back(rgb('0').substr(4));
  std::string fullBlueRows, fullRgbRows, randomCells;
  for (int row = 0; row < 3; ++row) fullBlueRows += esc("ESC[44m") + std::string(80, 'A') + "\r\n";
  for (int row = 0; row < 30; ++row) {
    for (int col = 0; col < 80; ++col) {
      fullRgbRows +=
          esc("ESC[1;") + palette[random() % 64] + esc("ESC[0;") + palette[random() % 64] + "\xdc";
    }
    fullRgbRows += esc("ESC[0m\r\n");
  }
  for (int row = 0; row < 30; ++row) {
    for (int col = 0; col < 80; ++col) {
      if (col > 0 && random() % 10 == 0) {
        randomCells += "\r\n";
        break;
      }
      randomCells += rgb('1');
      if (random() % 2 == 0) randomCells += rgb('0');
      randomCells += "\xdc\xdf\xdb A#"[random() % 6];
    }
  }
  struct Case {
    const char* what;
    std::string input;
    bool asItIs;
  };
  const Case cases[] = {
      {"full blue rows, each ended by CR LF", fullBlueRows, true},
      {"a full row on an RGB background, CR LF, and a cell on it",
       esc("ESC[0;10;20;30t") + std::string(80, 'A') + "\r\n" + esc("ESC[0;10;20;30tB"), true},
      {"full rows of RGB half blocks, each ended by ESC[0m CR LF", fullRgbRows, false},
      {"random cells in RGB colours", randomCells, false},
  };
  for (const Case& c : cases) {
    const std::string output = convert(c.input, 80, true, false);
    EXPECT_EQ(checkFinalScreenFile(c.input, output, 80), "") << c.what;
    const std::string plain = convert(c.input, 80, false, false);
    if (c.asItIs) {
      EXPECT_EQ(output, c.input) << c.what;
      EXPECT_LT(plain.size(), output.size()) << c.what;
    } else {
      EXPECT_LT(output.size(), c.input.size()) << c.what;
      EXPECT_LT(output.size(), plain.size()) << c.what;
    }
  }
}

// Long runs of full blocks in a few bright true colours, some rows ended early (an input the
// fuzzer made): the search keeps so many states that the room for them grows while a run of
// repeated cells is made, whose entries must then be read where they have moved to.
TEST(FinalScreenRewrite, ARunMadeAsTheSearchGrowsShowsTheScreen) {
  const std::string input =
      esc("ESC[0;1;40;30m\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xff\xdb\xdb\xdb"
          "\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"
          "\xdb\xdb;35mESC[1;252;84;252t\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"
          "ESC[0mESC[1;168;168;168t\xdb\xdb\xdb\xdb"
          "ESC[1mESC[1;252;252;252t   \xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"
          "\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"
          "ESC[0mESC[1;1\xdb\xdb\xdb"
          "ESC[1;252;84;252t\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"
          "ESC[0mESC[1;168;168;168t\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\r\nESC[252;252t"
          "   ESC[0mESC[1\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"
          "ESC[1;35mESC[1;252;84;168t\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"
          "ESC[1mESC[1;252;252;252t   \xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"
          "ESC[0m\xdb\xdb\xdb\xdb"
          "ESC[0mESC[1;168;168;168t\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"
          "ESC[1;252;84;252t\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"
          "ESC[252t   ESC[168;168t ESC[1;35mESC 2[;2[;2");
  const std::string output = convert(input, 80, true, false);
  EXPECT_EQ(checkFinalScreenFile(input, output, 80), "");
}

// Drawings made top-down are still pictures; half of them clear the screen first. With /Z
// each must pass the judge, begin with the clear where its input does, and come out the same
// with /L /S, which have no further effect on a still picture.
TEST(FinalScreenRewrite, RandomStillPicturesPassTheJudge) {
  struct Stream {
    std::string input, output;
    int width;
    bool clears;
  };
  std::mt19937 random(5150);
  std::vector<Stream> streams;
  bool rewritten = false;
  for (int i = 0; i < 600; ++i) {
    const int width = kWidths[i % std::size(kWidths)];
    const bool clears = i % 2 == 0;
    const std::string input = (clears ? esc("ESC[2JX") : std::string("X")) +
                              topDownArt(random, width, 20 + i % 60) + "\x1a" +
                              sauceRecord(1, 1, width, 0);
    streams.push_back({input, convert(input, width, true, false), width, clears});
    rewritten = rewritten || streams.back().output != convert(input, width, false, false);
  }
  // Until the engine rewrites still pictures, /Z gives exactly the outputs without it.
  if (!rewritten) GTEST_SKIP() << "/Z rewrote none of the still pictures";
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const Stream& s = streams[i];
    ASSERT_EQ(checkFinalScreenFile(s.input, s.output, s.width), "")
        << "stream " << i << " width " << s.width << "\ninput  " << printable(s.input)
        << "\noutput " << printable(s.output);
    // Never larger: where the rewrite is not smaller, the input comes out as it is.
    ASSERT_LE(s.output.size(), s.input.size()) << "stream " << i;
    if (s.clears && s.output.size() < s.input.size()) {
      ASSERT_EQ(s.output.substr(0, 7), esc("ESC[2JESC[H")) << "stream " << i;
    }
    ASSERT_EQ(convert(s.input, s.width, true, true), s.output) << "stream " << i << " with /L /S";
  }
}

// What makes a drawing not still, after its first character: it must then come out exactly
// as without /Z, also with /L /S.
TEST(FinalScreenRewrite, OtherDrawingsComeOutAsWithoutIt) {
  struct Tail {
    const char* bytes;
    bool preserveUnknown;
  };
  const Tail tails[] = {
      {"ESC[2J", false},   {"\f", false},          {"ESC[K", false},  {"ESC[1J", false},
      {"ESC[2L", false},   {"ESC[M", false},       {"ESC[3@", false}, {"ESC[P", false},
      {"ESC[1;5r", false}, {"\r\nYESC[AZ", false}, {"ESC[?7h", true},
  };
  std::mt19937 random(6502);
  for (int i = 0; i < 220; ++i) {
    const int width = kWidths[i % std::size(kWidths)];
    const Tail& tail = tails[i % std::size(tails)];
    // A Ctrl-Z would end the picture before the tail that spoils it.
    std::string art = topDownArt(random, width, 20 + i % 40);
    std::replace(art.begin(), art.end(), '\x1a', 'z');
    const std::string input = "X" + art + esc(tail.bytes);
    for (const bool linear : {false, true}) {
      ASSERT_EQ(convert(input, width, true, linear, tail.preserveUnknown),
                convert(input, width, false, linear, tail.preserveUnknown))
          << "stream " << i << " ending in " << tail.bytes << (linear ? " with /L /S" : "") << ": "
          << printable(input);
    }
  }
}

}  // namespace
}  // namespace kestralo::look
