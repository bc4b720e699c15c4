// The move-and-attribute emitter: brings the terminal to a position and colour in the
// cheaper of the two orders, move first or colour first.
#include "engine/engine.h"

namespace kestralo {

void Engine::emitMoveAndAttribute(int fromRow, int fromCol, int toRow, int toCol,
                                  TextAttribute attribute, std::string& out) {
  // In normal mode the move does not depend on the colours nor the colours on the position,
  // so both orders give the same bytes and leave the same state: colour, then move.
  if (!options.linear) {
    encodeAttribute(attribute, out);
    encodeMove(fromRow, fromCol, toRow, toCol, out);
    return;
  }

  const EmitState entry = emit;
  moveFirst_.clear();
  encodeMove(fromRow, fromCol, toRow, toCol, moveFirst_);
  encodeAttribute(attribute, moveFirst_);
  if (moveFirst_.empty()) return;

  const EmitState afterMoveFirst = emit;
  emit = entry;
  attributeFirst_.clear();
  encodeAttribute(attribute, attributeFirst_);
  encodeMove(fromRow, fromCol, toRow, toCol, attributeFirst_);

  // Colour first wins ties, but only when it leaves the requested colours in force (a
  // downward line feed in linear mode ends with its own black-background colours).
  if (moveFirst_.size() >= attributeFirst_.size() && emit.attribute == attribute) {
    out += attributeFirst_;
  } else {
    emit = afterMoveFirst;
    out += moveFirst_;
  }
}

}  // namespace kestralo
