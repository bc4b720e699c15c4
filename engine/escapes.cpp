// Escape sequences: ESC and one byte, the collection of a bracketed sequence's parameters,
// the lookup of its final byte, the colour sequence "m" and unrecognised sequences.
#include <cstring>
#include <string_view>

#include "engine/byte_forms.h"
#include "engine/engine.h"
#include "engine/tables.h"

namespace kestralo {
namespace {

// A byte's position in this list decides its role inside "ESC[": positions 18 to 29 are
// parameter bytes; every other byte, also one not in the list (position 0), ends the sequence.
constexpr std::string_view kFinalBytes = "mABCDHfsuKJLM@Pnr;?0123456789";
constexpr int kFirstParameterPosition = 18;

constexpr std::array<int, 256> kFinalPosition = [] {
  std::array<int, 256> table{};
  for (std::size_t i = 0; i < kFinalBytes.size(); ++i)
    table[static_cast<unsigned char>(kFinalBytes[i])] = static_cast<int>(i) + 1;
  return table;
}();

constexpr int kLargest16Bit = 32767;

// The value of a parameter text: the number formed by its leading digits (0 when it starts
// otherwise). Returns false when the number does not fit 16 bits.
bool parameterValue(const char* text, std::size_t length, int& value) {
  int number = 0;
  for (std::size_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10 + (text[i] - '0');
    if (number > kLargest16Bit) return false;
  }
  value = number;
  return true;
}

}  // namespace

void Engine::firstParameter(int& dest) const {
  int value;
  if (parameterValue(paramBuffer_, paramLength_, value)) dest = value;
}

bool Engine::secondParameter(int& dest) const {
  const void* semicolon = std::memchr(paramBuffer_, ';', paramLength_);
  if (semicolon == nullptr) return false;
  const std::size_t after = static_cast<const char*>(semicolon) - paramBuffer_ + 1;
  int value;
  if (parameterValue(paramBuffer_ + after, paramLength_ - after, value)) dest = value;
  return true;
}

int Engine::firstSemicolonPosition() const {
  const void* semicolon = std::memchr(paramBuffer_, ';', paramLength_);
  return semicolon == nullptr
             ? 0
             : static_cast<int>(static_cast<const char*>(semicolon) - paramBuffer_) + 1;
}

void Engine::handleEscapeByte(unsigned char c, std::string& out) {
  if (escapeState_ == 1) {
    afterEscape(c, out);
  } else {
    insideBracket(c, out);
  }
}

void Engine::afterEscape(unsigned char c, std::string& out) {
  escapeState_ = 0;
  switch (c) {
    case '[':
      escapeState_ = 2;
      paramLength_ = 0;
      break;
    case 'D':  // index, and next line: copied, then followed by a line feed of our own
    case 'E':
      appendModelMove(out);
      out.push_back(forms::kEsc);
      out.push_back(static_cast<char>(c));
      if (c == 'E') model.col = 1;
      lineFeed(out);
      break;
    case 'M':  // reverse index: one row up, not past row 1 or the top margin
      appendModelMove(out);
      out.push_back(forms::kEsc);
      out.push_back('M');
      if (model.row > 1 && model.row != model.scrollTop) --model.row;
      emit.row = model.row;
      emit.col = model.col;
      break;
    default:
      if (options.preserveUnknown) {
        appendModelMove(out);
        out.push_back(forms::kEsc);
        out.push_back(static_cast<char>(c));
      }
      break;
  }
}

void Engine::insideBracket(unsigned char c, std::string& out) {
  escapeState_ = 0;
  if (kFinalPosition[c] >= kFirstParameterPosition) {
    // An over-long parameter text keeps its first 255 bytes and its latest byte.
    if (paramLength_ < kParamCapacity) {
      paramBuffer_[paramLength_++] = static_cast<char>(c);
    } else {
      paramBuffer_[kParamCapacity - 1] = static_cast<char>(c);
    }
    escapeState_ = 2;
    return;
  }
  handleFinal(c, out);
}

void Engine::handleFinal(unsigned char c, std::string& out) {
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
    case 'P': eraseOrEdit(c, out); return;
    case 'r': scrollRegion(out); return;
    default: break;
  }
  // "n" and every byte not in the list: unrecognised
  copyUnknown(c, out);
}

void Engine::copyUnknown(unsigned char final, std::string& out) {
  if (!options.preserveUnknown) return;
  appendModelMove(out);
  forms::appendCsi(out);
  out.append(paramBuffer_, paramLength_);
  out.push_back(static_cast<char>(final));
}

// "ESC[...m": the parameters are applied left to right, each through workNumber, and the
// buffer is consumed. Nothing is written; the colours reach the output before the next
// written character.
void Engine::applyColours() {
  emit.attributeMode = kAttributesActive;
  if (paramLength_ == 0) {
    paramBuffer_[0] = '0';
    paramLength_ = 1;
  }
  std::size_t start = 0;
  while (start < paramLength_) {
    const char* rest = paramBuffer_ + start;
    const std::size_t restLength = paramLength_ - start;
    int value;
    if (parameterValue(rest, restLength, value)) workNumber_ = value;
    applyColourValue(workNumber_);
    const void* semicolon = std::memchr(rest, ';', restLength);
    workNumber_ =
        semicolon == nullptr ? 0 : static_cast<int>(static_cast<const char*>(semicolon) - rest) + 1;
    start = workNumber_ != 0 ? start + static_cast<std::size_t>(workNumber_) : paramLength_;
  }
  paramLength_ = 0;
}

void Engine::applyColourValue(int value) {
  if (value >= 30 && value <= 37) {
    model.foreground = (model.foreground & 24) | ColorMap[value - 30];
  } else if (value >= 40 && value <= 47) {
    model.background = ColorMap[value - 40];
  } else if (value == 0) {
    model.foreground = 7;
    model.background = 0;
  } else if (value == 1) {
    model.foreground |= 8;
  } else if (value == 5) {
    model.foreground |= 16;
  } else if (value == 8) {  // concealed: the foreground takes the background colour
    model.foreground = model.background;
  } else if (value == 7) {  // reverse: colours swap, intensity and blink stay in front
    const int colour = model.foreground & 7;
    model.foreground = (model.foreground & 24) | model.background;
    model.background = colour;
  }
}

}  // namespace kestralo
