// The control characters BEL, BS, HT, LF, FF, CR and ESC.
#include <algorithm>

#include "engine/engine.h"
#include "engine/hot_path.h"

namespace kestralo {

void Engine::handleControl(unsigned char c) {
  switch (c) {
    case 27:  // ESC: opens an escape sequence
      escapeState_ = 1;
      break;
    case 8:  // BS: copied at the model's cell, so the terminal steps back with the model
      appendModelMove();
      reserveOutput(1);
      put('\b');
      if (model.col > 1) --model.col;
      emit.row = model.row;
      emit.col = model.col;
      break;
    case 13:  // CR: reaches the output through the next move
      model.col = 1;
      break;
    case 10:  // LF: one row down; in a file of LF line ends, to its first column as well
      if (lineFeedReturns_) model.col = 1;
      lineFeed();
      break;
    case 9: {  // HT: to the next stop of every 8 columns, at most the width
      const int stop = model.col - (model.col - 1) % 8 + 8;
      model.col = std::min(stop, model.width);
      break;
    }
    case 12:  // FF: copied in the current colours; the terminal then shows cyan on black
      clearPicture();
      writeAttribute(packAttribute());
      reserveOutput(1);
      put('\f');
      model.foreground = 3;
      model.background = 0;
      model.foregroundRgb = kNoRgb;
      model.backgroundRgb = kNoRgb;
      model.row = model.scrollTop;
      model.col = 1;
      emit.row = model.row;
      emit.col = model.col;
      setColours(emit, {3, kNoRgb, kNoRgb});
      emit.positionMode = kAbsoluteUsable;
      emit.attributeMode = kAttributesDormant;
      break;
    case 7:  // BEL: copied as it is
      reserveOutput(1);
      put('\a');
      break;
    default: break;
  }
}

// In normal mode the line feed is copied after the model move; in linear mode it only moves
// the model, and the next move carries it. The row cannot go past the deepest row.
void Engine::lineFeed() {
  const int below = std::min(model.row + 1, model.maxRow);
  if (!options.linear) {
    appendModelMove();
    reserveOutput(1);
    put('\n');
    emit.col = model.col;
    emit.row = below;
  }
  model.row = below;
  emit.positionMode = kRelativeOnly;
}

}  // namespace kestralo
