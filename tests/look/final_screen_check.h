// The judge of final-screen rewrites (/Z): a still drawing written again from its final
// screen must show that screen under DOS rules (the screen model, ansilove) and under VT
// rules (a modern terminal as wide as the drawing), and may use only what all of them read
// alike. Used by the look tests and by the /Z benchmark; like the screen renderer it shares
// no code with the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen_renderer.h"

namespace kestralo::look {

// What the eye can tell of a cell in one view: blank cells keep only their background, a
// full block is a blank in its foreground colour, the upper and the right half block are the
// lower and the left half block with the colours swapped, a glyph in its background's colour
// is a blank. Colours are palette numbers (foreground 0-15, background 0-7, or 8-15 where
// blink brightens it) or RGB colours, which are told apart from them.
struct View {
  unsigned char glyph = ' ';
  std::uint32_t foreground = 0;  // 0 for every blank
  std::uint32_t background = 0;

  friend bool operator==(const View&, const View&) = default;
};

// A cell as the viewers of art show it: blink ignored (as ansilove draws it), blink as a
// bright background (iCE colours), and the dark half of a blinking glyph. Two cells look the
// same only when all three views agree; so blink on a blank is kept, and a blinking full
// block shows its background.
struct Appearance {
  View steady;
  View iceColours;
  View blinkedOff;

  friend bool operator==(const Appearance&, const Appearance&) = default;
};
Appearance appearanceOf(const Cell& cell);

// The first thing in `output` that a final-screen rewrite of a drawing `width` columns wide
// may not write, as "byte N: why"; empty when there is none. Allowed: glyph bytes (every byte
// but BEL BS HT LF FF CR ESC), "ESC[2JESC[H" at the very start, SGR with the parameters 0, 1,
// 5, 30-37 and 40-47, the true-colour sequences "ESC[0;R;G;Bt" and "ESC[1;R;G;Bt", ESC[nC,
// ESC[K, CR and LF; and only where DOS rules, VT rules and ansilove agree on what they do:
//   - a colour sequence has at least one parameter (ansilove does not read "ESC[m" as 0);
//   - ESC[nC does not go past the last column (ansilove wraps it to the next row);
//   - a CR is followed by a LF, colours aside (ansilove ignores CR), and a LF comes in
//     column 1 (ansilove goes to column 1, the others keep the column) on a black palette
//     background (a terminal fills a row that scrolls in, across its whole width, with it),
//     or before the output has set a background: then the terminal's own shows, as it does
//     for an input that draws before it sets colours (finalScreenDifference reads an output
//     from other colours where the input sets every colour it shows);
//   - after a character in the last column, the next byte outside a colour sequence is a
//     glyph: there DOS rules have gone on to the next row and VT rules wait on this one;
//   - ESC[K (without a parameter) comes right after that glyph, colours aside, on a black
//     palette background: both rules then stand in the new row, which may have come in by
//     scrolling in another background, and erase the rest of it; ansilove, which ignores the
//     erase, fills no row that comes in.
// With `repeats` (the target syncterm), "ESC[nb" (REP) too: straight after a glyph, and not
// past the last column; what follows one that reaches it is as after a glyph there.
std::string finalScreenFault(std::string_view output, int width, bool repeats = false);

// Where `output` read by DOS rules, or by VT rules, first looks different from `input` read
// by DOS rules, cell by cell (appearanceOf) and in the colours it ends with; empty when it
// looks the same under both. When the input sets every colour it shows, the output is read
// from colours unlike the defaults in every part, as a terminal left by an earlier file may
// be: it must set what it shows too.
// With `repeats` the output is read by screens that know REP.
std::string finalScreenDifference(std::string_view input, std::string_view output, int width,
                                  bool repeats = false);
// The same with the input's line ends read as the file they come from reads them: each LF as
// CR LF (`lineFeedsReturn`) in a file of LF line ends, one that holds no CR anywhere.
std::string finalScreenDifference(std::string_view input, std::string_view output, int width,
                                  bool repeats, bool lineFeedsReturn);
// Whether bytes hold LF but no CR.
bool lineFeedsAlone(std::string_view bytes);

// Both judges over a whole file and its converted file: the drawings (the bytes before a
// SAUCE record) as above, and the record after the output's drawing the input's, byte for
// byte but for its FileSize, which holds the output drawing's size. An output drawing that is
// the input's, byte for byte, shows the input's picture in every reader: only its record is
// judged.
std::string checkFinalScreenFile(std::string_view inputFile, std::string_view outputFile, int width,
                                 bool repeats = false);

// A final-screen rewrite with REP written greedily over it: every run of one glyph byte
// within a row, with nothing between, as its first glyph and "ESC[nb" where that is shorter.
std::string repeatedGreedily(std::string_view output, int width);

// A final-screen rewrite written the plain way, against which the judge is proved: row by
// row, every cell up to the last one of the row that does not look like an untouched cell,
// each glyph after its full colours (SGR, then RGB colours), runs of blanks on black inside a
// row as ESC[nC, CR LF on black between rows, and the screen's colours at the end. A row
// after one written to its last column is entered by the wrap and written whole.
std::string plainRewrite(const ScreenRenderer& screen);

}  // namespace kestralo::look
