// The rewrite of terminal art from its final screen: rows top-down, each row that holds
// something ended with a line end on the terminal's own background (a row that scrolls in takes
// the background in force), and "ESC[0m" at the end, so that the picture shows alike in a
// terminal of any width from the picture's up.
//
// Each row is the shortest path over the pen states (foreground, background, attributes) along
// its cells, as the picture writer of CP437 drawings does it: what does not show is free (the
// foreground of a blank and bold, dim, italic or blink on it, the background of a full block),
// a blank and a full block in one colour stand for each other, a half block (▀ ▄ ▌ ▐) may be
// drawn as its mirror with the colours swapped, runs of blanks on the terminal's own
// background are passed with "ESC[nC" and left out at the end of a row. Colours are written in
// the kind the screen holds them: 30-37/90-97 and 40-47/100-107, "38;5;N", "38;2;R;G;B", 39/49.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/terminal_screen.h"

namespace kestralo {

struct TerminalWriting {
  bool utf8 = true;             // the characters in UTF-8; else as CP437 bytes
  bool sixteenColours = false;  // every colour the nearest of the 16
};

// The rewrite of a screen, after `prefix` (the sequences kept of the input).
std::string writeTerminalPicture(const TerminalArtScreen& screen, const TerminalWriting& writing,
                                 const std::string& prefix = {});

// The colour of the 16 (ANSI order) nearest to a colour: the 16 stay themselves, the 256 by
// their xterm values and RGB colours by the smallest squared distance to the VGA palette, ties
// to the lower index. The terminal's own colour stays itself.
TerminalColour nearestSixteen(TerminalColour colour);

// The CP437 byte of a character, or -1 where CP437 has none (the UTF-8 target's glyphs read
// backwards, and NBSP as 255).
int cp437ByteOf(char32_t character);

// The screen as CP437 art for DOS screens and the art viewers: the characters as CP437 bytes
// ("?" where CP437 has none, counted in `unmapped`), the foreground the nearest of 16 and the
// background the nearest of 8 (the terminal's own as grey on black), reverse and hidden
// resolved, the other attributes but blink dropped; a SAUCE record giving the width where it
// is not 80. With `repeats`, runs of one glyph are written with REP ("ESC[nb") where that is
// shorter, as the syncterm target does.
struct DosPicture {
  std::string bytes;
  std::size_t unmapped = 0;
};
DosPicture writeDosPicture(const TerminalArtScreen& screen, const std::string& prefix = {},
                           bool repeats = false);

}  // namespace kestralo
