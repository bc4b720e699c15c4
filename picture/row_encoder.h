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
// row_search.h), using what does not show: the foreground of a blank, the background of
// a full block, the two ways of drawing a half block or a solid cell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "picture/colour_changes.h"
#include "picture/display_target.h"
#include "picture/final_screen.h"

namespace kestralo {

namespace row_search {
class Search;
}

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

// The shortcuts of the search. Each gives the bytes that the plain search gives (the search
// with none of them, which shares nothing between its steps, its variants and its rows), and
// each can be turned off on its own: the tests compare them so.
enum class Shortcut : std::uint16_t {
  stepCache = 1 << 0,        // a step made before is taken from a cache
  replayedStep = 1 << 1,     // a step over a repeated cell, from the same states, made again
                             // with the costs of its changes kept
  copiedStep = 1 << 2,       // a step whose states repeat the list before it is copied
  repeatRun = 1 << 3,        // a run of one cell whose lists would only repeat, made at once
  driftRun = 1 << 4,         // the same where glyphs differ in length and costs drift apart
  joinedSearch = 1 << 5,     // a way of searching a row that meets one made before goes on as it
  borrowedColumns = 1 << 6,  // the way that writes every cell copies lists of one that passes
                             // black blanks
  rowLikeAbove = 1 << 7,     // a row that is the row above again takes that row's ends
  losingWraps = 1 << 8,      // wraps that cannot gain back what they cost are dropped
};

// Every shortcut, with its name.
struct ShortcutName {
  Shortcut shortcut;
  const char* name;
};
inline constexpr ShortcutName kShortcuts[] = {
    {Shortcut::stepCache, "step cache"},
    {Shortcut::replayedStep, "replayed step"},
    {Shortcut::copiedStep, "copied step"},
    {Shortcut::repeatRun, "repeat run"},
    {Shortcut::driftRun, "drift run"},
    {Shortcut::joinedSearch, "joined search"},
    {Shortcut::borrowedColumns, "borrowed columns"},
    {Shortcut::rowLikeAbove, "row like above"},
    {Shortcut::losingWraps, "losing wraps"},
};

// A set of shortcuts.
class SearchShortcuts {
 public:
  static constexpr SearchShortcuts all() {
    std::uint16_t bits = 0;
    for (const ShortcutName& each : kShortcuts) bits |= static_cast<std::uint16_t>(each.shortcut);
    return SearchShortcuts(bits);
  }
  static constexpr SearchShortcuts none() { return SearchShortcuts(0); }
  static constexpr SearchShortcuts only(Shortcut shortcut) {
    return SearchShortcuts(static_cast<std::uint16_t>(shortcut));
  }
  constexpr bool has(Shortcut shortcut) const {
    return (bits_ & static_cast<std::uint16_t>(shortcut)) != 0;
  }

 private:
  explicit constexpr SearchShortcuts(std::uint16_t bits) : bits_(bits) {}
  std::uint16_t bits_;
};

class RowEncoder {
 public:
  // The screen and the frame must outlive the encoder. The rewrite is written for `target`.
  RowEncoder(const FinalScreen& screen, const PictureFrame& frame,
             const DisplayTarget& target = kDosTarget,
             SearchShortcuts shortcuts = SearchShortcuts::all());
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
  // How many times the search has taken `shortcut` so far (the tests see each one taken).
  std::uint64_t taken(Shortcut shortcut) const;

 private:
  std::unique_ptr<row_search::Search> search_;
};

// The whole rewrite at once.
std::string encodePicture(const FinalScreen& screen, const PictureFrame& frame,
                          const DisplayTarget& target = kDosTarget,
                          SearchShortcuts shortcuts = SearchShortcuts::all());

}  // namespace kestralo
