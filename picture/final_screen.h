// The final screen of a still picture: per cell the glyph and the colours it shows in, as the
// input leaves them. It is filled while the input is read and only ever grows downwards: a
// still picture never draws above the lowest row it has drawn on, so a row, once passed, is
// final. Rows that nothing is drawn on take no cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ansi/colours.h"

namespace kestralo {

// An RGB colour of a picture as its index into the picture's table of RGB colours; 0 for none.
using RgbIndex = std::uint16_t;

struct PictureCell {
  std::uint8_t glyph = ' ';
  std::uint8_t attribute = 7;  // TextAttribute
  RgbIndex foregroundRgb = 0;
  RgbIndex backgroundRgb = 0;

  friend bool operator==(const PictureCell&, const PictureCell&) = default;
};

class FinalScreen {
 public:
  static constexpr std::size_t kDefaultByteLimit = std::size_t{64} << 20;

  // A screen whose cells may take at most `byteLimit` bytes.
  explicit FinalScreen(std::size_t byteLimit = kDefaultByteLimit);

  // Starts an empty screen of `width` columns.
  void begin(int width);

  // Draws `count` glyphs from column `col` of `row` on, all within the row, in one attribute
  // and RGB colours. False, with nothing drawn, when the row lies above the lowest row drawn
  // on, when the cells down to it would pass the byte limit, or when the picture would hold
  // more RGB colours than an index can tell apart.
  bool draw(int row, int col, const unsigned char* glyphs, std::size_t count,
            TextAttribute attribute, RgbColour foreground, RgbColour background);

  // The index of an RGB colour, which is added to the table when it is new; 0 for kNoRgb, and
  // also when the table is full (check rgbTableFull()).
  RgbIndex rgbIndex(RgbColour colour);
  bool rgbTableFull() const { return rgbTableFull_; }

  int width() const { return width_; }
  bool empty() const { return firstRow_ == 0; }
  // The first and the lowest row drawn on; 0 while the screen is empty.
  int firstRow() const { return firstRow_; }
  int lastRow() const { return lastRow_; }
  // The `width` cells of a row, or nullptr for a row that nothing was drawn on.
  const PictureCell* row(int r) const;
  // The same, to change the cells drawn.
  PictureCell* row(int r) {
    return const_cast<PictureCell*>(static_cast<const FinalScreen&>(*this).row(r));
  }
  // The colour of each RGB index; index 0 stands for none.
  const std::vector<RgbColour>& rgbColours() const { return rgbColours_; }

 private:
  static constexpr std::uint32_t kNoCells = 0xFFFFFFFF;

  std::size_t cellLimit_;
  int width_ = kDefaultWidth;
  int firstRow_ = 0;
  int lastRow_ = 0;
  std::vector<PictureCell> cells_;        // the rows drawn on, in order, `width_` cells each
  std::vector<std::uint32_t> rowStarts_;  // per row from firstRow_: its first cell, or kNoCells
  std::vector<RgbColour> rgbColours_{kNoRgb};
  std::unordered_map<RgbColour, RgbIndex> rgbIndexes_;
  bool rgbTableFull_ = false;
  // The last colour looked up, as most runs repeat it.
  RgbColour lastRgb_ = kNoRgb;
  RgbIndex lastRgbIndex_ = 0;
};

}  // namespace kestralo
