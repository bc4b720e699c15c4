// The stream interpreter's entry, its dispatch between text, control characters and escape
// sequences, and the handling of text characters.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "engine/tables.h"

namespace kestralo {

void Engine::interpretChunk(std::string_view chunk, std::string& out) {
  beginOutput();
  const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
  const std::size_t length = chunk.size();
  std::size_t pos = 0;
  while (pos < length) {
    const unsigned char c = bytes[pos];
    if (escapeState_ == 2) {
      // Inside "ESC[": parameter bytes up to the final byte, which ends the sequence.
      std::size_t end = pos;
      while (end < length && isParameterByte(bytes[end])) ++end;
      collectParameters(bytes + pos, end - pos);
      pos = end;
      if (pos < length) {
        escapeState_ = 0;
        handleFinal(bytes[pos++]);
      }
    } else if (escapeState_ == 1) {
      afterEscape(c);
      ++pos;
    } else if (c == 27 && pos + 1 < length && bytes[pos + 1] == '[') {
      // "ESC[": when the whole sequence is in this chunk and its parameters fit the buffer,
      // it is handled in one step; otherwise byte by byte through the escape states.
      const std::size_t start = pos + 2;
      std::size_t end = start;
      while (end < length && isParameterByte(bytes[end])) ++end;
      if (end < length && end - start <= kParamCapacity) {
        handleSequence(bytes + start, end - start, bytes[end]);
        pos = end + 1;
      } else {
        escapeState_ = 2;
        paramLength_ = 0;
        pos = start;
      }
    } else if (isControlByte(c)) {
      handleControl(c);
      ++pos;
    } else {
      // Text runs until the next control byte; text never changes the escape state.
      std::size_t end = pos + 1;
      while (end < length && !isControlByte(bytes[end])) ++end;
      handleTextRun(bytes + pos, end - pos);
      pos = end;
    }
  }
  out.clear();
  appendOutputTo(out);
}

void Engine::appendModelMove() {
  writeMoveAndAttribute(emit.row, emit.col, model.row, model.col, packAttribute());
}

void Engine::handleTextRun(const unsigned char* text, std::size_t length) {
  const bool compressing = options.linear && options.compressSpaces;
  std::size_t i = 0;
  while (i < length) {
    // While the terminal stands at the model's cell with the model's colours, every
    // character up to the last column is written as it is: copy those in one piece.
    if (!compressing && emit.row == model.row && emit.col == model.col &&
        (emit.attributeMode == kAttributesDormant || emit.attribute == packAttribute()) &&
        model.col < model.width) {
      const std::size_t room = static_cast<std::size_t>(model.width - model.col);
      const std::size_t take = std::min(length - i, room);
      reserveOutput(take);
      std::memcpy(outPos_, text + i, take);
      outPos_ += take;
      model.col += static_cast<int>(take);
      emit.col = model.col;
      i += take;
      continue;
    }
    handleTextChar(text[i++]);
  }
}

Engine::TextAction Engine::classifyText(unsigned char c) const {
  if (!(options.linear && options.compressSpaces)) return TextAction::emit;
  // Blanks on black, and anything drawn black on black, leave no visible trace.
  if ((c == ' ' || c == 0 || c == 255) && model.background == 0) return TextAction::skip;
  if (model.background == 0 && model.foreground == 0) return TextAction::skip;
  // A character in its own background colour looks like a space, if the terminal stands at
  // its cell with that background already set.
  if (model.foreground == model.background && emit.attribute != kUnknownAttribute &&
      (emit.attribute & 0x70) == model.background * 16 && emit.row == model.row &&
      emit.col == model.col)
    return TextAction::substitute;
  return TextAction::emit;
}

void Engine::handleTextChar(unsigned char c) {
  const TextAction action = classifyText(c);
  if (action == TextAction::skip) {
    advanceCursor();
    return;
  }
  if (action == TextAction::substitute) {
    reserveOutput(1);
    put(' ');
  } else if (model.col == model.width && options.linear && model.background != 0) {
    writeLineEndForm(c);
  } else {
    appendModelMove();
    reserveOutput(1);
    put(static_cast<char>(c));
  }
  advanceCursor();
  emit.row = model.row;
  emit.col = model.col;
}

// In linear mode a last-column character on a non-black background: the line below is begun
// while the background is black, so a line that the CR LF scrolls in stays black; then the
// cursor goes back up and the character is written in its own colours.
void Engine::writeLineEndForm(unsigned char c) {
  writeMoveAndAttribute(emit.row, emit.col, model.row, model.col, packAttribute() & 0x8F);
  reserveOutput(2);
  put('\r');
  put('\n');
  writeMoveAndAttribute(emit.row + 1, 1, model.row, model.col, packAttribute());
  reserveOutput(1);
  put(static_cast<char>(c));
}

void Engine::advanceCursor() {
  if (model.col == model.width) {
    model.col = 1;
    if (model.row != model.scrollBottom && model.row != model.maxRow) ++model.row;
  } else {
    ++model.col;
  }
}

}  // namespace kestralo
