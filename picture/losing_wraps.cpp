// Shortcut: the losing wraps. A wrap out of a row that costs more than the cheapest way from a
// line end of the row to the next row in the wrap's state, by more than any wrap can gain back
// over the rows below (a bound worked out per row), lies on no shortest path: it is dropped.
// Only pictures of palette colours on the PC's forms are weighed.
// Guarded by RowEncoder.ShortcutsGiveThePlainSearchsBytes.
#include "picture/row_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ansi/byte_forms.h"

namespace kestralo::row_search {

// A path that wraps out of a row and one that ends it with a line end, then goes on from the
// line feed in the state the other wrapped in, write the next row alike, the second passing
// its runs of black blanks for no more bytes than the first. They meet again at a row whose
// last column shows something, which both write, or where the first ends with a line end as
// well. On a row with `t` black blanks at its end, where the first writes those blanks and
// wraps again and the second ends with a line end, the second pays for the line feed and for
// leaving the state of its last cell for one on black and back again: by `flip + 2 - t` bytes
// more at most (fewer than the first, where there are many blanks); at the last row the way to
// the final cursor may cost a move right as well. The largest sum of those over the rows from
// the next one on, before the paths meet, bounds what the first can gain. Only pictures of
// palette colours are weighed, where `flip` is known from the 256 attributes.
void Search::planWrapGains() {
  wrapGains_.clear();
  if (!display_.wraps || display_.colours != ColourForms::pc || screen_.rgbColours().size() > 1 ||
      rows_ < 2)
    return;
  // The PC's forms change between palette colours alike in every picture, and a line feed
  // with them needs a black background.
  static const int flip = [] {
    const ColourChanges pc({kNoRgb});
    int most = 0;
    for (Bits attribute = 0; attribute < 256; ++attribute) {
      const ColourState state = ColourState::fromBits(attribute);
      const ColourState onBlack = ColourState::fromBits(attribute & ~kBackground);
      most = std::max(most, pc.cost(state, onBlack) + pc.cost(onBlack, state));
    }
    return most;
  }();
  wrapGains_.assign(static_cast<std::size_t>(rows_) + 1, 0);
  for (int row = rows_ - 1; row >= 1; --row) {
    const int next = row + 1;
    const PictureCell* cells = next <= screen_.lastRow() ? screen_.row(next) : nullptr;
    const int blanks = width_ - lastShown(cells, width_, cellOptions_);
    if (blanks == 0) continue;  // both paths write the last column and wrap alike
    const int gain =
        next == rows_ ? flip + 4 + forms::countedLength(width_) - blanks : flip + 2 - blanks;
    wrapGains_[static_cast<std::size_t>(row)] =
        std::max(gain + wrapGains_[static_cast<std::size_t>(next)], 0);
  }
}

// Drops each wrap out of `row` that costs more than the cheapest way from a line end of the
// row to the next row in the wrap's state, by more than the wrap can gain later
// (planWrapGains): every path through it is longer than one through that line end, so it
// changes no choice of the search. Such wraps are carried on over rows of blanks, each row
// written whole making them dearer, and each row they reach is searched once more for every
// way of entering it after a wrap.
void Search::dropLosingWraps(int row, std::vector<RowEnd>& ends) {
  if (wrapGains_.empty() || row >= rows_) return;
  const std::int32_t gain = wrapGains_[static_cast<std::size_t>(row)];
  // No way from a line end costs less than the line end.
  std::int32_t cheapestLine = kNoCost;
  for (const RowEnd& line : ends) {
    if (line.exit == Exit::lineEnd && line.state != kUnknownBits)
      cheapestLine = std::min(cheapestLine, line.cost);
  }
  if (cheapestLine == kNoCost) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const RowEnd& wrap = ends[i];
    bool losing = false;
    if ((wrap.exit == Exit::wrapBlack || wrap.exit == Exit::wrapColoured) &&
        wrap.cost > cheapestLine + gain) {
      std::int32_t reach = kNoCost;
      for (const RowEnd& line : ends) {
        if (line.exit != Exit::lineEnd || line.state == kUnknownBits) continue;
        const Bits fed = line.state & ~lineEndColours_;
        reach = std::min(reach, line.cost + cost(line.state, fed) + lineFeedLength(line.col) +
                                    cost(fed, wrap.state));
      }
      losing = reach < kNoCost && wrap.cost > reach + gain;
    }
    if (!losing) {
      ends[kept++] = wrap;
    } else {
      took(Shortcut::losingWraps);
    }
  }
  ends.resize(kept);
}

}  // namespace kestralo::row_search
