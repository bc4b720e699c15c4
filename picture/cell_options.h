// The ways of drawing a cell of a still picture: what a cell shows, and so which glyphs and
// colours show it the same. What does not show need not be kept:
//   - a blank (space, NUL, 255) shows no foreground and no intensity;
//   - a full block (219) shows no background, unless it blinks;
//   - a full block in a colour without intensity is a blank on that background, when neither
//     blinks; so is a glyph drawn in its own background's colour;
//   - the half blocks 220/223 and 221/222 are each other with the colours swapped, when
//     neither blinks and the foreground has no intensity (a background cannot hold it).
// Two cells are drawn alike only when they look the same with blink ignored, with blink as a
// bright background (iCE) and with blink blinking the glyph: blink is always kept, also on a
// blank, where it brightens the background.
#pragma once

#include <cstdint>

#include "picture/colour_changes.h"
#include "picture/final_screen.h"

namespace kestralo {

inline constexpr unsigned char kSpace = ' ';
inline constexpr unsigned char kFullBlock = 219;

// One way of drawing a cell: a glyph, and the colour bits (of a ColourState) that it needs:
// `value` within `care`. A plane outside `care` does not show.
struct CellOption {
  std::uint64_t value = 0;
  std::uint64_t care = ColourState::kAllColours;
  unsigned char glyph = kSpace;
};

// The palette values of each plane that a cell's options fix, as bits of a mask (foreground:
// colour and intensity, 16 values; background: colour, 8 values), and whether an option leaves
// the plane free.
struct PlaneNeeds {
  std::uint16_t foreground = 0;
  std::uint8_t background = 0;
  bool foregroundFree = false;
  bool backgroundFree = false;
};

struct CellOptions {
  CellOption option[2];
  int count = 0;
  bool empty = false;  // it shows as a black blank, as a cell never drawn does
  PlaneNeeds needs;
};

CellOptions cellOptions(const PictureCell& cell);

}  // namespace kestralo
