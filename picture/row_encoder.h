// The rewrite of a still picture from its final screen: row by row, top-down, the cheapest
// bytes that show every cell as the screen holds it, written so that a terminal shows the
// same picture under DOS rules (the cursor wraps as soon as the last column is written) and
// under VT rules (it waits on the last column until the next character, and a row that comes
// in by scrolling takes the background in force).
//
// The output holds only glyph bytes, colour sequences (SGR 0, 1, 5, 30-37, 40-47 and the
// true-colour sequences), "ESC[nC", "ESC[K" (only right after the first cell of a row that the
// cursor wrapped into), CR and LF; it never moves up and never positions absolutely (an input
// that clears the screen before it draws begins with "ESC[2J" "ESC[H"). A target with REP
// gets the same path, with each row's runs of one glyph written as its first glyph and REP
// wherever that is shorter.
//
// The bytes are the shortest path over the terminal's colour states along the rows (see
// row_encoder.cpp), using what does not show: the foreground of a blank, the background of
// a full block, the two ways of drawing a half block or a solid cell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "picture/colour_changes.h"
#include "picture/display_target.h"
#include "picture/final_screen.h"

namespace kestralo {

// What the rewrite keeps of the input besides its final screen.
struct PictureFrame {
  bool clearsFirst = false;   // the input clears the screen before its first glyph
  bool writesColours = true;  // false when the input sets no colours: none are written then
  // The input's final cursor and colours (RGB colours as indexes of the screen's table): the
  // output ends with them, as the stream modes end.
  int cursorRow = 1;
  int cursorCol = 1;
  ColourState colours{7};
  bool iceColours = false;  // blink shows as a bright background (the SAUCE record says so)
};

// The search's shortcuts for the rows of a drawing (runs of repeated cells made at once, steps
// over a repeated cell replayed, and the ways of searching a row that meet going on as one)
// give the bytes that the plain search gives; the tests turn them off to see that.
enum class SearchShortcuts : bool { off, on };

class RowEncoder {
 public:
  // The screen and the frame must outlive the encoder. The rewrite is written for `target`.
  RowEncoder(const FinalScreen& screen, const PictureFrame& frame,
             const DisplayTarget& target = kDosTarget,
             SearchShortcuts shortcuts = SearchShortcuts::on);
  ~RowEncoder();
  RowEncoder(const RowEncoder&) = delete;
  RowEncoder& operator=(const RowEncoder&) = delete;

  // Appends the next part of the rewrite (whole rows, some tens of KiB) to `out`; false,
  // with nothing appended, once all of it has been given.
  bool next(std::string& out);
  // The bytes of the whole rewrite, which is searched for then (next gives it after that). For
  // a target with REP, an upper bound where some rows' searches were too large to keep (their
  // REP is not counted); exact otherwise.
  std::uint64_t size();

 private:
  class Search;
  std::unique_ptr<Search> search_;
};

// The whole rewrite at once.
std::string encodePicture(const FinalScreen& screen, const PictureFrame& frame,
                          const DisplayTarget& target = kDosTarget,
                          SearchShortcuts shortcuts = SearchShortcuts::on);

}  // namespace kestralo
