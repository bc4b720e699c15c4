// Escape sequences: ESC and one byte, the collection of a bracketed sequence's parameters,
// the lookup of its final byte, the colour sequence "m" and unrecognised sequences.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/byte_forms.h"
#include "engine/engine.h"
#include "engine/inline_writers.h"
#include "engine/tables.h"

namespace kestralo {
namespace {

constexpr int kLargest16Bit = 32767;

// The value of a parameter text: the number formed by its leading digits (0 when it starts
// otherwise). It is stored in `value` only when it fits 16 bits. Returns the number of
// leading digits.
std::size_t parameterValue(const char* text, std::size_t length, int& value) {
  int number = 0;
  bool fits = true;
  std::size_t i = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (fits) number = number * 10 + (text[i] - '0');
    fits = fits && number <= kLargest16Bit;
  }
  if (fits) value = number;
  return i;
}

}  // namespace

void Engine::firstParameter(int& dest) const {
  parameterValue(paramBuffer_, paramLength_, dest);
}

bool Engine::secondParameter(int& dest) const {
  const void* semicolon = std::memchr(paramBuffer_, ';', paramLength_);
  if (semicolon == nullptr) return false;
  const std::size_t after = static_cast<const char*>(semicolon) - paramBuffer_ + 1;
  parameterValue(paramBuffer_ + after, paramLength_ - after, dest);
  return true;
}

int Engine::firstSemicolonPosition() const {
  const void* semicolon = std::memchr(paramBuffer_, ';', paramLength_);
  return semicolon == nullptr
             ? 0
             : static_cast<int>(static_cast<const char*>(semicolon) - paramBuffer_) + 1;
}

void Engine::afterEscape(unsigned char c) {
  escapeState_ = 0;
  switch (c) {
    case '[':
      escapeState_ = 2;
      paramLength_ = 0;
      break;
    case 'D':  // index, and next line: copied, and the model moves as for a line feed
    case 'E':
      // The copied sequence itself takes the terminal one row down (to column 1 for "E"),
      // so no line feed is added: the output moves exactly as far as the input did.
      appendModelMove();
      reserveOutput(2);
      put(forms::kEsc);
      put(static_cast<char>(c));
      if (c == 'E') model.col = 1;
      model.row = std::min(model.row + 1, model.maxRow);
      emit.row = model.row;
      emit.col = model.col;
      emit.positionMode = kRelativeOnly;
      break;
    case 'M':  // reverse index: one row up, not past row 1 or the top margin
      appendModelMove();
      reserveOutput(2);
      put(forms::kEsc);
      put('M');
      if (model.row > 1 && model.row != model.scrollTop) --model.row;
      emit.row = model.row;
      emit.col = model.col;
      break;
    default:
      if (options.preserveUnknown) {
        appendModelMove();
        reserveOutput(2);
        put(forms::kEsc);
        put(static_cast<char>(c));
      }
      break;
  }
}

// Parameter bytes are collected; of an over-long parameter text the first 255 bytes and the
// latest byte remain, so the buffer never holds more than 256.
void Engine::collectParameters(const unsigned char* bytes, std::size_t count) {
  const std::size_t room = kParamCapacity - paramLength_;
  const std::size_t fitting = std::min(count, room);
  for (std::size_t i = 0; i < fitting; ++i)
    paramBuffer_[paramLength_++] = static_cast<char>(bytes[i]);
  if (count > fitting) paramBuffer_[kParamCapacity - 1] = static_cast<char>(bytes[count - 1]);
}

void Engine::handleFinal(unsigned char c) {
  switch (c) {
    case 'm': applyColours(); return;
    case 'A': cursorUp(); return;
    case 'B': cursorDown(); return;
    case 'C': cursorForward(); return;
    case 'D': cursorBack(); return;
    case 'H':
    case 'f': cursorPosition(); return;
    case 's': saveCursor(); return;
    case 'u': restoreCursor(); return;
    case 'K':
    case 'J':
    case 'L':
    case 'M':
    case '@':
    case 'P': eraseOrEdit(c); return;
    case 'r': scrollRegion(); return;
    default: break;
  }
  // "n" and every byte not in the list: unrecognised
  copyUnknown(c);
}

void Engine::copyUnknown(unsigned char final) {
  if (!options.preserveUnknown) return;
  appendModelMove();
  reserveOutput(paramLength_ + 3);
  outPos_ = forms::writeCsi(outPos_);
  std::memcpy(outPos_, paramBuffer_, paramLength_);
  outPos_ += paramLength_;
  put(static_cast<char>(final));
}

// A bracketed sequence that lies whole in one chunk, its parameter text short enough for the
// buffer: the same as collecting it and handling its final byte, but a colour sequence is
// applied straight from the input.
void Engine::handleSequence(const unsigned char* parameters, std::size_t count,
                            unsigned char final) {
  if (final == 'm') {
    applyColours(reinterpret_cast<const char*>(parameters), count);
    paramLength_ = 0;
    return;
  }
  std::memcpy(paramBuffer_, parameters, count);
  paramLength_ = count;
  handleFinal(final);
}

// "ESC[...m": the parameters are applied left to right, each through workNumber, and the
// buffer is consumed. Nothing is written; the colours reach the output before the next
// written character.
void Engine::applyColours() {
  applyColours(paramBuffer_, paramLength_);
  paramLength_ = 0;
}

namespace {

void applyColourValue(int value, int& foreground, int& background) {
  if (value >= 30 && value <= 37) {
    foreground = (foreground & 24) | ColorMap[value - 30];
  } else if (value >= 40 && value <= 47) {
    background = ColorMap[value - 40];
  } else if (value == 0) {
    foreground = 7;
    background = 0;
  } else if (value == 1) {
    foreground |= 8;
  } else if (value == 5) {
    foreground |= 16;
  } else if (value == 8) {  // concealed: the foreground takes the background colour
    foreground = background;
  } else if (value == 7) {  // reverse: colours swap, intensity and blink stay in front
    const int colour = foreground & 7;
    foreground = (foreground & 24) | background;
    background = colour;
  }
}

bool isDigit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

}  // namespace

// The parameter text of a colour sequence (empty counts as "0"). Each parameter's value is
// the number of its leading digits, kept in workNumber only when it fits 16 bits; after a
// parameter, workNumber holds the position of the ";" that ends it, counted from the
// parameter's start (0 for the last parameter).
void Engine::applyColours(const char* text, std::size_t length) {
  emit.attributeMode = kAttributesActive;
  if (length == 0) {
    text = "0";
    length = 1;
  }
  int work = workNumber_;
  int foreground = model.foreground;
  int background = model.background;
  std::size_t start = 0;
  while (start < length) {
    std::size_t i = start;
    int number = 0;
    bool fits = true;
    for (; i < length && isDigit(text[i]); ++i) {
      if (fits) number = number * 10 + (text[i] - '0');
      fits = fits && number <= kLargest16Bit;
    }
    if (fits) work = number;
    applyColourValue(work, foreground, background);
    while (i < length && text[i] != ';') ++i;
    work = i < length ? static_cast<int>(i - start) + 1 : 0;
    start = i + 1;
  }
  workNumber_ = work;
  model.foreground = foreground;
  model.background = background;
}

}  // namespace kestralo
