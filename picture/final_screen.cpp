/*
 * Keeps the picture's drawn rows end to end in one vector, with a list of row starts to find them
 * by. RGB colours are stored as 16-bit indexes, found through a map with the last lookup cached in
 * front of it.
 */
#include "picture/final_screen.h"

#include <algorithm>
#include <limits>

namespace kestralo {

FinalScreen::FinalScreen(std::size_t byteLimit) : cellLimit_(byteLimit / sizeof(PictureCell)) {}

void FinalScreen::begin(int width) {
  width_ = width;
  firstRow_ = 0;
  lastRow_ = 0;
  cells_.clear();
  rowStarts_.clear();
  // Entry 0 is taken from the start, so the first real colour gets index 1.
  rgbColours_.assign(1, kNoRgb);
  rgbIndexes_.clear();
  rgbTableFull_ = false;
  lastRgb_ = kNoRgb;
  lastRgbIndex_ = 0;
}

RgbIndex FinalScreen::rgbIndex(RgbColour colour) {
  if (colour == lastRgb_) return lastRgbIndex_;
  RgbIndex index = 0;
  if (colour != kNoRgb) {
    const auto found = rgbIndexes_.find(colour);
    if (found != rgbIndexes_.end()) {
      index = found->second;
    } else if (rgbColours_.size() <= std::numeric_limits<RgbIndex>::max()) {
      index = static_cast<RgbIndex>(rgbColours_.size());
      rgbColours_.push_back(colour);
      rgbIndexes_.emplace(colour, index);
    } else {
      // Leaves before the cache is updated, so the refused colour is not remembered as index 0.
      // The flag holds until begin().
      rgbTableFull_ = true;
      return 0;
    }
  }
  lastRgb_ = colour;
  lastRgbIndex_ = index;
  return index;
}

bool FinalScreen::draw(int row, int col, const unsigned char* glyphs, std::size_t count,
                       TextAttribute attribute, RgbColour foreground, RgbColour background) {
  if (row < lastRow_) return false;
  if (row > lastRow_) {
    if (cells_.size() + static_cast<std::size_t>(width_) > cellLimit_) return false;
    if (firstRow_ == 0) firstRow_ = row;
    // Skipped rows get kNoCells: with only row 3 drawn, row 6 pads the list to three entries (rows
    // 3 to 5) and then adds its own.
    rowStarts_.resize(static_cast<std::size_t>(row - firstRow_), kNoCells);
    rowStarts_.push_back(static_cast<std::uint32_t>(cells_.size()));
    // Grown by doubling, but never beyond the limit.
    if (cells_.size() + static_cast<std::size_t>(width_) > cells_.capacity()) {
      cells_.reserve(std::min(
          cellLimit_,
          std::max(2 * cells_.capacity(), cells_.size() + static_cast<std::size_t>(width_))));
    }
    cells_.resize(cells_.size() + static_cast<std::size_t>(width_));
    lastRow_ = row;
  }
  PictureCell colours;
  colours.attribute = static_cast<std::uint8_t>(attribute);
  colours.foregroundRgb = rgbIndex(foreground);
  colours.backgroundRgb = rgbIndex(background);
  if (rgbTableFull_) return false;
  // Row is the lowest one here, so its start is the last entry; columns count from 1.
  PictureCell* cell = &cells_[rowStarts_.back() + static_cast<std::size_t>(col - 1)];
  for (std::size_t i = 0; i < count; ++i) {
    colours.glyph = glyphs[i];
    cell[i] = colours;
  }
  return true;
}

const PictureCell* FinalScreen::row(int r) const {
  // On an empty screen row 0 would pass both range checks, hence the third. The pointer given
  // lasts only until draw() adds a row.
  if (r < firstRow_ || r > lastRow_ || firstRow_ == 0) return nullptr;
  const std::uint32_t start = rowStarts_[static_cast<std::size_t>(r - firstRow_)];
  return start == kNoCells ? nullptr : &cells_[start];
}

}  // namespace kestralo
