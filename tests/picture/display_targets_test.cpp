/*
 * Pictures and byte streams go in, and the exact bytes a display target should get are compared
 * with what comes out. The picture cases sit in a table: a loop draws the rows on a FinalScreen,
 * builds a PictureFrame whose cursor and colours follow from what was drawn, and gives both to
 * encodePicture. The stream cases skip the screen and feed a TargetStream, which has to carry its
 * state from one call to the next. Two smaller tests cover the lookup of targets by name and the
 * table of UTF-8 glyphs those outputs draw on.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "picture/display_target.h"
#include "picture/final_screen.h"
#include "picture/row_encoder.h"
#include "picture/target_stream.h"
#include "tests/escape_notation.h"

namespace kestralo {
namespace {

using testing::esc;
using testing::printable;

// A row of a picture: its glyphs from column 1 on, each in the attribute at the same place of
// `attributes` (the last one repeats), in an RGB foreground or none.
struct Row {
  std::string_view glyphs;
  // Must hold an attribute where `glyphs` has any: the test takes the smaller of the column and
  // size() - 1, and for an empty vector that subtraction wraps to a huge index.
  std::vector<TextAttribute> attributes;
  RgbColour foreground = kNoRgb;
};

// The expected bytes follow from lengths that can be counted. For eight As, "ESC[7b" takes 4 bytes
// in place of 7 more glyphs, so REP pays; for four As it would take 4 in place of 3, so they are
// written out.
struct TargetCase {
  const char* what;
  const DisplayTarget& target;
  // Columns of the screen, which decide whether a row is full: six As in 6 columns let SyncTERM
  // wrap without CR LF, while a full row for UTF-8 still gets its line end.
  int width;
  std::vector<Row> rows;
  const char* expected;
  // Decides how bit 0x80 of an attribute is read: 0x97 is blue 0;0;170 with SGR 5 when false, and
  // the bright blue 85;85;255 without blink when true.
  bool iceColours = false;
  bool writesColours = true;
};

// Every case ends at the start of the row below the picture in its last cell's colours.
const TargetCase kCases[] = {
    {"syncterm: a REP that pays", kSyncTermTarget, 10, {{"AAAAAAAA", {7}}}, "ESC[0mAESC[7b\r\n"},
    {"syncterm: one that does not", kSyncTermTarget, 10, {{"AAAA", {7}}}, "ESC[0mAAAA\r\n"},
    {"syncterm: a REP never crosses a row's end",
     kSyncTermTarget,
     6,
     {{"AAAAAA", {7}}, {"AAAAAA", {7}}},
     "ESC[0mAESC[5bAESC[5b"},
    {"syncterm: after a REP to the last column a glyph goes on",
     kSyncTermTarget,
     6,
     {{"AAAAAA", {7}}, {"B", {7}}},
     "ESC[0mAESC[5bB\r\n"},
    {"syncterm: a blank on colour repeats too",
     kSyncTermTarget,
     12,
     {{"         X", {0x17}}},
     "ESC[0;44m ESC[8bXESC[0m\r\nESC[44m"},
    {"utf8: each glyph as the character DOS shows",
     kUtf8Target,
     10,
     {{"\x01\xB0\xDC\x7F\xE1", {7}}},
     "ESC[0;38;2;170;170;170m\u263A\u2591\u2584\u2302\u00DFESC[0m\r\n"},
    {"utf8: a full row ends with a line end, as the row after it",
     kUtf8Target,
     4,
     {{"ABCD", {7}}, {"EF", {7}}},
     "ESC[0;38;2;170;170;170mABCD\r\nEFESC[0m\r\n"},
    {"utf8: brightness is a colour, never SGR 1",
     kUtf8Target,
     10,
     {{"A", {0x0E}}},
     "ESC[0;38;2;255;255;85mAESC[0m\r\n"},
    {"utf8: blink is SGR 5",
     kUtf8Target,
     10,
     {{"A", {0x97}}},
     "ESC[0;38;2;170;170;170;48;2;0;0;170;5mAESC[0m\r\n"},
    {"utf8: with iCE colours it is the bright background",
     kUtf8Target,
     10,
     {{"A", {0x97}}},
     "ESC[0;38;2;170;170;170;48;2;85;85;255mAESC[0m\r\n",
     true},
    {"utf8: the background is the terminal's own at each line end",
     kUtf8Target,
     10,
     {{"A", {0x17}}, {"B", {0x17}}},
     "ESC[0;38;2;170;170;170;48;2;0;0;170mAESC[49m\r\nESC[48;2;0;0;170mBESC[0m\r\n"},
    {"utf8: black blanks are passed over",
     kUtf8Target,
     10,
     {{"A     B", {7}}, {"", {7}}, {"C", {7}}},
     "ESC[0;38;2;170;170;170mAESC[5CB\r\n\nCESC[0m\r\n"},
    {"utf8: a full block costs three bytes, a blank on its colour one",
     kUtf8Target,
     10,
     {{"\xDB\xDB\xDB"
       "A",
       {0x01, 0x01, 0x01, 0x17}}},
     "ESC[0;38;2;170;170;170;48;2;0;0;170m   AESC[0m\r\n"},
    {"utf8: an input without colours gets exact ones",
     kUtf8Target,
     10,
     {{"Hi", {7}}},
     "ESC[0;38;2;170;170;170mHiESC[0m\r\n",
     false,
     false},
    {"utf8: RGB colours as they are",
     kUtf8Target,
     10,
     {{"A", {7}, 0x123456}},
     "ESC[0;38;2;18;52;86mAESC[0m\r\n"},
    {"utf8-16: brightness as 90-97",
     kUtf8SixteenTarget,
     10,
     {{"A", {0x0E}}},
     "ESC[0;93mAESC[0m\r\n"},
    {"utf8-16: the iCE background as 100-107",
     kUtf8SixteenTarget,
     10,
     {{"A", {0x97}}},
     "ESC[0;37;104mAESC[0m\r\n",
     true},
    {"utf8-16: an RGB colour as the nearest of the 16",
     kUtf8SixteenTarget,
     10,
     {{"A", {7}, 0xF0F060}},
     "ESC[0;93mAESC[0m\r\n"},
    {"utf8-16: the background reset at a line end",
     kUtf8SixteenTarget,
     10,
     {{"A", {0x17}}, {"B", {0x17}}},
     "ESC[0;37;44mAESC[49m\r\nESC[44mBESC[0m\r\n"},
};

TEST(DisplayTargets, WorkedExamples) {
  for (const TargetCase& c : kCases) {
    FinalScreen screen;
    screen.begin(c.width);
    // These two follow the last glyph drawn, so a row without glyphs leaves them as they were.
    TextAttribute last = 7;
    RgbColour lastForeground = kNoRgb;
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      const Row& row = c.rows[r];
      for (std::size_t col = 0; col < row.glyphs.size(); ++col) {
        // The glyphs above 0x7F are negative where char is signed; draw takes them as unsigned
        // bytes.
        const auto glyph = static_cast<unsigned char>(row.glyphs[col]);
        last = row.attributes[std::min(col, row.attributes.size() - 1)];
        lastForeground = row.foreground;
        // Rows and columns count from 1 on the screen, from 0 in the table. Glyphs go one at a
        // time since the attribute may change at each, and a refused draw ends the test, as the
        // comparison would mean nothing.
        ASSERT_TRUE(screen.draw(static_cast<int>(r) + 1, static_cast<int>(col) + 1, &glyph, 1, last,
                                row.foreground, kNoRgb));
      }
    }
    PictureFrame frame;
    frame.cursorRow = static_cast<int>(c.rows.size()) + 1;
    // The frame names an RGB colour by its index in this screen's table, so the index has to come
    // from the same screen that the picture was drawn on.
    frame.colours = ColourState(last, screen.rgbIndex(lastForeground));
    frame.iceColours = c.iceColours;
    frame.writesColours = c.writesColours;
    EXPECT_EQ(printable(encodePicture(screen, frame, c.target)), printable(esc(c.expected)))
        << c.what;
  }
}

TEST(DisplayTargets, NamesInAnyCase) {
  // Comparing addresses shows that the lookup hands out the shared target objects themselves, not
  // equal copies.
  EXPECT_EQ(findDisplayTarget("UTF8-16"), &kUtf8SixteenTarget);
  EXPECT_EQ(findDisplayTarget("SyncTERM"), &kSyncTermTarget);
  EXPECT_EQ(findDisplayTarget("dos"), &kDosTarget);
  // The beginning of a name is not enough: "utf" starts "UTF8-16" and still finds nothing.
  EXPECT_EQ(findDisplayTarget("utf"), nullptr);
  EXPECT_EQ(findDisplayTarget(""), nullptr);
}

// Every glyph byte is written as valid UTF-8 of one character.
TEST(DisplayTargets, EveryGlyphIsOneUtf8Character) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view bytes = kUtf8Glyphs[static_cast<std::size_t>(byte)].view();
    // Stops here on an empty entry, because the next line reads its first byte.
    ASSERT_FALSE(bytes.empty()) << byte;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    // The lead byte tells the length: 0xB0 is shown as U+2591, whose bytes E2 96 91 start at or
    // above 0xE0, so 3. A lead from 0x80 to 0xBF is a continuation byte and gives 0, which no
    // entry that got this far can match.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    ASSERT_EQ(bytes.size(), length) << byte;
    for (std::size_t i = 1; i < bytes.size(); ++i)
      EXPECT_EQ(static_cast<unsigned char>(bytes[i]) & 0xC0, 0x80) << byte;
    // A one-byte entry below 0x20 would make the terminal act on it instead of showing a glyph.
    if (lead < 0x80) {
      EXPECT_GE(lead, 0x20) << "byte " << byte << " is a control";
    }
  }
}

// The stream output of an input that is no still picture, in a UTF-8 target's forms; each
// case is fed in two parts, split at every byte.
TEST(TargetStream, WritesTheStreamInTheTargetsForms) {
  struct Case {
    const char* what;
    const DisplayTarget& target;
    const char* stream;
    const char* expected;
  };
  const Case cases[] = {
      {"glyphs as UTF-8, controls as they are", kUtf8Target,
       "\xB0"
       "A\x01\r\n\x08",
       "\u2591A\u263A\r\n\x08"},
      {"colours as a pen, brightness as a colour", kUtf8Target, "ESC[0;1;31mA",
       "ESC[0;38;2;255;85;85mA"},
      {"a sequence that changes nothing is left out", kUtf8SixteenTarget, "ESC[0;1;31mAESC[1mB",
       "ESC[0;91mAB"},
      {"RGB colours", kUtf8Target, "ESC[1;1;2;3tA", "ESC[0;38;2;1;2;3mA"},
      {"cursor sequences as they are", kUtf8Target, "ESC[5CESC[2;3HESC[K", "ESC[5CESC[2;3HESC[K"},
      {"a window operation is dropped", kUtf8Target, "AESC[8;50;100tB", "AB"},
      {"so is a sequence cut off by a byte of 128 or more", kUtf8Target,
       "ESC[2\xB0"
       "A",
       "A"},
      {"ESC before such a byte goes, the byte is a glyph", kUtf8Target, "ESC\xB0", "\u2591"},
  };
  for (const Case& c : cases) {
    // Turned into real bytes before splitting, so that the splits also fall inside escape
    // sequences.
    const std::string stream = esc(c.stream);
    // The first and last splits leave one part empty, which must change nothing.
    for (std::size_t split = 0; split <= stream.size(); ++split) {
      // A new translator for each split, since the colours and any unfinished sequence of an
      // earlier run would leak into this one.
      TargetStream translator(c.target, false);
      std::string out;
      translator.translate(std::string_view(stream).substr(0, split), out);
      // Adds to the same `out`: translate has to append, or the first part's output would be lost.
      translator.translate(std::string_view(stream).substr(split), out);
      EXPECT_EQ(printable(out), printable(esc(c.expected))) << c.what << ", split at " << split;
    }
  }
}

}  // namespace
}  // namespace kestralo
