// The judge must follow the screen rules itself, or its verdicts mean nothing: each row of
// this table plays a small stream on a screen 8 columns wide and reads back the cells
// ("." untouched, "_" erased) and the cursor.
#include "screen_renderer.h"
#include "tests/escape_notation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestralo::look {
namespace {

using testing::esc;

// Rows and columns count from 1, as the cursor does. A drawn cell gives its own byte, so a stream
// that drew "." or "_" could not be told from untouched or erased cells; the inputs of the table
// draw neither.
std::vector<std::string> rowsOf(const ScreenRenderer& screen, int count) {
  std::vector<std::string> rows;
  for (int row = 1; row <= count; ++row) {
    std::string line;
    for (int col = 1; col <= screen.width(); ++col) {
      const Cell c = screen.cell(row, col);
      line += c.state == Cell::State::untouched ? '.'
              : c.state == Cell::State::erased  ? '_'
                                                : static_cast<char>(c.ch);
    }
    rows.push_back(line);
  }
  return rows;
}

// One row of either table. The length of rows decides how many screen rows are compared: a row
// below the listed ones is not checked, so a case that must show nothing spilled over lists a
// further row of dots.
struct ScreenCase {
  const char* what;
  const char* input;  // "ESC" stands for byte 27
  std::vector<std::string> rows;
  int row, col;
};

class ScreenRules : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenRules, CellsAndCursor) {
  const ScreenCase& c = GetParam();
  const ScreenRenderer screen = render(esc(c.input), 8);
  EXPECT_EQ(rowsOf(screen, static_cast<int>(c.rows.size())), c.rows) << c.what;
  EXPECT_EQ(screen.row(), c.row) << c.what;
  EXPECT_EQ(screen.col(), c.col) << c.what;
}

// Two cases traced. With a region of rows 1 and 2, "abcdefgh" fills row 2, the wrap goes back to
// column 1 of that row without scrolling, and "ij" overwrites "ab". For inserted cells, ESC[2@ at
// column 2 turns "abcdefgh" into "a..bcdef", losing "gh" past the edge; then two ESC[P at column 7
// take out "e" and "f". Cells opened by inserts and deletes read as untouched, not as erased.
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenRules,
    ::testing::Values(
        ScreenCase{"wrap after the last column", "abcdefghi", {"abcdefgh", "i......."}, 2, 2},
        ScreenCase{"wrap stays on the region's bottom row",
                   "ESC[1;2rESC[2;1Habcdefghij",
                   {"........", "ijcdefgh"},
                   2,
                   3},
        ScreenCase{"LF keeps the column, CR goes to column 1",
                   "ab\ncESC[Cd\re",
                   {"ab......", "e.c.d..."},
                   2,
                   2},
        ScreenCase{"tab stops every 8, capped at the width", "a\tESC[Db\tc", {"a.....bc"}, 2, 1},
        ScreenCase{"BS stops at column 1", "a\b\bb\a", {"b......."}, 1, 2},
        ScreenCase{"FF goes to the region's top",
                   "ESC[3;9rab\fc",
                   {"ab......", "........", "c......."},
                   3,
                   2},
        ScreenCase{"up and down stop at the region's margins",
                   "ESC[2;4rESC[3HESC[9AaESC[9BbESC[9Bc",
                   {"........", "a.......", "........", ".bc....."},
                   4,
                   4},
        ScreenCase{
            "up from above the region stops at row 1", "ESC[3;5rESC[2HESC[5Aa", {"a......."}, 1, 2},
        ScreenCase{"forward, back and positions clamp",
                   "ESC[99CaESC[99DbESC[2;99HcESC[;3fd",
                   {"..d....a", "b......c"},
                   1,
                   4},
        ScreenCase{"positions with missing and zero parts",
                   "ESC[2HaESC[3;0Hb",
                   {"........", "a.......", "b......."},
                   3,
                   2},
        ScreenCase{"save and restore; restore before save goes home",
                   "ESC[uaESC[2;5HESC[sESC[HbESC[uc",
                   {"b.......", "....c..."},
                   2,
                   6},
        ScreenCase{"erase in line: to end, to start, whole",
                   "abcdefgh\rabcdefgh\rabcdefghESC[3AESC[4CESC[KESC[BESC[1KESC[BESC[2K",
                   {"abcd____", "_____fgh", "________"},
                   3,
                   5},
        ScreenCase{"erase in display to end reaches the last used row",
                   "abc\r\ndef\r\nghiESC[2;2HESC[J",
                   {"abc.....", "d_______", "________"},
                   2,
                   2},
        ScreenCase{"erase in display to start",
                   "abc\r\ndefESC[2;2HESC[1J",
                   {"________", "__f....."},
                   2,
                   2},
        ScreenCase{"ESC[2J clears and homes", "abc\r\ndefESC[2J", {"________", "________"}, 1, 1},
        ScreenCase{"insert and delete cells at the cursor",
                   "abcdefghESC[1;2HESC[2@ESC[5CESC[PESC[P",
                   {"a..bcd.."},
                   1,
                   7},
        ScreenCase{"insert and delete lines inside the region",
                   "a\r\nb\r\nc\r\ndESC[1;3rESC[2HESC[LESC[3;1HESC[2M",
                   {"a.......", "........", "........", "d......."},
                   3,
                   1},
        ScreenCase{"index, next line and reverse index",
                   "aESCDbESCEcESCMESCMESCMd",
                   {"ad......", ".b......", "c......."},
                   1,
                   3},
        ScreenCase{
            "ESC inside a sequence ends it; the rest is text", "ESC[1ESC[0m", {"[0m....."}, 1, 4},
        ScreenCase{"unknown sequences and ESC pairs are ignored",
                   "ESC[?7hESC[6nESC(aESC[=3h",
                   {"a3h....."},
                   1,
                   4}));

// The VT reading of the same kind of stream, 8 columns wide: erased cells, such as the cells
// of a row that a line feed or a wrap may have scrolled in, read as their background's digit.
std::vector<std::string> backgroundsOf(const ScreenRenderer& screen, int count) {
  std::vector<std::string> rows;
  for (int row = 1; row <= count; ++row) {
    std::string line;
    for (int col = 1; col <= screen.width(); ++col) {
      const Cell c = screen.cell(row, col);
      // The sum is a single digit for backgrounds up to 9. The inputs of the VT table draw letters
      // alone, so a digit in a row means an erased cell.
      line += c.state == Cell::State::untouched ? '.'
              : c.state == Cell::State::erased  ? static_cast<char>('0' + c.background)
                                                : static_cast<char>(c.ch);
    }
    rows.push_back(line);
  }
  return rows;
}

// A value-parameterised test runs for each value given to its fixture, so sharing ScreenRules
// would play both tables under both sets of rules. A second fixture keeps them apart.
class VtRules : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(VtRules, CellsAndCursor) {
  const ScreenCase& c = GetParam();
  const ScreenRenderer screen = render(esc(c.input), 8, Rules::vt);
  EXPECT_EQ(backgroundsOf(screen, static_cast<int>(c.rows.size())), c.rows) << c.what;
  EXPECT_EQ(screen.row(), c.row) << c.what;
  EXPECT_EQ(screen.col(), c.col) << c.what;
}

// Here a character in column 8 leaves the cursor waiting there, and the next character does the
// wrap. In "abcESC[9CXESC[CY" X lands on column 8 and starts the wait, ESC[C ends it without
// moving, and so Y replaces X instead of going to row 2. The digits are PC colours: ANSI 44 reads
// as 1 and 42 as 2. A fill takes the background in force when the row is first reached, so ESC[0m
// before the line feed gives zeros.
INSTANTIATE_TEST_SUITE_P(
    Table, VtRules,
    ::testing::Values(
        ScreenCase{
            "the cursor waits on the last column", "abcdefgh", {"abcdefgh", "........"}, 1, 8},
        ScreenCase{"the next character wraps into a new row, filled with the background",
                   "ESC[44mabcdefghij",
                   {"abcdefgh", "ij111111"},
                   2,
                   3},
        ScreenCase{
            "colours do not end the wait", "abcdefghESC[31;42mi", {"abcdefgh", "i2222222"}, 2, 2},
        ScreenCase{
            "a line feed fills a new row", "ESC[42maESC[0m\nb", {"a.......", "0b000000"}, 2, 3},
        ScreenCase{"a row the cursor has been on is not filled again",
                   "a\n\nESC[2AESC[44m\nb",
                   {"a.......", "0b000000", "00000000"},
                   2,
                   3},
        ScreenCase{"CR after a wait goes back on the same row",
                   "abcdefgh\rX",
                   {"Xbcdefgh", "........"},
                   1,
                   2},
        ScreenCase{
            "LF after a wait keeps the last column", "abcdefgh\nX", {"abcdefgh", "0000000X"}, 2, 8},
        ScreenCase{"BS after a wait goes to the column before the last",
                   "abcdefgh\bX",
                   {"abcdefXh"},
                   1,
                   8},
        ScreenCase{"forward moves stop at the last column and end the wait",
                   "abcESC[9CXESC[CY",
                   {"abc....Y", "........"},
                   1,
                   8}));

// A row that a line feed or a wrap may scroll in takes an RGB background too.
TEST(VtRulesRgb, NewRowsTakeTheRgbBackground) {
  for (const char* input : {"ESC[0;0;0;255tabcdefghij", "aESC[0;0;0;255t\nb"}) {
    const ScreenRenderer screen = render(esc(input), 8, Rules::vt);
    // Neither input draws on column 5 of row 2: the first, which wraps, puts "ij" in columns 1 and
    // 2, and the second, which feeds a line, puts "b" in column 2. Its colour comes from the fill.
    const Cell filled = screen.cell(2, 5);
    EXPECT_EQ(filled.state, Cell::State::erased) << input;
    EXPECT_EQ(filled.backgroundRgb, 0x0000ffu) << input;
  }
}

// The foreground number is a sum: the PC colour from 0 to 7, 8 for intensity and 16 for blink, so
// brown with blink is 6 + 16 = 22. ANSI and PC order swap red and blue: 31 is PC 4 and 34 is PC 1.
TEST(ScreenColours, SgrFollowsThePcAttributeRules) {
  struct Case {
    const char* input;
    int foreground, background;
  };
  // A wrong reading would give another number. If the empty end of "ESC[1;m" were read as 0, the
  // result would be 7, not 15; if the empty start of "ESC[;34m" were passed over, the earlier
  // intensity would stay and give 9, not 1. Reversing 10 on 1 swaps the low three bits alone: 1 +
  // 8 = 9 on 2.
  const Case cases[] = {
      {"ESC[1;31m", 12, 0},          // ANSI red is PC 4, intensity adds 8
      {"ESC[31;1m", 12, 0},          // order does not matter
      {"ESC[5;33;44m", 22, 1},       // brown with blink on blue
      {"ESC[1;33;44mESC[m", 7, 0},   // an empty list resets
      {"ESC[1;33mESC[;34m", 1, 0},   // an empty first parameter resets
      {"ESC[1;m", 15, 0},            // an empty last parameter is not read
      {"ESC[1;32;44mESC[7m", 9, 2},  // reverse: intensity stays with the foreground
      {"ESC[1;32;44mESC[8m", 1, 1},  // concealed: the background's colour, no intensity
      {"ESC[33;4m", 6, 0},           // other values change nothing
      {"ESC[31mESC[?5m", 7, 0},      // "?5" reads as 0
      {"ESC[1;31m\f", 3, 0},         // a form feed sets cyan on black
  };
  for (const Case& c : cases) {
    const ScreenRenderer screen = render(esc(c.input));
    EXPECT_EQ(screen.foreground(), c.foreground) << c.input;
    EXPECT_EQ(screen.background(), c.background) << c.input;
  }
  // Erased cells take the current colours.
  const ScreenRenderer erased = render(esc("ESC[1;33;41mESC[K"), 8);
  EXPECT_EQ(erased.cell(1, 8), (Cell{Cell::State::erased, ' ', 14, 4}));
}

// "ESC[0;R;G;Bt" and "ESC[1;R;G;Bt" in exactly that form give a plane an RGB colour; the
// colour values that set a plane anew end it, and so does FF.
TEST(ScreenColours, TrueColourSequences) {
  // RGB black is 0 and counts as a colour, so the mark for no RGB has to be a different value; the
  // third case below expects a background of 0, not none.
  constexpr std::uint32_t none = kNoRgb;
  struct Case {
    const char* input;
    std::uint32_t foregroundRgb, backgroundRgb;
    int foreground, background;
  };
  // In the middle cases both planes get an RGB colour, then one more sequence shows which it ends:
  // 0 both, 1, 5 and 32 the foreground's, 41 the background's. 7, 8 and 4 end neither, yet the
  // palette beneath moves: 7 on 0 is reversed to 0 on 7, and concealing makes that 7 on 7. The
  // last case strings together forms to be refused: a value of 256, a first number of 2, three or
  // five numbers, an empty one and one with "?".
  const Case cases[] = {
      {"ESC[1;255;85;0t", 0xFF5500, none, 7, 0},
      {"ESC[0;1;2;3t", none, 0x010203, 7, 0},
      {"ESC[44mESC[0;0;0;0tESC[1;007;08;9t", 0x070809, 0, 7, 1},  // palette kept beneath
      {"ESC[1;1;1;1tESC[0;2;2;2tESC[0m", none, none, 7, 0},
      {"ESC[1;1;1;1tESC[0;2;2;2tESC[1m", none, 0x020202, 15, 0},
      {"ESC[1;1;1;1tESC[0;2;2;2tESC[32m", none, 0x020202, 2, 0},
      {"ESC[1;1;1;1tESC[0;2;2;2tESC[5m", 0x010101, none, 23, 0},
      {"ESC[1;1;1;1tESC[0;2;2;2tESC[41m", 0x010101, none, 7, 4},
      {"ESC[1;1;1;1tESC[0;2;2;2tESC[7;8;4m", 0x010101, 0x020202, 7, 7},
      {"ESC[1;1;1;1tESC[0;2;2;2t\f", none, none, 3, 0},
      {"ESC[1;256;0;0tESC[2;1;1;1tESC[1;1;1tESC[1;1;1;1;1tESC[1;;1;1tESC[1;?1;1;1t", none, none, 7,
       0},
  };
  for (const Case& c : cases) {
    const ScreenRenderer screen = render(esc(c.input));
    EXPECT_EQ(screen.foregroundRgb(), c.foregroundRgb) << c.input;
    EXPECT_EQ(screen.backgroundRgb(), c.backgroundRgb) << c.input;
    EXPECT_EQ(screen.foreground(), c.foreground) << c.input;
    EXPECT_EQ(screen.background(), c.background) << c.input;
  }
  // A cell keeps the colours in force when it was written: the background set after A does not
  // reach column 1, while the erase from column 2 on takes both RGB colours.
  const ScreenRenderer drawn = render(esc("ESC[1;9;9;9tAESC[0;7;7;7tESC[K"), 8);
  EXPECT_EQ(drawn.cell(1, 1), (Cell{Cell::State::drawn, 'A', 7, 0, 0x090909, none}));
  EXPECT_EQ(drawn.cell(1, 8), (Cell{Cell::State::erased, ' ', 7, 0, 0x090909, 0x070707}));
}

// lookOf reduces a cell to what can be seen, so cells with different contents may compare equal. A
// blank's foreground becomes 0 whatever it was: a space in 14 on black looks like an untouched
// cell.
TEST(ScreenLooks, BlankAndHiddenCellsShowOnlyTheirBackground) {
  const Cell untouched{};
  const Cell space{Cell::State::drawn, ' ', 14, 0};
  const Cell erased{Cell::State::erased, ' ', 7, 0};
  const Cell hidden{Cell::State::drawn, 'X', 2, 2};
  // Intensity counts when foreground and background are compared, so 10 on 2 shows its glyph and 2
  // on 2 does not.
  const Cell bright{Cell::State::drawn, 'X', 10, 2};
  const Cell blueNul{Cell::State::drawn, 0, 7, 1};
  EXPECT_EQ(lookOf(untouched), lookOf(space));
  EXPECT_EQ(lookOf(untouched), lookOf(erased));
  EXPECT_EQ(lookOf(hidden), (Look{' ', 0, 2}));
  EXPECT_EQ(lookOf(bright), (Look{'X', 10, 2}));
  EXPECT_EQ(lookOf(blueNul), (Look{' ', 0, 1}));
  EXPECT_NE(lookOf(untouched), lookOf(blueNul));
  // An RGB colour is not hidden by the palette rule, and an RGB background shows.
  const Cell rgbOnSame{Cell::State::drawn, 'X', 2, 2, 0x00FF00, kNoRgb};
  // RGB black behind a space stays distinct from palette black, so this cell differs from an
  // untouched one, while its foreground 0x123456 is dropped.
  const Cell spaceOnRgb{Cell::State::drawn, ' ', 7, 0, 0x123456, 0x000000};
  EXPECT_EQ(lookOf(rgbOnSame), (Look{'X', 2, 2, 0x00FF00, kNoRgb}));
  EXPECT_EQ(lookOf(spaceOnRgb), (Look{' ', 0, 0, kNoRgb, 0x000000}));
  EXPECT_NE(lookOf(untouched), lookOf(spaceOnRgb));
}

TEST(ScreenFeeding, SplitSequencesActAsWhole) {
  // The closing ESC[K writes the colours in force into cells, so a colour sequence misread at a
  // split shows up on the screen too.
  const std::string stream = esc("aESC[1;33;44mbESC[2;5HcESC[1;9;8;7tESC[s\r\ndESC[uESC[K");
  const ScreenRenderer whole = render(stream);
  // Running up to and including stream.size() covers an empty first and an empty second part,
  // besides each cut inside a sequence, where the parser's state has to outlast the first feed.
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    ScreenRenderer parts;
    parts.feed(std::string_view(stream).substr(0, split));
    parts.feed(std::string_view(stream).substr(split));
    EXPECT_EQ(firstDifference(whole, parts, false), "") << "split at " << split;
  }
}

}  // namespace
}  // namespace kestralo::look
