// The colours of ANSI art as both the stream optimizer and the picture writer see them: the PC
// text attribute, true-colour values and the widths a drawing may have.
#pragma once

#include <cstdint>

namespace kestralo {

// The PC text attribute byte: bits 0-2 foreground colour, bit 3 intensity, bits 4-6
// background colour, bit 7 blink (colours in PC order). -1 means "unknown" and occurs only
// in EmitState::attribute.
using TextAttribute = int;

inline constexpr TextAttribute kUnknownAttribute = -1;

// A true-colour value 0xRRGGBB, or kNoRgb when the plane shows its palette colour.
using RgbColour = std::uint32_t;
inline constexpr RgbColour kNoRgb = 0xFFFFFFFF;

// The widths a drawing may have, in columns.
inline constexpr int kDefaultWidth = 80;
inline constexpr int kMinWidth = 8;
inline constexpr int kMaxWidth = 4096;

// The four parts of a TextAttribute (not the unknown one), each as a plain number.
struct AttributeParts {
  int colour, intensity, background, blink;
};

constexpr AttributeParts splitAttribute(TextAttribute attribute) {
  return {attribute & 7, (attribute & 8) / 8, (attribute & 0x70) / 16, attribute / 128};
}

}  // namespace kestralo
