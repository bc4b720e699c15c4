// The colours of a UTF-8 terminal as the targets "utf8" and "utf8-16" state them, and the SGR
// sequences that change them. A PC attribute shows as a pen: its foreground with intensity as
// a colour of its own (never SGR 1), its background, black as the terminal's own background,
// and blink as the bright background it shows with iCE colours, else as SGR 5.
#pragma once

#include <cstdint>
#include <string>

#include "ansi/colours.h"
#include "picture/display_target.h"

namespace kestralo {

struct TerminalPen {
  static constexpr std::int32_t kOwnBackground = -1;
  // With ColourForms::trueColour 0xRRGGBB, with ColourForms::sixteen a palette colour 0-15.
  std::int32_t foreground = 7;
  std::int32_t background = kOwnBackground;  // the same, or kOwnBackground
  bool blink = false;

  friend constexpr bool operator==(const TerminalPen&, const TerminalPen&) = default;
};

// How a plane in an RGB colour shows in the forms: the colour itself, or the nearest of 16.
std::int32_t penColourOf(ColourForms forms, RgbColour rgb);
// The pen of a palette colour (PC order, 0-15).
std::int32_t penPaletteColour(ColourForms forms, int colour);

// The pen of an attribute with RGB colours over it (kNoRgb for none).
TerminalPen penOf(ColourForms forms, bool iceColours, TextAttribute attribute,
                  RgbColour foreground = kNoRgb, RgbColour background = kNoRgb);

// The length of the SGR parameter that sets a plane to a pen colour.
int colourParameterLength(ColourForms forms, bool background, std::int32_t colour);

// The bytes of the shortest SGR sequence from one pen to another (0 when they are equal);
// from an unknown pen (`from` nullptr) it begins with a reset and states the whole pen.
int penChangeLength(ColourForms forms, const TerminalPen* from, const TerminalPen& to);
// The same from the lengths of the parameters that set `to`'s foreground and background, for
// callers that keep them.
int penChangeLength(const TerminalPen* from, const TerminalPen& to, int foregroundLength,
                    int backgroundLength);
void writePenChange(ColourForms forms, const TerminalPen* from, const TerminalPen& to,
                    std::string& out);

}  // namespace kestralo
