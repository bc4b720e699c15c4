#include "engine/cell_options.h"

namespace kestralo {
namespace {

using Bits = std::uint64_t;
constexpr Bits kForeground = ColourState::kForegroundPlane;
constexpr Bits kBackground = ColourState::kBackgroundPlane;
constexpr Bits kBlink = ColourState::kBlink;
constexpr Bits kAllColours = ColourState::kAllColours;

constexpr bool isBlank(unsigned char glyph) {
  return glyph == ' ' || glyph == 0 || glyph == 255;
}

// The half blocks that show the same with their colours swapped: lower and upper, left and
// right; 0 for any other glyph.
constexpr unsigned char swappedHalf(unsigned char glyph) {
  switch (glyph) {
    case 220: return 223;
    case 223: return 220;
    case 221: return 222;
    case 222: return 221;
    default: return 0;
  }
}

void add(CellOptions& cell, unsigned char glyph, Bits care, Bits value) {
  cell.option[cell.count++] = {value, care, glyph};
}

// A cell in one palette colour, without blink: a blank on that background, or a full block
// in that colour.
void addSolid(CellOptions& cell, Bits colour) {
  add(cell, kSpace, kBackground | kBlink, colour << 4);
  add(cell, kFullBlock, kForeground | kBlink, colour);
}

void findNeeds(CellOptions& cell) {
  PlaneNeeds& needs = cell.needs;
  for (int i = 0; i < cell.count; ++i) {
    const CellOption& option = cell.option[i];
    if ((option.care & kForeground) == 0) {
      needs.foregroundFree = true;
    } else if ((option.value & kForeground) <= 0x0F) {
      needs.foreground |= static_cast<std::uint16_t>(1u << (option.value & 0x0F));
    }
    if ((option.care & kBackground) == 0) {
      needs.backgroundFree = true;
    } else if ((option.value & kBackground) <= 0x70) {
      needs.background |= static_cast<std::uint8_t>(1u << ((option.value >> 4) & 7));
    }
  }
}

}  // namespace

CellOptions cellOptions(const PictureCell& cell) {
  CellOptions options;
  const Bits bits = ColourState(cell.attribute, cell.foregroundRgb, cell.backgroundRgb).bits();
  const Bits blink = bits & kBlink;
  const Bits foreground = bits & kForeground;  // colour and intensity, or an RGB colour
  const Bits background = (bits & kBackground) >> 4;
  const bool palette = (bits >> 8) == 0;
  const unsigned char glyph = cell.glyph;
  if (isBlank(glyph)) {
    if (blink == 0 && background <= 7) {
      addSolid(options, background);
    } else {
      add(options, kSpace, kBackground | kBlink, bits & (kBackground | kBlink));
    }
  } else if (glyph == kFullBlock && blink == 0) {
    if (foreground <= 7) {
      addSolid(options, foreground);
    } else {
      add(options, kFullBlock, kForeground | kBlink, foreground);
    }
  } else if (palette && blink == 0 && foreground == background) {
    addSolid(options, background);  // a glyph in its background's colour
  } else {
    add(options, glyph, kAllColours, bits);
    if (palette && blink == 0 && (bits & 8) == 0 && swappedHalf(glyph) != 0)
      add(options, swappedHalf(glyph), kAllColours, background | ((bits & 7) << 4));
  }
  const CellOption& first = options.option[0];
  options.empty = first.glyph == kSpace && first.care == (kBackground | kBlink) && first.value == 0;
  findNeeds(options);
  return options;
}

}  // namespace kestralo
