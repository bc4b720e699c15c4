// The cursor, erase, insert/delete and scroll-region sequences.
#include <algorithm>

#include "ansi/byte_forms.h"
#include "engine/engine.h"
#include "engine/hot_path.h"

namespace kestralo {

// Cursor up: a cursor at or below the top margin stops at the margin.
void Engine::cursorUp() {
  firstParameter(workNumber_);
  if (workNumber_ < 1) workNumber_ = 1;
  const int n = workNumber_;
  if (model.scrollTop <= model.row && model.row - n <= model.scrollTop) {
    model.row = model.scrollTop;
  } else {
    model.row = std::max(model.row - n, 1);
  }
}

// Cursor down: a cursor at or above the bottom margin stops at the margin.
void Engine::cursorDown() {
  firstParameter(workNumber_);
  if (workNumber_ < 1) workNumber_ = 1;
  const int n = workNumber_;
  if (model.row <= model.scrollBottom && model.row + n >= model.scrollBottom) {
    model.row = model.scrollBottom;
  } else {
    model.row = std::min(model.row + n, model.maxRow);
  }
}

// Cursor forward and back: a count below 1 moves one column, but workNumber keeps it.
void Engine::cursorForward() {
  firstParameter(workNumber_);
  const int n = workNumber_ < 1 ? 1 : workNumber_;
  model.col = std::min(model.col + n, model.width);
}

void Engine::cursorBack() {
  firstParameter(workNumber_);
  const int n = workNumber_ < 1 ? 1 : workNumber_;
  model.col = std::max(model.col - n, 1);
}

// Cursor position "H" and "f": a coordinate whose parameter does not fit keeps its value.
void Engine::cursorPosition() {
  workNumber_ = firstSemicolonPosition();
  if (workNumber_ != 0) {
    secondParameter(model.col);
    model.col = std::clamp(model.col, 1, model.width);
  } else {
    model.col = 1;
  }
  firstParameter(model.row);
  if (model.row < 1) model.row = 1;
  if (emit.positionMode == kRelativeOnly) emit.positionMode = kAbsolutePending;
}

void Engine::saveCursor() {
  model.savedRow = model.row;
  model.savedCol = model.col;
  model.savedPositionMode = emit.positionMode;
}

// Only the saved position of a file's start (0) can be below 1: a restore before any save
// goes to the top left corner.
void Engine::restoreCursor() {
  model.row = std::max(model.savedRow, 1);
  model.col = std::clamp(model.savedCol, 1, model.width);
  emit.positionMode = model.savedPositionMode;
}

// "K", "J", "L", "M", "@", "P": copied at the model's cell in a normal form: the first count
// unless it is 0, the final; further parameters are dropped.
void Engine::eraseOrEdit(unsigned char final) {
  appendModelMove();
  firstParameter(workNumber_);
  const int n = workNumber_;
  // A still picture clears the screen only before it draws, and erases nothing.
  if (final == 'J' && n == 2) {
    clearPicture();
  } else {
    spoilPicture();
  }
  reserveOutput(forms::kMaxFormLength);
  outPos_ = forms::writeCsi(outPos_);
  if (n != 0) outPos_ = forms::writeDecimal(outPos_, n);
  put(static_cast<char>(final));
  if (final == 'J' && n == 2) {  // clear screen: both cursors go home
    model.row = 1;
    model.col = 1;
    emit.row = 1;
    emit.col = 1;
    emit.positionMode = kAbsoluteUsable;
  }
}

// "r": copied at once with the region as parsed; the cursor goes home and the next move
// inside the region is absolute.
void Engine::scrollRegion() {
  spoilPicture();  // no still picture has a scroll region
  workNumber_ = firstSemicolonPosition();
  firstParameter(model.scrollTop);
  if (model.scrollTop == 0) model.scrollTop = 1;
  reserveOutput(forms::kMaxFormLength);
  outPos_ = forms::writeDecimal(forms::writeCsi(outPos_), model.scrollTop);
  if (workNumber_ != 0) {
    secondParameter(model.scrollBottom);
    put(';');
    outPos_ = forms::writeDecimal(outPos_, model.scrollBottom);
    put('r');
    if (model.scrollBottom == 0) model.scrollBottom = model.maxRow;
    if (model.scrollBottom < model.scrollTop) {
      model.scrollTop = 1;
      model.scrollBottom = model.maxRow;
    }
  } else {
    put('r');
    model.scrollBottom = model.maxRow;
  }
  // Setting the region homes the terminal's cursor too, so the output's idea of where it
  // stands follows; a move made before the pending absolute one (after a cursor restore, say)
  // then starts from the right cell.
  model.row = 1;
  model.col = 1;
  emit.row = 1;
  emit.col = 1;
  emit.positionMode = kAbsolutePending;
}

}  // namespace kestralo
