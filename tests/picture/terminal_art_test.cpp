/*
 * Tests the handling of drawings made for terminals, from raw bytes to rewritten output. Detection
 * tells them from DOS art; a reader then draws the bytes on a screen of cells, a writer turns that
 * screen back into short escape sequences, and a conversion joins these steps for a chosen target.
 * A reader is fed in chunks, then finished, and only then asked for its screen. Most tests walk a
 * table of cases, in which ESC stands for the escape byte until esc() puts it in, and printable()
 * makes bytes legible for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "picture/terminal_art.h"
#include "picture/terminal_reader.h"
#include "picture/terminal_writer.h"
#include "tests/escape_notation.h"

namespace kestralo {
namespace {

using testing::esc;
using testing::printable;

// Which drawings are terminal art.
struct DetectionCase {
  const char* what;
  // In ESC notation. It is read as a C string, so a case cannot hold a NUL byte.
  const char* bytes;
  bool terminalArt;
};

// Two things make a drawing terminal art here: a colour beyond the DOS ones (256, RGB, default or
// bright codes), or bytes that are valid UTF-8 with at least one character of several bytes. One
// bad byte spoils the second: C3 A9 alone is a character, but the DB after it lacks its
// continuation. Literals are split where a hex escape would swallow the next letter, as \xFF
// followed by A would.
const DetectionCase kDetectionCases[] = {
    {"256 colours", "ESC[38;5;200mX", true},
    {"RGB in the ':' form", "ESC[48:2::1:2:3mX", true},
    {"the terminal's own foreground", "ESC[1;39mX", true},
    {"the terminal's own background", "ESC[49mX", true},
    {"a bright foreground", "ESC[0;97mX", true},
    {"a bright background", "ESC[104mX", true},
    {"UTF-8 with a character of two bytes", "h\xC3\xA9llo", true},
    {"UTF-8 with a character of four bytes", "\xF0\x9F\x98\x80", true},
    {"CP437, then 256 colours",
     "\xDB\xB2\xFF"
     "ABESC[0;1mESC[?25hESC[1;38;5;1mX",
     true},
    {"CP437, then DOS colours",
     "\xDB\xB2\xFF"
     "ABESC[0;1mESC[1;31mESC[38CESC[2J",
     false},
    {"CP437, then a colour after an escape of another kind",
     "\xDB\xB2\xFF"
     "ESC7ESC[97m",
     true},
    {"DOS colours", "ESC[1;33;40mX", false},
    {"plain ASCII", "Hello\r\n", false},
    {"CP437 blocks", "\xDB\xB2\xB1", false},
    {"CP437 that looks like a UTF-8 lead", "\xC3\xA9\xDB", false},
    {"an overlong form", "\xC0\xAF", false},
    {"a surrogate", "\xED\xA0\x80", false},
    {"a broken character",
     "\xE2\x96"
     "A",
     false},
    {"a private mode, no colour", "ESC[?38hX", false},
    {"a colour after Ctrl-Z",
     "ANSI\x1a"
     "ESC[38;5;1m",
     false},
    {"a colour number in another sequence", "ESC[38CX", false},
};

TEST(TerminalArtDetection, TellsTerminalArtFromDosArt) {
  for (const DetectionCase& c : kDetectionCases) {
    const std::string bytes = esc(c.bytes);
    EXPECT_EQ(isTerminalArt(bytes), c.terminalArt) << c.what;
    // In two chunks, cut anywhere, the scan finds the same.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      // The scan carries state between chunks, so each cut needs a new one. Cuts of 0 and of the
      // full size feed an empty chunk; those between split escape sequences and characters in the
      // middle.
      TerminalArtScan scan;
      scan.feed(std::string_view(bytes).substr(0, cut));
      scan.feed(std::string_view(bytes).substr(cut));
      EXPECT_EQ(scan.terminalArt(), c.terminalArt) << c.what << " cut at " << cut;
    }
  }
}

// The screen as text, one line per row, each character in UTF-8 (a wide one once, its
// combining marks after it), with "." for a cell past those written.
std::string textOf(const TerminalArtScreen& screen) {
  std::string text;
  for (const TerminalArtRow& row : screen.rows) {
    for (const TerminalArtCell& cell : row.cells) {
      // The left half has already given the character; the right half would print it twice.
      if (cell.character == kWideRightHalf) continue;
      std::u32string characters(1, cell.character);
      // The cell holds the index into the screen's marks plus one, so that 0 can mean no marks.
      if (cell.marks != 0) characters += screen.marks[cell.marks - 1];
      for (char32_t c : characters) {
        if (c < 0x80) {
          text += static_cast<char>(c);
        } else if (c < 0x800) {
          // Two bytes, 5 and 6 bits: U+0301 gives CC 81, the combining accent of the reading
          // cases.
          text += static_cast<char>(0xC0 | (c >> 6));
          text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
          // Three bytes, 4, 6 and 6 bits: U+6F22 gives E6 BC A2. This form reaches up to U+FFFF,
          // so cases compared through this text must stay within it.
          text += static_cast<char>(0xE0 | (c >> 12));
          text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (c & 0x3F));
        }
      }
    }
    // Ending rows with a bar makes blanks at the end of a row, and empty rows, show in a
    // comparison.
    text += '|';
  }
  return text;
}

// A drawing, the width to read it at, and the screen expected, in the form textOf gives.
struct ReadingCase {
  const char* what;
  const char* bytes;
  int width;  // 0: the widest row
  const char* text;
  // False where the bytes draw above an earlier row, clear or scroll after drawing, or draw
  // nothing. The text is compared even then.
  bool still = true;
};

// After the last column is filled, the cursor counts as one past it until the next character
// wraps. At width 4, "abcd" leaves it at column 4 counted from 0: two back is column 2, so X
// replaces c, and one BS lands on d. A line feed there takes up the waiting wrap, so no empty row
// appears between "abcd" and "E". Moving up alone leaves a picture still; drawing up there does
// not.
const ReadingCase kReadingCases[] = {
    {"the wrap waits on the last column", "abcd\nE", 4, "abcd|E|"},
    {"and comes with the next character", "abcde", 4, "abcd|e|"},
    {"LF is CR LF", "ab\ncd", 0, "ab|cd|"},
    {"CR returns", "abc\rX", 0, "Xbc|"},
    {"TAB to the next multiple of 8", "a\tb", 0, "a       b|"},
    {"BS", "ab\bc", 0, "ac|"},
    {"BS from the waiting wrap", "abcd\bX", 4, "abcX|"},
    {"erasing at the waiting wrap erases nothing", "abcdESC[KESC[XX", 4, "abcd|X|"},
    {"back from the waiting wrap, as tmux counts", "abcdESC[2DX", 4, "abXd|"},
    {"other controls set nothing",
     "a\x07\x0e"
     "b",
     0, "ab|"},
    {"cursor forward and back", "aESC[3CbESC[2Dc", 0, "a  cb|"},
    {"cursor to a column, a row and a place", "abcESC[2GXESC[2;3HY", 0, "aXc|  Y|"},
    {"cursor down and to a next line", "aESC[BbESC[Ec", 0, "a| b|c|"},
    {"up and back down is still", "aESC[AESC[Bb\nc", 0, "a| b|c|"},
    {"save and restore", "aESC[sbbESC[uXESC7cESC8Y", 0, "aXY|"},
    {"a wide character takes two cells",
     "\xE6\xBC\xA2"
     "a",
     0,
     "\xE6\xBC\xA2"
     "a|"},
    {"a wide one does not fit in the last column", "abc\xE6\xBC\xA2", 4, "abc|\xE6\xBC\xA2|"},
    {"writing over half of a wide one", "\xE6\xBC\xA2\bX", 0, " X|"},
    {"a combining mark joins the cell before", "e\xCC\x81x", 0, "e\xCC\x81x|"},
    {"malformed UTF-8 shows U+FFFD",
     "a\xFF"
     "b\xE2\x96"
     "c",
     0,
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"
     "c|"},
    {"erase characters", "abcdESC[2GESC[2X", 0, "a  d|"},
    {"erase to the line's end", "abcdESC[2GESC[K", 0, "a|"},
    {"erase to the line's start", "abcdESC[3GESC[1K", 0, "   d|"},
    {"sequences that set no cell",
     "aESC]0;title\x07"
     "bESC[?25lcESC(Bd",
     0, "abcd|"},
    {"Ctrl-Z ends the drawing",
     "ab\x1a"
     "cd",
     0, "ab|"},
    {"drawing above is no still picture", "a\nbESC[Ac", 0, "ac|b|", false},
    {"a clear after drawing is none", "aESC[2J", 0, "a|", false},
    {"a clear before drawing is fine", "ESC[2JESC[Ha", 0, "a|"},
    {"nor is a scroll", "a\nESC[S", 0, "a|", false},
    {"nothing drawn is no picture", "\n\n", 0, "", false},
};

TerminalReader readAll(std::string_view bytes, const TerminalReaderSettings& settings,
                       std::size_t cut) {
  TerminalReader reader(settings);
  reader.feed(bytes.substr(0, cut));
  // The first substr clamps its length, but a start past the end would throw, hence the min.
  reader.feed(bytes.substr(std::min(cut, bytes.size())));
  // Must follow the last chunk: a character cut off at the end can be judged only once no more
  // bytes can come.
  reader.finish();
  return reader;
}

TEST(TerminalArtReading, DrawsAsTerminalsDo) {
  for (const ReadingCase& c : kReadingCases) {
    const std::string bytes = esc(c.bytes);
    TerminalReaderSettings settings;
    settings.width = c.width;
    // Whole, and fed in two halves cut at every byte: the same screen.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      TerminalReader reader = readAll(bytes, settings, cut);
      // ASSERT, not EXPECT: a wrong case would tend to fail at every cut, so the first failure
      // ends the test.
      ASSERT_EQ(textOf(reader.screen()), c.text) << c.what << " cut at " << cut;
      ASSERT_EQ(reader.still(), c.still) << c.what << " cut at " << cut;
    }
  }
}

// A colour is a kind combined with a value, and 0 is the terminal's own. Bright codes count from
// 8: 91 is colour 9, 104 is colour 12. Palette numbers below 16 become the sixteen kind, so 48;5;3
// equals 43. Code 22 ends both bold and dim.
TEST(TerminalArtReading, TakesTheColoursAndAttributesOfEachForm) {
  struct PenCase {
    const char* sgr;
    TerminalArtPen pen;
  };
  const TerminalArtPen none;
  const PenCase cases[] = {
      {"ESC[31;44m", {kSixteenKind | 1, kSixteenKind | 4, 0}},
      {"ESC[91;104m", {kSixteenKind | 9, kSixteenKind | 12, 0}},
      {"ESC[38;5;200;48;5;3m", {kPaletteKind | 200, kSixteenKind | 3, 0}},
      {"ESC[38:5:200m", {kPaletteKind | 200, 0, 0}},
      {"ESC[38;2;1;2;3m", {kRgbKind | 0x010203, 0, 0}},
      {"ESC[38:2::1:2:3;48:2:4:5:6m", {kRgbKind | 0x010203, kRgbKind | 0x040506, 0}},
      {"ESC[31;44;39;49m", none},
      {"ESC[1;2;3;4;5;7;8;9;53m",
       {0, 0,
        kBold | kDim | kItalic | kUnderline | kBlink | kReverse | kHidden | kStrike | kOverline}},
      {"ESC[1;2;3;4;5;7;8;9;53;22;23;24;25;27;28;29;55m", none},
      {"ESC[21m", {0, 0, kDoubleUnderline}},
      {"ESC[4:2m", {0, 0, kDoubleUnderline}},
      {"ESC[4;4:0m", none},
      {"ESC[1;31mESC[m", none},
      {"ESC[38;5m", none},  // a broken colour sets nothing
  };
  for (const PenCase& c : cases) {
    TerminalReader reader({});
    // The pen shows only in a cell drawn with it, so an X follows each sequence.
    reader.feed(esc(std::string(c.sgr) + "X"));
    reader.finish();
    EXPECT_EQ(reader.screen().rows[0].cells[0].pen, c.pen) << printable(esc(c.sgr));
  }
}

TEST(TerminalArtReading, ErasesInTheBackgroundInForce) {
  TerminalReader reader({});
  // On red, column 3 to the end is erased, then the one cell in column 1; only b keeps its own
  // background. The reset comes before the line feed and x, so red belongs to the first row alone.
  reader.feed(esc("abcdESC[41mESC[3GESC[KESC[1GESC[XESC[0m\nx"));
  reader.finish();
  const TerminalArtScreen& screen = reader.screen();
  // Erased cells still count towards the width, though b in the second column is the last letter
  // left in the widest row.
  EXPECT_EQ(screen.width, 4);
  // The row itself remembers the background that the erase to its end left.
  EXPECT_EQ(screen.rows[0].tailBackground, kSixteenKind | 1);
  EXPECT_EQ(screen.cellAt(0, 0).pen.background, kSixteenKind | 1);
  EXPECT_EQ(screen.cellAt(0, 0).character, U' ');
  EXPECT_EQ(screen.cellAt(0, 1).character, U'b');
  EXPECT_EQ(screen.cellAt(0, 3).pen.background, kSixteenKind | 1);
}

TEST(TerminalArtReading, KeepsTheSequencesThatSetNoCellWhenAsked) {
  TerminalReaderSettings settings;
  settings.keepSequences = true;
  TerminalReader reader(settings);
  reader.feed(
      esc("ESC[?25laESC]0;t\x07"
          "bESC]8;;u"
          "ESC\\ESC[?25h"));
  reader.finish();
  EXPECT_EQ(printable(reader.keptSequences()),
            "ESC[?25lESC]0;t\\x07"
            "ESC]8;;uESC\\ESC[?25h");
  // Counts characters replaced by U+FFFD; the input has no malformed ones.
  EXPECT_EQ(reader.replacements(), 0u);
}

TEST(TerminalArtReading, ReadsCp437WhenTheBytesAreNoUtf8) {
  TerminalReaderSettings settings;
  settings.utf8 = false;
  TerminalReader reader(settings);
  // With UTF-8 off, each byte is one glyph. Read as UTF-8, DB would be malformed and DC B0 would
  // join into a single character.
  reader.feed("\xDB\xDC\xB0");
  reader.finish();
  EXPECT_EQ(textOf(reader.screen()), "\xE2\x96\x88\xE2\x96\x84\xE2\x96\x91|");
}

// The rewrite of a screen as the reader leaves it.
struct WritingCase {
  const char* what;
  const char* input;
  const char* output;
  // The test looks only at whether this is utf8Sixteen, which turns on the mapping to 16 colours.
  TerminalTarget target = TerminalTarget::plain;
};

// The output must look the same, not hold the same cells. A blank shows no foreground or bold, so
// neither is switched for it, but an underline does show. Ten blanks cost more than the five bytes
// of ESC[10C, one blank less than any move. A green lower half on red equals a red upper half on
// green, so the pen in force can stay. Grey 244 is 128, which is 42 from light grey (170) and 43
// from dark grey (85), hence 37.
const WritingCase kWritingCases[] = {
    {"a row and the reset at the end", "ESC[31mAB\n", "ESC[31mABESC[0m\n"},
    {"blanks at the end of a row left out", "ESC[31mA    \n", "ESC[31mAESC[0m\n"},
    {"a run of the terminal's blanks passed", "A          B\n", "AESC[10CB\n"},
    {"a short run written", "A B\n", "A B\n"},
    {"the foreground of a blank is free", "ESC[31;44mAESC[32m ESC[31mB\n", "ESC[31;44mA BESC[0m\n"},
    {"bold on a blank is free", "ESC[1;31mAESC[22m ESC[1mB\n", "ESC[1;31mA BESC[0m\n"},
    {"underline on a blank is not", "ESC[4mA B\n", "ESC[4mA BESC[0m\n"},
    {"a half block mirrored", "ESC[31;42mAESC[32;41m\xE2\x96\x84\n",
     "ESC[31;42mA\xE2\x96\x80"
     "ESC[0m\n"},
    {"a full block as a blank",
     "ESC[44m ESC[34;40m\xE2\x96\x88"
     "ESC[44m \n",
     "ESC[44m   ESC[0m\n"},
    {"the background reset before each line end", "ESC[44mA\nB\n",
     "ESC[44mAESC[m\nESC[44mBESC[0m\n"},
    {"the kinds of colours kept", "ESC[38;5;200mAESC[38;2;1;2;3mBESC[97mC\n",
     "ESC[38;5;200mAESC[38;2;1;2;3mBESC[97mCESC[0m\n"},
    {"the first 16 of the 256 as the 16", "ESC[38;5;1;48;5;12mA\n", "ESC[31;104mAESC[0m\n"},
    {"an erase to the end kept", "ESC[41mAESC[KESC[0m\nBC\n", "ESC[41mAESC[KESC[m\nBC\n"},
    {"the wrap never relied on", "ABCDEF", "ABCDEF\n"},
    {"the 256 and RGB as the nearest of 16", "ESC[38;5;196mAESC[38;2;255;255;85mBESC[38;5;244mC\n",
     "ESC[31mAESC[93mBESC[37mCESC[0m\n", TerminalTarget::utf8Sixteen},
};

TEST(TerminalArtWriting, WritesEachRowShortest) {
  for (const WritingCase& c : kWritingCases) {
    TerminalReader reader({});
    reader.feed(esc(c.input));
    reader.finish();
    TerminalWriting writing;
    writing.sixteenColours = c.target == TerminalTarget::utf8Sixteen;
    // Both sides go through printable, so a failure shows readable sequences instead of raw
    // escapes.
    EXPECT_EQ(printable(writeTerminalPicture(reader.screen(), writing)), printable(esc(c.output)))
        << c.what;
  }
}

TEST(TerminalArtWriting, MapsColoursToTheNearestOfSixteen) {
  // The 16 stay; the cube and the greys by their xterm values; RGB by the VGA values, ties to
  // the lower index.
  EXPECT_EQ(nearestSixteen(kSixteenKind | 9), kSixteenKind | 9);
  EXPECT_EQ(nearestSixteen(kDefaultColour), kDefaultColour);
  // 16 and 231 are the black and white corners of the colour cube; 232 is the darkest grey, value
  // 8, far nearer to 0 than to 85.
  EXPECT_EQ(nearestSixteen(kPaletteKind | 16), kSixteenKind | 0);
  EXPECT_EQ(nearestSixteen(kPaletteKind | 231), kSixteenKind | 15);
  EXPECT_EQ(nearestSixteen(kPaletteKind | 232), kSixteenKind | 0);
  EXPECT_EQ(nearestSixteen(kRgbKind | 0x0000AA), kSixteenKind | 4);
  // 0x2A is 42: 42 from black, 43 from the 85 of colour 8. One step up, 0x2B, the distances swap
  // and colour 8 wins.
  EXPECT_EQ(nearestSixteen(kRgbKind | 0x2A2A2A), kSixteenKind | 0);  // between 0 and 8: 0
  EXPECT_EQ(nearestSixteen(kRgbKind | 0x2B2B2B), kSixteenKind | 8);
}

TEST(TerminalArtWriting, WritesDosArtWithCp437Bytes) {
  TerminalArtSettings settings;
  settings.target = TerminalTarget::dos;
  settings.width = 80;
  const TerminalArtResult result =
      convertTerminalArt(esc("ESC[38;5;196m\xE2\x96\x88\xC2\xA0\xE6\xBC\xA2"
                             "ESC[7mxESC[0m\n"),
                         settings);
  ASSERT_FALSE(result.asIs);
  EXPECT_EQ(result.unmapped, 1u);
  EXPECT_EQ(result.note, "1 character not in CP437 (?)");
  // Red as the PC's red, the block as its byte, NBSP as a blank, a wide character as "?" and a
  // blank, reverse resolved.
  EXPECT_NE(result.output.find(esc("ESC[0;31m\xDB ? ESC[30;41mx")), std::string::npos)
      << printable(result.output);
  // The lookup gives NBSP its own byte, 255, although the drawing above has a plain blank for it.
  // A character without a byte gives -1, which no byte value can equal.
  EXPECT_EQ(cp437ByteOf(U'\u00A0'), 255);
  EXPECT_EQ(cp437ByteOf(U'\u2588'), 0xDB);
  EXPECT_EQ(cp437ByteOf(U'\u6F22'), -1);
  // At 80 columns no record is appended.
  EXPECT_EQ(result.output.find("SAUCE00"), std::string::npos);
  // For SyncTERM, a run of one glyph with REP.
  settings.target = TerminalTarget::syncterm;
  std::string run = "ESC[38;5;196m";
  for (int i = 0; i < 20; ++i) run += "\xE2\x96\x88";
  // The glyph is written once and repeated 19 times, which makes the 20.
  EXPECT_NE(convertTerminalArt(esc(run + "\n"), settings).output.find(esc("ESC[19b")),
            std::string::npos);
  settings.target = TerminalTarget::dos;
  // A width other than 80 goes into a SAUCE record.
  settings.width = 0;
  const TerminalArtResult narrow = convertTerminalArt(esc("ESC[38;5;196mabc\n"), settings);
  // The record is the last 128 bytes. On a shorter output the unsigned subtraction below would
  // wrap, so the test must stop here.
  ASSERT_GE(narrow.output.size(), 128u);
  const std::string record = narrow.output.substr(narrow.output.size() - 128);
  EXPECT_EQ(record.substr(0, 7), "SAUCE00");
  EXPECT_EQ(record[96], 3);  // TInfo1: the width
}

TEST(TerminalArtConversion, WritesTheInputAsItIsWhenTheRewriteIsNotSmaller) {
  // The input is 10 bytes. Rewritten as ESC[31mX, a reset and a line end it would be 11, so it is
  // kept.
  const TerminalArtResult tight = convertTerminalArt(esc("ESC[38;5;1mX"), {});
  EXPECT_TRUE(tight.asIs);
  EXPECT_TRUE(tight.still);
  // ESC[A goes back to the first row and Z draws there, after Y on the second, so a rewrite by
  // rows would lose the order of drawing.
  const TerminalArtResult animation = convertTerminalArt(esc("ESC[38;5;1mX\nYESC[AZ"), {});
  EXPECT_TRUE(animation.asIs);
  EXPECT_EQ(animation.note, "not a still picture, written as it is");
  // Terminal art in CP437 stays CP437; the UTF-8 targets write UTF-8.
  const std::string cp437 =
      esc("ESC[38;5;1m\xDB"
          "ESC[38;5;1m\xDB"
          "ESC[38;5;1m\xB0"
          "\n");
  // The three equal colours become one, and the glyphs keep their single bytes.
  EXPECT_EQ(printable(convertTerminalArt(cp437, {}).output), "ESC[31m\\xdb\\xdb\\xb0ESC[0m\\x0a");
  TerminalArtSettings utf8;
  utf8.target = TerminalTarget::utf8;
  EXPECT_EQ(convertTerminalArt(cp437, utf8).output,
            esc("ESC[31m\xE2\x96\x88\xE2\x96\x88\xE2\x96\x91"
                "ESC[0m\n"));
  // UTF-8 with a broken byte among many characters of several bytes: U+FFFD, counted. With
  // fewer of them, the bytes are CP437, and stay CP437.
  std::string blocks;
  // Sixteen valid characters outweigh the one FF, so the bytes still count as UTF-8.
  for (int i = 0; i < 16; ++i) blocks += "\xE2\x96\x88";
  const TerminalArtResult broken =
      convertTerminalArt(esc("ESC[38;5;1m\xFF" + blocks + "ESC[38;5;1mXESC[38;5;1mX"), {});
  EXPECT_EQ(broken.replacements, 1u);
  EXPECT_EQ(broken.note, "1 character not UTF-8 (U+FFFD)");
  const TerminalArtResult fewer = convertTerminalArt(esc("ESC[38;5;1m\xFF\xE2\x96\x88"
                                                         "ESC[38;5;1mXESC[38;5;1mXESC[38;5;1mX"),
                                                     {});
  // In CP437 every byte has a glyph, so nothing is replaced.
  EXPECT_EQ(fewer.replacements, 0u);
  // The blank comes before the colour because a foreground does not show on it, so the switch can
  // wait for the first visible glyph.
  EXPECT_EQ(fewer.output, esc(" ESC[31m\xE2\x96\x88XXXESC[0m\n"));  // 255 is a blank
}

}  // namespace
}  // namespace kestralo

namespace kestralo {
namespace {

// Terminal art written as it is for a UTF-8 display comes out as valid UTF-8: CP437 bytes as
// the characters they show, malformed UTF-8 as U+FFFD, a character split between parts whole.
TEST(TerminalArtAsItIs, IsValidUtf8ForAUtf8Display) {
  struct Case {
    const char* what;
    bool utf8;
    // Handed over one by one, so a character may begin in one part and end in another.
    std::vector<std::string> parts;
    std::string output;
  };
  // Here the escape byte is written directly. How many U+FFFD appear depends on how far the bytes
  // could still form a character: E2 96 is a valid beginning and gives one, but E0 cannot be
  // followed by 80, so E0 80 80 gives three. A byte that breaks a character off is kept if valid
  // itself, as the "(" after C3.
  const Case cases[] = {
      {"CP437 glyphs",
       false,
       {"\x1b[91m\xdb\xb0"
        "a"},
       "\x1b[91m\xe2\x96\x88\xe2\x96\x91"
       "a"},
      {"valid UTF-8 as it is",
       true,
       {"\x1b[38;5;1m\xe2\x96\x88"
        "x"},
       "\x1b[38;5;1m\xe2\x96\x88"
       "x"},
      {"a character split between parts",
       true,
       {"a\xe2", "\x96",
        "\x88"
        "b"},
       "a\xe2\x96\x88"
       "b"},
      {"a lead without its continuation",
       true,
       {"\xc3"
        "(x"},
       "\xef\xbf\xbd(x"},
      {"a byte that starts nothing", true, {"\x80\xff"}, "\xef\xbf\xbd\xef\xbf\xbd"},
      {"an overlong form", true, {"\xe0\x80\x80"}, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"a character cut off at the end", true, {"x\xe2\x96"}, "x\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One object per case, since it holds the unfinished character between parts.
    Utf8AsItIs translation(c.utf8);
    std::string output;
    for (const std::string& part : c.parts) translation.translate(part, output);
    // Needed for a character cut off at the end: after E2 96 the next part could still bring 88,
    // so only here can it become U+FFFD.
    translation.finish(output);
    EXPECT_EQ(output, c.output);
  }
}

}  // namespace
}  // namespace kestralo
