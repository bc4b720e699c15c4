#include "picture/cell_options.h"

namespace kestralo {
namespace {

using Bits = std::uint64_t;
constexpr Bits kForeground = ColourState::kForegroundPlane;
constexpr Bits kBackground = ColourState::kBackgroundPlane;
constexpr Bits kForegroundPalette = 0x0F;  // colour and intensity
constexpr Bits kBackgroundPalette = 0x70;
constexpr Bits kForegroundRgb = kForeground & ~kForegroundPalette;
constexpr Bits kBackgroundRgb = kBackground & ~kBackgroundPalette;
constexpr Bits kBlink = ColourState::kBlink;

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

// A cell in one colour, without blink: a blank on that background, or a full block in that
// colour. A palette colour is one without intensity, which a background cannot hold; over an
// RGB colour the palette colour of its plane does not show, nor, on a background, blink.
void addSolidPalette(CellOptions& cell, Bits colour) {
  add(cell, kSpace, kBackground | kBlink, colour << 4);
  add(cell, kFullBlock, kForeground | kBlink, colour);
}

void addSolidRgb(CellOptions& cell, Bits rgb) {
  add(cell, kSpace, kBackgroundRgb, rgb << 24);
  add(cell, kFullBlock, kForegroundRgb | kBlink, rgb << 8);
}

void findNeeds(CellOptions& cell) {
  PlaneNeeds& needs = cell.needs;
  for (int i = 0; i < cell.count; ++i) {
    const CellOption& option = cell.option[i];
    if ((option.care & kForegroundPalette) == 0) {
      needs.foregroundFree = true;
    } else if ((option.value & kForeground) <= kForegroundPalette) {
      needs.foreground |= static_cast<std::uint16_t>(1u << (option.value & kForegroundPalette));
    }
    if ((option.care & kBackgroundPalette) == 0) {
      needs.backgroundFree = true;
    } else if ((option.value & kBackground) <= kBackgroundPalette) {
      needs.background |= static_cast<std::uint8_t>(1u << ((option.value >> 4) & 7));
    }
  }
}

}  // namespace

CellOptions cellOptions(const PictureCell& cell) {
  CellOptions options;
  const Bits bits = ColourState(cell.attribute, cell.foregroundRgb, cell.backgroundRgb).bits();
  const bool blink = (bits & kBlink) != 0;
  const Bits foreground = bits & kForegroundPalette;
  const Bits background = (bits & kBackgroundPalette) >> 4;
  const Bits foregroundRgb = cell.foregroundRgb;
  const Bits backgroundRgb = cell.backgroundRgb;
  const unsigned char glyph = cell.glyph;
  if (isBlank(glyph)) {
    if (backgroundRgb != 0) {
      addSolidRgb(options, backgroundRgb);
    } else if (!blink) {
      addSolidPalette(options, background);
    } else {
      add(options, kSpace, kBackground | kBlink, bits & (kBackground | kBlink));
    }
  } else if (glyph == kFullBlock && !blink && foregroundRgb != 0) {
    addSolidRgb(options, foregroundRgb);
  } else if (glyph == kFullBlock && !blink) {
    if (foreground <= 7) {
      addSolidPalette(options, foreground);
    } else {
      add(options, kFullBlock, kForeground | kBlink, foreground);
    }
  } else if (!blink && foregroundRgb == 0 && backgroundRgb == 0 && foreground == background) {
    addSolidPalette(options, background);  // a glyph in its background's colour
  } else if (!blink && foregroundRgb != 0 && foregroundRgb == backgroundRgb) {
    addSolidRgb(options, backgroundRgb);
  } else {
    // A plane in a palette colour has no RGB colour; over an RGB colour the palette colour
    // does not show.
    const Bits care = (foregroundRgb != 0 ? kForegroundRgb : kForeground) |
                      (backgroundRgb != 0 ? kBackgroundRgb : kBackground) | kBlink;
    add(options, glyph, care, bits & care);
    if (foregroundRgb == 0 && backgroundRgb == 0 && !blink && foreground <= 7 &&
        swappedHalf(glyph) != 0)
      add(options, swappedHalf(glyph), care, background | (foreground << 4));
  }
  const CellOption& first = options.option[0];
  options.empty = first.glyph == kSpace && first.care == (kBackground | kBlink) && first.value == 0;
  findNeeds(options);
  return options;
}

}  // namespace kestralo
