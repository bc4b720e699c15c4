// The two pictures of one terminal that the optimizer keeps in step: the screen as the
// input drives it, and the terminal as the output written so far has left it.
#pragma once

#include <cstdint>

#include "ansi/colours.h"

namespace kestralo {

// The screen is treated as this many rows deep.
inline constexpr int kMaxRow = 32767;

// The screen as the input has driven it. Positions are 1-based.
struct ScreenModel {
  int row = 0;
  int col = 0;
  int foreground = 0;  // PC colour 0-7, +8 intensity, +16 blink
  int background = 0;  // PC colour 0-7
  // The RGB colour a plane shows over its palette colour, set by "ESC[1;R;G;Bt" (foreground)
  // and "ESC[0;R;G;Bt" (background) and ended by the colour values that set the plane anew.
  RgbColour foregroundRgb = kNoRgb;
  RgbColour backgroundRgb = kNoRgb;
  int scrollTop = 0;
  int scrollBottom = 0;
  int width = 0;
  int maxRow = 0;
  // Written only by save cursor, read only by restore cursor; 0 at the start of each file.
  int savedRow = 0;
  int savedCol = 0;
  int savedPositionMode = 0;
};

// Which cursor forms the movement encoder may use.
enum PositionMode : int {
  kRelativeOnly = 0,      // relative moves, CR, LF (and spaces in linear mode)
  kAbsolutePending = -1,  // the next move inside the scroll region is absolute
  kAbsoluteUsable = 2,    // absolute positioning is a candidate (normal mode)
};

// Whether the attribute encoder writes colour sequences at all.
enum AttributeMode : int {
  kAttributesDormant = 0,
  kAttributesActive = -1,
};

// The terminal as the output written so far has left it. Its RGB colours are known with its
// attribute: while that is unknown, the next colour sequence begins with a reset, which ends
// any RGB colour.
struct EmitState {
  int row = 0;
  int col = 0;
  TextAttribute attribute = kUnknownAttribute;
  int positionMode = kRelativeOnly;
  int attributeMode = kAttributesDormant;
  RgbColour foregroundRgb = kNoRgb;
  RgbColour backgroundRgb = kNoRgb;

  friend bool operator==(const EmitState&, const EmitState&) = default;
};

// Colours as a terminal shows them: the palette attribute and the RGB colour of each plane.
// The colour encoder brings the terminal to such colours.
struct Colours {
  TextAttribute attribute = kUnknownAttribute;
  RgbColour foregroundRgb = kNoRgb;
  RgbColour backgroundRgb = kNoRgb;

  friend bool operator==(const Colours&, const Colours&) = default;
};

// The TextAttribute of the model's current colours: colour and intensity stay in bits 0-3,
// blink (16) moves to bit 7, the background goes to bits 4-6.
constexpr TextAttribute packAttribute(const ScreenModel& model) {
  return (model.foreground & 15) | ((model.foreground & 16) << 3) | (model.background << 4);
}

// The colours the output has left the terminal in.
constexpr Colours coloursOf(const EmitState& emit) {
  return {emit.attribute, emit.foregroundRgb, emit.backgroundRgb};
}
constexpr void setColours(EmitState& emit, const Colours& colours) {
  emit.attribute = colours.attribute;
  emit.foregroundRgb = colours.foregroundRgb;
  emit.backgroundRgb = colours.backgroundRgb;
}

}  // namespace kestralo
