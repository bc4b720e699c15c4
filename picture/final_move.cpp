// The way from the end of the last row to the input's final cursor and colours: what it costs
// (for choosing the last row's end) and its bytes.
#include "picture/row_search.h"

#include <algorithm>
#include <string>

#include "ansi/byte_forms.h"

namespace kestralo::row_search {

// "ESC[0m", with which a target whose rows never wrap ends.
constexpr int kResetLength = 4;

// From the end of the last row to the input's final cursor and colours: a move down is made
// with line feeds on a black background (after a wrap, from a space on the row below), then
// "ESC[nC"; the cursor never goes up, nor left (a CR alone, which ansilove ignores).
//
// A target whose rows never wrap ends with "ESC[0m" and the line end of the last row instead.
Search::FinalMove Search::finalMove(const RowEnd& end) const {
  FinalMove toCursor;
  if (!display_.wraps) {
    toCursor.cost = kResetLength + lineFeedLength(end.col);
    toCursor.lineFeeds = 1;
    return toCursor;
  }
  const Bits last = finalState();
  const int targetRow = frame_.cursorRow;
  const int targetCol = std::clamp(frame_.cursorCol, 1, width_);
  int row = rows_;
  int col = end.col;
  if (end.exit == Exit::wrapBlack || end.exit == Exit::wrapColoured) {
    // A DOS screen stands at column 1 of the row below, a VT terminal still on the row.
    if (targetRow < row + 1 || (targetRow == row + 1 && targetCol == 1)) {
      toCursor.cost = cost(end.state, last);
      return toCursor;
    }
    toCursor.space = true;
    toCursor.erase = end.exit == Exit::wrapColoured;
    row += 1;
    col = 2;
  }
  int moveBytes = toCursor.space ? 1 : 0;
  if (toCursor.erase) moveBytes += static_cast<int>(kEraseRow.size());
  if (targetRow > row) {
    toCursor.lineFeeds = targetRow - row;
    toCursor.right = targetCol - 1;
    moveBytes += lineFeedLength(col) + toCursor.lineFeeds - 1;
  } else if (targetRow == row && targetCol > col) {
    toCursor.right = targetCol - col;
  }
  if (toCursor.right > 0) moveBytes += forms::countedLength(toCursor.right);
  if (toCursor.lineFeeds == 0 && !toCursor.space) {
    toCursor.cost = cost(end.state, last) + moveBytes;
    toCursor.lineState = end.state;
    return toCursor;
  }
  // Line feeds need a black background; the space, which is a cell, a black blank.
  const Bits hidden = toCursor.space ? kBackground | kBlink : kBackground;
  for (Bits candidate : {end.state & ~hidden, last & ~hidden, Bits{7}}) {
    if (end.state == kUnknownBits && candidate == (kUnknownBits & ~hidden)) continue;
    const std::int32_t total = cost(end.state, candidate) + cost(candidate, last) + moveBytes;
    if (total < toCursor.cost) {
      toCursor.cost = total;
      toCursor.lineState = candidate;
    }
  }
  return toCursor;
}

void Search::writeFinalMove(std::string& out) const {
  const RowEnd& end = rowEnds_[rowEndsStart_[static_cast<std::size_t>(rows_ - 1)] +
                               static_cast<std::size_t>(chosen_.back())];
  const FinalMove toCursor = finalMove(end);
  if (!display_.wraps) {
    out += "\x1b[0m";
    out += lineFeed(end.col);
    return;
  }
  Bits state = end.state;
  if (toCursor.space || toCursor.lineFeeds > 0) {
    writeChange(state, toCursor.lineState, out);
    state = toCursor.lineState;
  }
  if (toCursor.space) out += ' ';
  if (toCursor.erase) out += kEraseRow;
  if (toCursor.lineFeeds > 0) {
    const bool atFirstColumn = !toCursor.space && end.col == 1;
    out += atFirstColumn ? "\n" : "\r\n";
    out.append(static_cast<std::size_t>(toCursor.lineFeeds - 1), '\n');
  }
  if (toCursor.right > 0) {
    char move[forms::kMaxFormLength];
    out.append(move, forms::writeCounted(move, toCursor.right, 'C'));
  }
  writeChange(state, finalState(), out);
}

}  // namespace kestralo::row_search
