// The screen of terminal art (UTF-8 text in xterm colours) as a terminal leaves it: per cell a
// Unicode character (a wide one in two cells, combining marks joined to it), its colours in the
// kind the input set them (the 16, the 256, RGB, the terminal's own) and the attributes that
// show. Rows grow downwards and hold only the cells up to the last one written, so that the
// memory is that of the picture, whatever its width.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestralo {

// A colour as the input set it: its kind in the top byte, its value below.
using TerminalColour = std::uint32_t;
inline constexpr TerminalColour kDefaultColour = 0;       // the terminal's own
inline constexpr TerminalColour kSixteenKind = 1u << 24;  // 0-15, ANSI order
inline constexpr TerminalColour kPaletteKind = 2u << 24;  // 16-255 of the 256
inline constexpr TerminalColour kRgbKind = 3u << 24;      // 0xRRGGBB
inline constexpr TerminalColour kColourKindMask = 0xFFu << 24;

constexpr TerminalColour colourKind(TerminalColour colour) {
  return colour & kColourKindMask;
}
constexpr std::uint32_t colourValue(TerminalColour colour) {
  return colour & 0xFFFFFF;
}

// The attributes that show, one bit each.
enum TerminalAttribute : std::uint16_t {
  kBold = 1 << 0,
  kDim = 1 << 1,
  kItalic = 1 << 2,
  kUnderline = 1 << 3,
  kBlink = 1 << 4,
  kReverse = 1 << 5,
  kHidden = 1 << 6,
  kStrike = 1 << 7,
  kOverline = 1 << 8,
  kDoubleUnderline = 1 << 9,
};
// The attributes that show on a blank: the lines through a cell and the swapped colours.
inline constexpr std::uint16_t kShownOnBlank =
    kUnderline | kDoubleUnderline | kStrike | kOverline | kReverse;

// The colours and attributes text is written in.
struct TerminalArtPen {
  TerminalColour foreground = kDefaultColour;
  TerminalColour background = kDefaultColour;
  std::uint16_t attributes = 0;

  friend constexpr bool operator==(const TerminalArtPen&, const TerminalArtPen&) = default;
};

// The right half of a wide character.
inline constexpr char32_t kWideRightHalf = 0;

struct TerminalArtCell {
  char32_t character = U' ';
  // 0, or the index + 1 of the combining marks joined to the character (TerminalArtScreen::marks).
  std::uint32_t marks = 0;
  TerminalArtPen pen;

  friend constexpr bool operator==(const TerminalArtCell&, const TerminalArtCell&) = default;
};

struct TerminalArtRow {
  std::vector<TerminalArtCell> cells;  // up to the last cell written
  // The background of the cells past them: an erase to the end of the row fills with the
  // background in force.
  TerminalColour tailBackground = kDefaultColour;
};

struct TerminalArtScreen {
  int width = 0;
  std::vector<TerminalArtRow> rows;
  std::vector<std::u32string> marks;  // the combining marks of cells, by their index

  // The cell at a place of the screen, also one past a row's cells.
  TerminalArtCell cellAt(int row, int col) const;
};

// The cells a character takes: 2 for East Asian wide and fullwidth ones, 0 for combining marks,
// else 1.
int characterWidth(char32_t character);

}  // namespace kestralo
