/*
 * FinalScreen is drawn on through a small helper and then read back cell by cell. The tests pin
 * down which draws are accepted, what the cells then hold, how RGB colours become table indexes,
 * and where the limits on bytes and on colours make a draw fail. A screen needs begin with a width
 * before it is drawn on, and another begin starts an empty picture.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "picture/final_screen.h"

namespace kestralo {
namespace {

// Passes on the result of FinalScreen::draw, so a test can also expect a refusal.
bool draw(FinalScreen& screen, int row, int col, std::string_view glyphs, TextAttribute attribute,
          RgbColour foreground = kNoRgb, RgbColour background = kNoRgb) {
  return screen.draw(row, col, reinterpret_cast<const unsigned char*>(glyphs.data()), glyphs.size(),
                     attribute, foreground, background);
}

TEST(FinalScreen, KeepsTheLastGlyphOfEachCellAndGrowsOnlyDownwards) {
  FinalScreen screen;
  screen.begin(8);
  EXPECT_TRUE(screen.empty());
  ASSERT_TRUE(draw(screen, 3, 2, "abc", 0x1E));
  ASSERT_TRUE(draw(screen, 3, 3, "X", 0x07));  // over a cell of the same row
  ASSERT_TRUE(draw(screen, 6, 8, "Z", 0x0F));
  // Row 5 holds nothing yet, but row 6 has been drawn on, and that alone closes it.
  EXPECT_FALSE(draw(screen, 5, 1, "!", 0x07)) << "above the lowest row drawn on";
  EXPECT_EQ(screen.firstRow(), 3);
  EXPECT_EQ(screen.lastRow(), 6);

  // The cells count from 0, the columns from 1: "abc" from column 2 lies in row[1] to row[3].
  const PictureCell* row = screen.row(3);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row[0], PictureCell{});  // never drawn: a blank in 7 on 0
  EXPECT_EQ(row[1], (PictureCell{'a', 0x1E, 0, 0}));
  EXPECT_EQ(row[2], (PictureCell{'X', 0x07, 0, 0}));
  EXPECT_EQ(row[3], (PictureCell{'c', 0x1E, 0, 0}));
  EXPECT_EQ(screen.row(4), nullptr) << "a row passed over takes no cells";
  EXPECT_EQ(screen.row(2), nullptr);
  EXPECT_EQ(screen.row(6)[7], (PictureCell{'Z', 0x0F, 0, 0}));

  screen.begin(8);
  EXPECT_TRUE(screen.empty());
  EXPECT_TRUE(draw(screen, 1, 1, "a", 0x07)) << "a new picture starts at the top again";
}

TEST(FinalScreen, RgbColoursAreKeptAsIndexesIntoTheTable) {
  FinalScreen screen;
  screen.begin(80);
  // Index 0 stands for no RGB colour, so 0x102030 gets 1; its second use, as a background, finds 1
  // again.
  ASSERT_TRUE(draw(screen, 1, 1, "a", 0x07, 0x102030, kNoRgb));
  ASSERT_TRUE(draw(screen, 1, 2, "b", 0x07, 0x000000, 0x102030));
  const PictureCell* row = screen.row(1);
  EXPECT_EQ(row[0].foregroundRgb, 1);
  EXPECT_EQ(row[0].backgroundRgb, 0);
  EXPECT_EQ(row[1].foregroundRgb, 2);  // black is a colour like any other
  EXPECT_EQ(row[1].backgroundRgb, 1);
  EXPECT_EQ(screen.rgbColours(), (std::vector<RgbColour>{kNoRgb, 0x102030, 0x000000}));
}

TEST(FinalScreen, ARowBeyondTheByteLimitIsNotDrawn) {
  FinalScreen screen(3 * 10 * sizeof(PictureCell));  // three rows of ten cells
  screen.begin(10);
  EXPECT_TRUE(draw(screen, 1, 1, "a", 7));
  EXPECT_TRUE(draw(screen, 9, 1, "b", 7)) << "rows passed over take no cells";
  EXPECT_TRUE(draw(screen, 20, 1, "c", 7));
  // Rows 1, 9 and 20 have used up the three rows of cells, so a fourth is refused.
  EXPECT_FALSE(draw(screen, 21, 1, "d", 7));
  EXPECT_TRUE(draw(screen, 20, 5, "e", 7)) << "the rows already drawn on stay open";
}

TEST(FinalScreen, TheTableHoldsAtMostAsManyColoursAsAnIndexTells) {
  FinalScreen screen;
  screen.begin(8);
  // The 65535 colours from 0 to 65534 take the indexes 1 to 65535, the last that 16 bits can hold.
  for (RgbColour colour = 0; colour < 65535; ++colour) ASSERT_NE(screen.rgbIndex(colour), 0);
  EXPECT_FALSE(screen.rgbTableFull());
  // 0x123456 is above 65534 and so is new; the 0 here means there was no room.
  EXPECT_EQ(screen.rgbIndex(0x123456), 0);
  // Became true only with the refused colour, not when the last index was taken.
  EXPECT_TRUE(screen.rgbTableFull());
  EXPECT_FALSE(draw(screen, 1, 1, "a", 7, 0x654321, kNoRgb));
}

}  // namespace
}  // namespace kestralo
