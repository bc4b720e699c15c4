// The stream interpreter's entry, its dispatch between text, control characters and escape
// sequences, and the handling of text characters.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "engine/inline_writers.h"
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

void Engine::handleTextRun(const unsigned char* text, std::size_t length) {
  if (options.linear && options.compressSpaces) {
    writeCompressedTextRun(text, length);
  } else {
    writeTextRun(text, length);
  }
}

// Characters that are all written as they are. Once the terminal stands at the model's cell
// with the model's colours, every character up to the last column is copied in one piece.
void Engine::writeTextRun(const unsigned char* text, std::size_t length) {
  while (length > 0) {
    if (model.col >= model.width) {
      handleTextChar(*text++);
      --length;
      continue;
    }
    appendModelMove();
    const std::size_t take = std::min(length, static_cast<std::size_t>(model.width - model.col));
    reserveOutput(take);
    std::memcpy(outPos_, text, take);
    outPos_ += take;
    model.col += static_cast<int>(take);
    emit.col = model.col;
    text += take;
    length -= take;
  }
}

namespace {

bool isBlank(unsigned char c) {
  return c == ' ' || c == 0 || c == 255;
}

}  // namespace

// With /L /S the colours decide for the whole run (they do not change within it): on black,
// blanks are skipped and everything else is written; black on black is skipped whole; on
// another background a character is written unless it has the background's colour.
void Engine::writeCompressedTextRun(const unsigned char* text, std::size_t length) {
  if (model.background == 0) {
    if (model.foreground == 0) {
      advanceCursorBy(length);
      return;
    }
    while (length > 0) {
      std::size_t blanks = 0;
      while (blanks < length && isBlank(text[blanks])) ++blanks;
      advanceCursorBy(blanks);
      text += blanks;
      length -= blanks;
      std::size_t visible = 0;
      while (visible < length && !isBlank(text[visible])) ++visible;
      writeTextRun(text, visible);
      text += visible;
      length -= visible;
    }
    return;
  }
  if (model.foreground != model.background) {
    writeTextRun(text, length);
    return;
  }
  for (std::size_t i = 0; i < length; ++i) handleTextChar(text[i]);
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

// The same as advanceCursor `count` times.
void Engine::advanceCursorBy(std::size_t count) {
  while (count > 0) {
    if (model.col < model.width) {
      const std::size_t step = std::min(count, static_cast<std::size_t>(model.width - model.col));
      model.col += static_cast<int>(step);
      count -= step;
    } else {
      advanceCursor();
      --count;
    }
  }
}

}  // namespace kestralo
