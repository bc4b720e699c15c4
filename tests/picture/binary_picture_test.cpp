/*
 * Builds XBin and BIN pictures in memory, reads them with readXBin or readBin, and checks the
 * fault, the cells and, in some tests, the bytes that writeBinaryPicture makes of them. The xbin
 * helper writes only the header and appends whatever it is given, so a test can make data that
 * contradicts its flags. glyphsOf and attributesOf then take out one row, counted from 1, for
 * comparison. Cases with binary data use the s suffix, without which a string would end at its
 * first NUL.
 */
#include "picture/binary_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/escape_notation.h"

namespace kestralo {
namespace {

using namespace std::string_literals;

// An XBin header and what follows it.
std::string xbin(int width, int height, int fontHeight, unsigned flags, const std::string& rest) {
  std::string bytes = "XBIN\x1a"s;
  // Both sizes go low byte first: 4097 is written 01 10. With the magic, the font height and the
  // flags the header comes to 11 bytes.
  for (int value : {width, height}) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
  }
  bytes += static_cast<char>(fontHeight);
  // The tests use 1 for a palette, 2 for a font, 4 for compressed cells, 8 for bright backgrounds
  // in place of blink and 16 for 512 characters.
  bytes += static_cast<char>(flags);
  return bytes + rest;
}

// A row of cells as the screen holds them: glyphs and attributes.
std::string glyphsOf(const BinaryPicture& picture, int row) {
  const PictureCell* cells = picture.screen.row(row);
  std::string glyphs;
  for (int col = 0; col < picture.width; ++col) glyphs += static_cast<char>(cells[col].glyph);
  return glyphs;
}

// Attributes come back as ints, so that 0x9F is compared as 159 and not as a negative char.
std::vector<int> attributesOf(const BinaryPicture& picture, int row) {
  const PictureCell* cells = picture.screen.row(row);
  std::vector<int> attributes;
  for (int col = 0; col < picture.width; ++col) attributes.push_back(cells[col].attribute);
  return attributes;
}

// One compressed picture and the two rows it must unpack to; what names the case in a failure.
struct RunCase {
  const char* what;
  std::string cells;  // compressed, for a picture of 4 x 2
  std::string row1, row2;
  std::vector<int> attributes1, attributes2;
};

// Each kind of run: the top two bits say what repeats, the low six the count less one.
const RunCase kRunCases[] = {
    {"no repeat",
     "\x03"
     "A\x01"
     "B\x02"
     "C\x03"
     "D\x04"
     "\x03"
     "E\x05"
     "F\x06"
     "G\x07"
     "H\x08"s,
     "ABCD",
     "EFGH",
     {1, 2, 3, 4},
     {5, 6, 7, 8}},
    {"the character",
     "\x47"
     "X\x01\x02\x03\x04\x05\x06\x07\x08"s,
     "XXXX",
     "XXXX",
     {1, 2, 3, 4},
     {5, 6, 7, 8}},
    {"the attribute",
     "\x87\x1e"
     "ABCDEFGH"s,
     "ABCD", "EFGH", std::vector<int>(4, 0x1E), std::vector<int>(4, 0x1E)},
    {"both",
     "\xC7"
     "Z\x4f"s,
     "ZZZZ", "ZZZZ", std::vector<int>(4, 0x4F), std::vector<int>(4, 0x4F)},
    {"runs across rows, of each kind",
     "\x02"
     "A\x01"
     "B\x01"
     "C\x01"
     "\x41"
     "D\x02\x03\x80\x04"
     "E\xC1"
     "F\x05"s,
     "ABCD",
     "DEFF",
     {1, 1, 1, 2},
     {3, 4, 5, 5}},
};

TEST(XBinReading, CompressedRunsOfEachKind) {
  // In the last case 02 gives A, B and C with attributes of their own; 41 repeats D with
  // attributes 2 and 3, the first ending row 1 and the second opening row 2; 80 gives one E with
  // 4, and C1 two F with 5. A run may thus cross from one row into the next.
  for (const RunCase& run : kRunCases) {
    BinaryPicture picture;
    ASSERT_EQ(readXBin(xbin(4, 2, 16, 4, run.cells), picture), BinaryPictureFault::none)
        << run.what;
    EXPECT_EQ(glyphsOf(picture, 1), run.row1) << run.what;
    EXPECT_EQ(glyphsOf(picture, 2), run.row2) << run.what;
    EXPECT_EQ(attributesOf(picture, 1), run.attributes1) << run.what;
    EXPECT_EQ(attributesOf(picture, 2), run.attributes2) << run.what;
  }
}

// The same two cells are read without and with flag 8. Attribute 0x9F has foreground 15,
// background 1 and the top bit set: the bit means blink in the first reading, and makes the
// background 9, or 85;85;255, in the second.
TEST(XBinReading, PlainCellsAndTheNonBlinkFlag) {
  BinaryPicture picture;
  ASSERT_EQ(readXBin(xbin(2, 1, 0, 0,
                          "A\x9f"
                          "B\x07"s),
                     picture),
            BinaryPictureFault::none);
  EXPECT_EQ(glyphsOf(picture, 1), "AB");
  EXPECT_EQ(attributesOf(picture, 1), (std::vector<int>{0x9F, 7}));
  EXPECT_FALSE(picture.iceColours);
  // Blink, written as blink; the row's last glyph wraps to the row below.
  EXPECT_EQ(testing::printable(writeBinaryPicture(picture, kDosTarget).bytes),
            "ESC[0;1;5;44mAESC[0mB");

  // Read into the same picture, so the flag has to be replaced by the new file's and not kept from
  // the last.
  ASSERT_EQ(readXBin(xbin(2, 1, 0, 8,
                          "A\x9f"
                          "B\x07"s),
                     picture),
            BinaryPictureFault::none);
  EXPECT_TRUE(picture.iceColours);
  // A bright background: blink under the iCE flag, and bright in a terminal.
  EXPECT_EQ(testing::printable(writeBinaryPicture(picture, kUtf8Target).bytes),
            "ESC[0;38;2;255;255;255;48;2;85;85;255mAESC[38;2;170;170;170;49mBESC[0m\\x0d\\x0a");
}

TEST(XBinReading, PaletteColoursOtherThanVgaAreRgbColoursOfTheCells) {
  // The VGA palette but for colour 1 (6-bit 10, 20, 30) and colour 4 (63, 0, 0).
  std::string palette;
  for (std::uint32_t rgb : kVgaPalette) {
    // Shifting by two turns 8 bits into the 6 an XBin palette holds, and nothing is lost for VGA
    // levels: 170 becomes 42, and 42 << 2 | 42 >> 4 is 170 again. The untouched entries therefore
    // still match VGA.
    for (int shift : {16, 8, 0}) palette += static_cast<char>(((rgb >> shift) & 0xFF) >> 2);
  }
  // Colour n starts at byte 3n. The first entry comes back as 40, 81, 121, or 0x285179; in the
  // second only red changes, since green and blue are 0 already.
  palette[3] = 10, palette[4] = 20, palette[5] = 30;
  palette[12] = 63;
  BinaryPicture picture;
  ASSERT_EQ(readXBin(xbin(3, 1, 16, 1,
                          palette + "A\x41"
                                    "B\x17"
                                    "C\x07"s),
                     picture),
            BinaryPictureFault::none);
  // Attribute 0x41 is colour 1 on 4, 0x17 is 7 on 1 and 0x07 is 7 on 0. Only colours 1 and 4
  // differ from VGA, so the other planes keep index 0, which stands for no RGB colour.
  const PictureCell* cells = picture.screen.row(1);
  const auto rgb = [&](RgbIndex index) { return picture.screen.rgbColours()[index]; };
  EXPECT_EQ(rgb(cells[0].foregroundRgb), 0x285179u);  // v << 2 | v >> 4
  EXPECT_EQ(rgb(cells[0].backgroundRgb), 0xFF0000u);
  EXPECT_EQ(cells[1].foregroundRgb, 0);
  EXPECT_EQ(rgb(cells[1].backgroundRgb), 0x285179u);
  EXPECT_EQ(cells[2].foregroundRgb, 0);
  EXPECT_EQ(cells[2].backgroundRgb, 0);
  // In the DOS forms, as the true-colour sequences over the palette.
  EXPECT_EQ(testing::printable(writeBinaryPicture(picture, kDosTarget).bytes),
            "ESC[0mESC[1;40;81;121tESC[0;255;0;0tAESC[0mESC[0;40;81;121tBESC[0mC");
}

// A font of blank glyphs: the standard font's too for the blanks (NUL, space, 255), but for
// no other glyph.
TEST(XBinReading, AFontIsThePicturesOwnWhereAGlyphItUsesDiffersFromTheStandardOne) {
  // One byte per glyph line, 256 glyphs: 4,096 bytes at 16 lines and 2,048 at 8.
  const std::string blankFont16(16 * 256, '\0'), blankFont8(8 * 256, '\0');
  struct FontCase {
    const char* what;
    std::string bytes;
    bool ownFont;
  };
  // The last case uses only spaces, yet its font counts as the picture's own: a height of 8 lines
  // is enough for that.
  const FontCase cases[] = {
      {"no font", xbin(2, 1, 16, 0, "AAAA"), false},
      {"blanks in a font of blanks", xbin(2, 1, 16, 2, blankFont16 + " \x07\xff\x07"s), false},
      {"a glyph that is no blank there",
       xbin(2, 1, 16, 2,
            blankFont16 + " \x07"
                          "A\x07"s),
       true},
      {"glyphs of 8 lines", xbin(2, 1, 8, 2, blankFont8 + " \x07 \x07"s), true},
  };
  for (const FontCase& font : cases) {
    BinaryPicture picture;
    ASSERT_EQ(readXBin(font.bytes, picture), BinaryPictureFault::none) << font.what;
    EXPECT_EQ(picture.ownFont, font.ownFont) << font.what;
    EXPECT_EQ(writeBinaryPicture(picture, kDosTarget).ownFont, font.ownFont) << font.what;
  }
}

TEST(XBinReading, EachFaultIsToldByName) {
  struct FaultCase {
    std::string bytes;
    BinaryPictureFault fault;
  };
  // Sixteen colours of three bytes each; the case below drops one byte to cut it short.
  const std::string palette(48, '\0');
  // Each entry breaks one rule, and some also fix which fault comes first. With flag 16 a font
  // needs 4,096 bytes at 8 lines, so 2,048 is a font cut short and the full length is refused for
  // its 512 characters. The last entry has no cells at all, yet its 256 x 65,535 size is what gets
  // reported.
  const FaultCase cases[] = {
      {"XBIN\x1a\x02\x00\x01"s, BinaryPictureFault::headerCutShort},
      {xbin(0, 1, 16, 0, ""), BinaryPictureFault::widthZero},
      {xbin(2, 0, 16, 0, ""), BinaryPictureFault::heightZero},
      {xbin(4097, 1, 16, 0, ""), BinaryPictureFault::tooWide},
      {xbin(2, 1, 16, 1, palette.substr(1)), BinaryPictureFault::paletteCutShort},
      {xbin(2, 1, 8, 2, std::string(8 * 256 - 1, '\0')), BinaryPictureFault::fontCutShort},
      {xbin(2, 1, 8, 2 | 16, std::string(8 * 256, '\0')), BinaryPictureFault::fontCutShort},
      {xbin(2, 1, 8, 2 | 16, std::string(2 * 8 * 256, '\0') + "AAAA"),
       BinaryPictureFault::characters512},
      {xbin(2, 1, 16, 0, "AAA"), BinaryPictureFault::cellsCutShort},
      {xbin(2, 1, 16, 0, "AAAAA"), BinaryPictureFault::cellsPastEnd},
      {xbin(2, 2, 16, 4,
            "\xC1"
            "A\x07"s),
       BinaryPictureFault::cellsCutShort},  // no more runs
      {xbin(2, 1, 16, 4,
            "\x01"
            "A\x07"
            "B"s),
       BinaryPictureFault::cellsCutShort},  // in a run
      {xbin(2, 1, 16, 4,
            "\xC2"
            "A\x07"s),
       BinaryPictureFault::runPastEnd},
      {xbin(2, 1, 16, 4,
            "\xC1"
            "A\x07\xC0"s),
       BinaryPictureFault::cellsPastEnd},
      {xbin(256, 0xFFFF, 16, 4, ""), BinaryPictureFault::tooLarge},
  };
  for (const FaultCase& fault : cases) {
    BinaryPicture picture;
    // Sixteen bytes cover the header and the first data, and keep a whole font out of the message.
    EXPECT_EQ(readXBin(fault.bytes, picture), fault.fault)
        << testing::printable(fault.bytes.substr(0, 16)) << ": " << faultText(fault.fault);
    EXPECT_NE(faultText(fault.fault), "");
  }
}

// BIN data has no header, so the caller gives the width and the meaning of the top attribute bit.
// Six bytes are three cells, which at width 2 make two rows, the last filled up with a space of
// attribute 0.
TEST(BinReading, RowsOfTheWidthGivenAndABlankEndOfTheLast) {
  BinaryPicture picture;
  ASSERT_EQ(readBin("A\x01"
                    "B\x02"
                    "C\x83"s,
                    2, true, picture),
            BinaryPictureFault::none);
  EXPECT_EQ(picture.height, 2);
  EXPECT_TRUE(picture.iceColours);
  EXPECT_EQ(glyphsOf(picture, 1), "AB");
  EXPECT_EQ(glyphsOf(picture, 2), "C ");
  EXPECT_EQ(attributesOf(picture, 2), (std::vector<int>{0x83, 0}));

  // Three bytes are a cell and a half, a fault, whereas a row that lacks whole cells is filled up.
  EXPECT_EQ(readBin("A\x01"
                    "B"s,
                    2, false, picture),
            BinaryPictureFault::cellsCutShort);
  EXPECT_EQ(readBin("A\x01"s, 0, false, picture), BinaryPictureFault::widthZero);
  EXPECT_EQ(readBin("A\x01"s, 4098, false, picture), BinaryPictureFault::tooWide);
  EXPECT_EQ(picture.width, 4098);  // for the skip line
  EXPECT_EQ(readBin("A\x01"s, 4096, false, picture), BinaryPictureFault::none);
  // No bytes make no rows, so empty data is told as a height of zero.
  EXPECT_EQ(readBin("", 160, false, picture), BinaryPictureFault::heightZero);
}

TEST(BinaryPictureWriting, ControlGlyphsGetStandInsInTheDosFormsOnly) {
  std::string cells;
  // Ten glyphs with attribute 7 make one row at width 10. The NUL comes last, where it is a
  // trailing blank, and neither form writes it out.
  for (char glyph : "\x07\x08\x09\x0a\x0c\x0d\x1a\x1b\x01\x00"s) cells += {glyph, '\x07'};
  BinaryPicture picture;
  ASSERT_EQ(readBin(cells, 10, false, picture), BinaryPictureFault::none);
  const BinaryPictureOutput utf8 = writeBinaryPicture(picture, kUtf8Target);
  EXPECT_EQ(utf8.standInGlyphs, 0);
  EXPECT_EQ(utf8.bytes, "\x1b[0;38;2;170;170;170m•◘○◙♀♪→←☺\x1b[0m\r\n");
  for (const DisplayTarget* target : {&kDosTarget, &kSyncTermTarget}) {
    ASSERT_EQ(readBin(cells, 10, false, picture), BinaryPictureFault::none);
    const BinaryPictureOutput output = writeBinaryPicture(picture, *target);
    // Of the ten, 01 passes as it is and the NUL is not written, which leaves eight glyphs to
    // replace: 07 becomes F9, for one, and 1B becomes 11.
    EXPECT_EQ(output.standInGlyphs, 8) << target->name;
    EXPECT_EQ(output.bytes, "\x1b[0m\xf9\xdbo\xdb\x0b\x0e\x10\x11\x01\r\n"s) << target->name;
  }
}

}  // namespace
}  // namespace kestralo
