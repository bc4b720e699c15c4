// Escape sequences: ESC and one byte, the collection of a bracketed sequence's parameters,
// the lookup of its final byte, the colour sequence "m", the true-colour sequence "t" and
// unrecognised sequences.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "ansi/byte_forms.h"
#include "engine/engine.h"
#include "engine/hot_path.h"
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
        spoilPicture();  // a copied sequence has no place in a final screen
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
    case 't': trueColour(); return;
    default: break;
  }
  // "n" and every byte not in the list: unrecognised
  copyUnknown(c);
}

void Engine::copyUnknown(unsigned char final) {
  if (!options.preserveUnknown) return;
  spoilPicture();  // a copied sequence has no place in a final screen
  appendModelMove();
  reserveOutput(paramLength_ + 3);
  outPos_ = forms::writeCsi(outPos_);
  std::memcpy(outPos_, paramBuffer_, paramLength_);
  outPos_ += paramLength_;
  put(static_cast<char>(final));
}

// "ESC[...m": the parameters are applied left to right, each through workNumber, and the
// buffer is consumed. Nothing is written; the colours reach the output before the next
// written character.
void Engine::applyColours() {
  applyColours(paramBuffer_, paramLength_);
  paramLength_ = 0;
}

namespace {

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
  unsigned endsRgb = 0;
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
    applyColourValue(work, foreground, background, endsRgb);
    while (i < length && text[i] != ';') ++i;
    work = i < length ? static_cast<int>(i - start) + 1 : 0;
    start = i + 1;
  }
  workNumber_ = work;
  model.foreground = foreground;
  model.background = background;
  endModelRgb(endsRgb);
}

namespace {

constexpr int kLargestColourValue = 255;

// The value of one colour parameter of a true-colour sequence, the text from `begin` to
// `end` (leading zeros allowed); -1 when it is empty, holds a byte other than a digit or
// exceeds 255.
int colourValue(const char* begin, const char* end) {
  if (begin == end) return -1;
  int value = 0;
  for (const char* p = begin; p != end; ++p) {
    if (!isDigit(*p)) return -1;
    value = std::min(value * 10 + (*p - '0'), kLargestColourValue + 1);
  }
  return value > kLargestColourValue ? -1 : value;
}

}  // namespace

// "ESC[0;R;G;Bt" gives the background the RGB colour R, G, B, and "ESC[1;R;G;Bt" the
// foreground; the palette colour underneath is kept, and colour output becomes active. Any
// other parameter text makes it an unrecognised sequence: a first value other than 0 or 1,
// fewer or more than three colour values, one above 255 or empty, or a text that fills the
// buffer (it may have lost bytes).
void Engine::trueColour() {
  int values[4];
  const char* p = paramBuffer_;
  const char* const end = paramBuffer_ + paramLength_;
  bool recognised = paramLength_ < kParamCapacity;
  for (int i = 0; i < 4 && recognised; ++i) {
    const char* const semicolon = std::find(p, end, ';');
    values[i] = colourValue(p, semicolon);
    recognised = values[i] >= 0 && (semicolon == end) == (i == 3);
    p = semicolon == end ? end : semicolon + 1;
  }
  if (!recognised || values[0] > 1) {
    copyUnknown('t');
    return;
  }
  const auto rgb = static_cast<RgbColour>(values[1] << 16 | values[2] << 8 | values[3]);
  (values[0] == 0 ? model.backgroundRgb : model.foregroundRgb) = rgb;
  emit.attributeMode = kAttributesActive;
  rgbInPlay_ = true;
}

// A bracketed sequence at `sequence` ("ESC[" and on) whose final byte lies before `end` and
// whose parameter text fits the buffer: handled in one pass. The parameters are read as
// colour values while they are scanned, into copies of the colours and workNumber that are
// kept only when the final byte is "m" (the same steps as applyColours, in the same order);
// any other final byte gets the collected buffer as usual. Returns the byte after the
// sequence, or nullptr (nothing changed) when the sequence does not qualify. A step of
// interpretBytes: no RGB colour is in play, so none is ended, and a true-colour sequence
// never qualifies (it is left to the escape states).
const unsigned char* Engine::handleWholeSequence(const unsigned char* sequence,
                                                 const unsigned char* end) {
  const unsigned char* const parameters = sequence + 2;
  int work = workNumber_;
  int foreground = model.foreground;
  int background = model.background;
  unsigned endsRgb = 0;  // none in play
  // The parameter under way: its start, and the value of its leading digits (-1 once it no
  // longer fits 16 bits); `counting` ends at the first byte that is not a leading digit.
  const unsigned char* parameter = parameters;
  int number = 0;
  bool counting = true;
  const unsigned char* q = parameters;
  for (;; ++q) {
    if (q == end) return nullptr;
    const unsigned c = *q;
    const unsigned digit = c - '0';
    if (digit < 10) {
      if (counting) {
        number = number * 10 + static_cast<int>(digit);
        if (number > kLargest16Bit) {
          number = -1;
          counting = false;
        }
      }
    } else if (c == ';') {
      if (number >= 0) work = number;
      applyColourValue(work, foreground, background, endsRgb);
      work = static_cast<int>(q - parameter) + 1;
      parameter = q + 1;
      number = 0;
      counting = true;
    } else if (c == '?') {
      counting = false;
    } else {
      break;
    }
  }
  const auto count = static_cast<std::size_t>(q - parameters);
  if (count > kParamCapacity) return nullptr;
  const unsigned char final = *q;
  if (final == 't') return nullptr;
  if (final != 'm') {
    std::memcpy(paramBuffer_, parameters, count);
    paramLength_ = count;
    handleFinal(final);
    return q + 1;
  }
  // The last parameter counts unless it is empty after a ";"; an empty text reads as "0".
  if (q > parameter || count == 0) {
    if (number >= 0) work = number;
    applyColourValue(work, foreground, background, endsRgb);
    work = 0;
  }
  emit.attributeMode = kAttributesActive;
  workNumber_ = work;
  model.foreground = foreground;
  model.background = background;
  paramLength_ = 0;
  return q + 1;
}

// What a colour sequence with these parameter bytes does, as one keep-and-set step on each
// colour and the workNumber it leaves: the steps of applyColours, composed (without RGB
// colours, which the cache is not used with). False when the result would depend on the
// colours or on workNumber before it (reverse, concealed, a value that does not fit 16 bits)
// or when a byte other than a digit or ";" occurs.
bool Engine::composeColourSequence(const unsigned char* parameters, std::size_t count,
                                   ColourSequenceEntry& entry) {
  static constexpr unsigned char kEmpty[] = {'0'};
  if (count == 0) {
    parameters = kEmpty;
    count = 1;
  }
  int keepForeground = -1, setForeground = 0, keepBackground = -1, setBackground = 0;
  int work = 0;
  std::size_t start = 0;
  while (start < count) {
    std::size_t i = start;
    int number = 0;
    for (; i < count && parameters[i] >= '0' && parameters[i] <= '9'; ++i) {
      number = number * 10 + (parameters[i] - '0');
      if (number > kLargest16Bit) return false;
    }
    if (i < count && parameters[i] != ';') return false;
    const auto index = static_cast<std::size_t>(number) < kColourValueCount
                           ? static_cast<std::size_t>(number)
                           : std::size_t{2};
    const ColourValueEffect& effect = kColourValueEffects[index];
    if (effect.special) return false;
    // (x & k1 | s1) & k2 | s2 = x & (k1 & k2) | (s1 & k2 | s2)
    keepForeground &= effect.keepForeground;
    setForeground = (setForeground & effect.keepForeground) | effect.setForeground;
    keepBackground &= effect.keepBackground;
    setBackground = (setBackground & effect.keepBackground) | effect.setBackground;
    work = i < count ? static_cast<int>(i - start) + 1 : 0;
    start = i + 1;
  }
  entry.keep = colourPair(keepForeground, keepBackground);
  entry.set = colourPair(setForeground, setBackground);
  entry.workNumber = work;
  return true;
}

}  // namespace kestralo
