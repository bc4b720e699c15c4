/*
 * Turns a PC attribute with optional RGB colours into a pen, and the step from one pen to another
 * into a single SGR sequence or its byte count. penOf settles intensity, blink and black first, so
 * the later functions only compare and print plain values. Measuring and writing make the same
 * choices in separate code: change them together, or the lengths stop matching the bytes. No state
 * is kept here; the caller supplies the pen in force.
 */
#include "picture/terminal_pen.h"

#include "ansi/byte_forms.h"
#include "ansi/sgr_codes.h"

namespace kestralo {

// The SGR parameters of a plane's colour: "38;2;R;G;B" / "48;2;R;G;B", or "3x", "9x", "4x",
// "10x" (ANSI order), or "49" for the terminal's own background.
int colourParameterLength(ColourForms forms, bool background, std::int32_t colour) {
  if (background && colour == TerminalPen::kOwnBackground) return 2;
  if (forms == ColourForms::sixteen) return background && colour >= 8 ? 3 : 2;
  const auto rgb = static_cast<std::uint32_t>(colour);
  // The 7 covers "38;2;" and the two semicolons between the numbers: 0xFF8000 gives
  // "38;2;255;128;0", 7 + 3 + 3 + 1 = 14 bytes.
  return 7 + forms::decimalLength(static_cast<int>(rgb >> 16)) +
         forms::decimalLength(static_cast<int>((rgb >> 8) & 0xFF)) +
         forms::decimalLength(static_cast<int>(rgb & 0xFF));
}

namespace {

void writeColourParameter(ColourForms forms, bool background, std::int32_t colour,
                          std::string& out) {
  if (background && colour == TerminalPen::kOwnBackground) {
    out += "49";
    return;
  }
  if (forms == ColourForms::sixteen) {
    // target_stream.cpp uses this table from ANSI to PC, here it runs from PC to ANSI, so it must
    // be its own inverse. Colour 12 has low bits 4 and is written "91" as a foreground.
    const int ansi = ColorMap[static_cast<std::size_t>(colour & 7)];
    const bool bright = colour >= 8;
    out += background ? (bright ? "10" : "4") : (bright ? "9" : "3");
    out += static_cast<char>('0' + ansi);
    return;
  }
  out += background ? "48;2" : "38;2";
  for (int shift = 16; shift >= 0; shift -= 8) {
    out += ';';
    out += std::to_string((static_cast<std::uint32_t>(colour) >> shift) & 0xFF);
  }
}

}  // namespace

std::int32_t penColourOf(ColourForms forms, RgbColour rgb) {
  if (forms == ColourForms::sixteen) return nearestPaletteColour(rgb);
  // The mask keeps the value within 24 bits, so an RGB colour cannot collide with kOwnBackground,
  // which is -1.
  return static_cast<std::int32_t>(rgb & 0xFFFFFF);
}

std::int32_t penPaletteColour(ColourForms forms, int colour) {
  if (forms == ColourForms::sixteen) return colour;
  return static_cast<std::int32_t>(kVgaPalette[static_cast<std::size_t>(colour & 15)]);
}

TerminalPen penOf(ColourForms forms, bool iceColours, TextAttribute attribute, RgbColour foreground,
                  RgbColour background) {
  const AttributeParts parts = splitAttribute(attribute);
  TerminalPen pen;
  pen.foreground = foreground != kNoRgb
                       ? penColourOf(forms, foreground)
                       : penPaletteColour(forms, parts.colour + 8 * parts.intensity);
  // An RGB colour replaces the palette colour whole, iCE brightness included. With sixteen
  // colours, one whose nearest entry is 0 also ends as the terminal's own background below.
  pen.background =
      background != kNoRgb
          ? penColourOf(forms, background)
          : penPaletteColour(forms, parts.background + (iceColours ? 8 : 0) * parts.blink);
  // Black is the terminal's own background, as every blank cell on black shows.
  if (pen.background == penPaletteColour(forms, 0)) pen.background = TerminalPen::kOwnBackground;
  pen.blink = !iceColours && parts.blink != 0;
  return pen;
}

int penChangeLength(ColourForms forms, const TerminalPen* from, const TerminalPen& to) {
  return penChangeLength(from, to, colourParameterLength(forms, false, to.foreground),
                         colourParameterLength(forms, true, to.background));
}

int penChangeLength(const TerminalPen* from, const TerminalPen& to, int foregroundLength,
                    int backgroundLength) {
  int parameters = 0, length = 0;
  auto add = [&](int bytes) {
    ++parameters;
    length += bytes;
  };
  // The leading reset already gives the own background and no blink, so those cost nothing; the
  // foreground is always stated.
  if (from == nullptr) {
    add(1);  // 0
    add(foregroundLength);
    if (to.background != TerminalPen::kOwnBackground) add(backgroundLength);
    if (to.blink) add(1);
  } else {
    if (from->foreground != to.foreground) add(foregroundLength);
    if (from->background != to.background) add(backgroundLength);
    if (from->blink != to.blink) add(to.blink ? 1 : 2);
  }
  // Two bytes for ESC and "[", a semicolon between parameters, and the "m": "ESC[0;37m" is 2 + 3 +
  // 1 + 1 = 7.
  return parameters == 0 ? 0 : 2 + length + (parameters - 1) + 1;
}

void writePenChange(ColourForms forms, const TerminalPen* from, const TerminalPen& to,
                    std::string& out) {
  const bool whole = from == nullptr;
  const bool foreground = whole || from->foreground != to.foreground;
  const bool background =
      whole ? to.background != TerminalPen::kOwnBackground : from->background != to.background;
  const bool blink = whole ? to.blink : from->blink != to.blink;
  // With no parameters the sequence would be "ESC[m", which terminals read as a full reset.
  if (!whole && !foreground && !background && !blink) return;
  out += "\x1b[";
  bool first = true;
  auto separate = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (whole) {
    separate();
    out += '0';
  }
  if (foreground) {
    separate();
    writeColourParameter(forms, false, to.foreground, out);
  }
  if (background) {
    separate();
    writeColourParameter(forms, true, to.background, out);
  }
  if (blink) {
    separate();
    out += to.blink ? "5" : "25";
  }
  out += 'm';
}

}  // namespace kestralo
