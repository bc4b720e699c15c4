// The move-and-attribute emitter: brings the terminal to a position and colour in the
// cheaper of the two orders, move first or colour first.
#include <cstring>

#include "engine/engine.h"
#include "engine/hot_path.h"

namespace kestralo {

void Engine::writeMoveAndAttribute(int fromRow, int fromCol, int toRow, int toCol,
                                   TextAttribute attribute) {
  // In normal mode the move does not depend on the colours nor the colours on the position,
  // so both orders give the same bytes and leave the same state: colour, then move.
  if (!options.linear) {
    writeAttribute(attribute);
    writeMove(fromRow, fromCol, toRow, toCol);
    return;
  }

  // A move that goes no row down leaves the colours alone and depends on them only through
  // whether the background in force is black (spaces may move right then). When the colour
  // change keeps that the same, both orders give the same bytes, and colour first wins the
  // tie.
  if (toRow <= fromRow) {
    if (spacesMayMove(emit.attribute, emit.backgroundRgb) == spacesMayMoveAfter(attribute)) {
      writeAttribute(attribute);
      writeMove(fromRow, fromCol, toRow, toCol);
      return;
    }
  }

  // Both orders are written one after the other into the output; the loser is dropped.
  // Offsets, not pointers, because the buffer may grow in between.
  const EmitState entry = emit;
  const std::size_t moveFirstStart = outputOffset();
  writeMove(fromRow, fromCol, toRow, toCol);
  writeAttribute(attribute);
  const std::size_t attributeFirstStart = outputOffset();
  const std::size_t moveFirstLength = attributeFirstStart - moveFirstStart;
  if (moveFirstLength == 0) return;

  const EmitState afterMoveFirst = emit;
  emit = entry;
  writeAttribute(attribute);
  writeMove(fromRow, fromCol, toRow, toCol);
  const std::size_t attributeFirstLength = outputOffset() - attributeFirstStart;

  // Colour first wins ties, but only when it leaves the requested colours in force (a
  // downward line feed in linear mode ends with its own black-background colours).
  char* const base = output_.data();
  const Colours requested{attribute, model.foregroundRgb, model.backgroundRgb};
  if (moveFirstLength >= attributeFirstLength && coloursOf(emit) == requested) {
    std::memmove(base + moveFirstStart, base + attributeFirstStart, attributeFirstLength);
    outPos_ = base + moveFirstStart + attributeFirstLength;
  } else {
    emit = afterMoveFirst;
    outPos_ = base + attributeFirstStart;
  }
}

void Engine::emitMoveAndAttribute(int fromRow, int fromCol, int toRow, int toCol,
                                  TextAttribute attribute, std::string& out) {
  const Colours requested{attribute, model.foregroundRgb, model.backgroundRgb};
  // Nothing to bring about: nothing is written in either mode.
  if (fromRow == toRow && fromCol == toCol &&
      (emit.attributeMode == kAttributesDormant || requested == coloursOf(emit)))
    return;
  beginOutput();
  writeMoveAndAttribute(fromRow, fromCol, toRow, toCol, attribute);
  appendOutputTo(out);
}

}  // namespace kestralo
