// The stream interpreter's entry, its dispatch between text, control characters and escape
// sequences, and the handling of text characters.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "engine/hot_path.h"
#include "engine/tables.h"
#include "picture/target_stream.h"

namespace kestralo {

namespace {

// memcpy for the short runs of text that art is made of: up to 16 bytes by two overlapping
// copies of a fixed size, without a library call.
inline void copyBytes(char* to, const unsigned char* from, std::size_t n) {
  if (n >= 4 && n <= 16) {
    if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    }
  } else if (n >= 2 && n < 4) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *to = static_cast<char>(*from);
  } else {
    std::memcpy(to, from, n);
  }
}

// Copies a run of text into an output with room for 16 bytes more than the run. A short
// run with 16 input bytes at hand (before `limit`) is copied as 16 bytes, of which only the
// run's count; the rest is overwritten by what follows.
inline void copyShortRun(char* to, const unsigned char* from, std::size_t n,
                         const unsigned char* limit) {
  if (n <= 16 && limit - from >= 16) {
    std::memcpy(to, from, 16);
  } else {
    copyBytes(to, from, n);
  }
}

// Eight bytes at a time, as one word read from memory: byte i of the input is byte i of the
// word in memory order.
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHigh = 0x8080808080808080;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;

inline std::uint64_t loadWord(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

// The high bit of each byte of x that lies strictly between m and n (m <= 127, n <= 128).
constexpr std::uint64_t bytesBetween(std::uint64_t x, std::uint64_t m, std::uint64_t n) {
  const std::uint64_t low = x & kLow7;
  return (kOnes * (127 + n) - low) & ~x & (low + kOnes * (127 - m)) & kHigh;
}

// The high bit of each byte of x that is below n (n <= 128).
constexpr std::uint64_t bytesBelow(std::uint64_t x, std::uint64_t n) {
  return ~(((x & kLow7) + kOnes * (128 - n)) | x) & kHigh;
}

// The position in memory order of the first byte whose high bit is set in `marks` (not 0).
inline int firstMarkedByte(std::uint64_t marks) {
  return (std::endian::native == std::endian::little ? std::countr_zero(marks)
                                                     : std::countl_zero(marks)) /
         8;
}

// The first `count` bytes (1 to 8) of the word, the others zero.
inline std::uint64_t firstBytes(std::uint64_t word, int count) {
  const int dropped = 64 - 8 * count;
  if constexpr (std::endian::native == std::endian::little) {
    return word << dropped >> dropped;
  } else {
    return word >> dropped << dropped;
  }
}

// Blanks on black leave no trace with /L /S.
constexpr bool isBlankByte(unsigned char c) {
  return c == ' ' || c == 0 || c == 255;
}

// The high bit of each byte of x that is 0.
constexpr std::uint64_t zeroBytes(std::uint64_t x) {
  return ~(((x & kLow7) + kLow7) | x) & kHigh;
}

// The high bit of each blank byte of x (a space, 0 or 255).
constexpr std::uint64_t blankBytes(std::uint64_t x) {
  return zeroBytes(x ^ (kOnes * ' ')) | zeroBytes(x) | zeroBytes(~x);
}

// The first byte from `p` on before `end` that is blank (`blank` true) or is not: `end` if
// there is none. Words are read while eight bytes remain before `limit` (at least `end`).
inline const unsigned char* firstBlankOrNot(const unsigned char* p, const unsigned char* end,
                                            const unsigned char* limit, bool blank) {
  while (p < end && limit - p >= 8) {
    const std::uint64_t blanks = blankBytes(loadWord(p));
    const std::uint64_t marks = blank ? blanks : ~blanks & kHigh;
    if (marks != 0) return std::min(p + firstMarkedByte(marks), end);
    p += 8;
  }
  while (p < end && isBlankByte(*p) != blank) ++p;
  return std::min(p, end);
}

// The end of a run of text that starts at `text`: the first control byte, or `end`. Eight
// bytes are looked at in one step, so that a run's length (mostly one to a few bytes in art)
// costs no mispredicted loop exit.
inline const unsigned char* textRunEnd(const unsigned char* text, const unsigned char* end) {
  const unsigned char* q = text;
  while (end - q >= 8) {
    const std::uint64_t word = loadWord(q);
    // The control bytes all lie below 28; the few other bytes there (glyphs drawn from the
    // low codes) are found to be text below and stepped over.
    const std::uint64_t controls = bytesBelow(word, 28);
    if (controls == 0) {
      q += 8;
      continue;
    }
    q += firstMarkedByte(controls);
    if (isControlByte(*q)) return q;
    ++q;
  }
  while (q < end && !isControlByte(*q)) ++q;
  return q;
}

}  // namespace

// The most common colour sequence: "ESC[", parameters of one or two digits joined by ";",
// and "m". Their values all fit, so workNumber ends as 0 after the last one. Returns the byte
// after the sequence, or nullptr (nothing changed) when the sequence has another form or
// ends within two bytes of the chunk's end. A step of interpretBytes: no RGB colour is in
// play, so none is ended.
inline const unsigned char* Engine::handleSimpleColours(const unsigned char* sequence,
                                                        const unsigned char* end) {
  int foreground = model.foreground;
  int background = model.background;
  unsigned endsRgb = 0;  // none in play
  const unsigned char* q = sequence + 2;
  for (;;) {
    if (end - q < 3) return nullptr;
    const unsigned first = q[0] - '0';
    if (first >= 10) return nullptr;
    // One digit or two, chosen without a branch: both are common.
    const unsigned second = q[1] - '0';
    const unsigned twoDigits = second < 10 ? 1 : 0;
    const unsigned mask = 0u - twoDigits;
    const auto value = static_cast<int>(first ^ ((first ^ (first * 10 + second)) & mask));
    q += 1 + twoDigits;
    applyColourValue(value, foreground, background, endsRgb);
    if (*q == 'm') break;
    if (*q != ';') return nullptr;
    ++q;
  }
  emit.attributeMode = kAttributesActive;
  workNumber_ = 0;
  model.foreground = foreground;
  model.background = background;
  paramLength_ = 0;
  return q + 1;
}

// A sequence of at most seven parameter bytes (digits and ";"), all in the chunk: the
// parameters are found in one step. A colour sequence is looked up by its bytes, since a
// drawing uses the same few over and over; one not seen before is worked out and kept if it
// can be. Any other final byte gets the collected buffer as usual. Returns the byte after
// the sequence, or nullptr (nothing changed) when the sequence has another form. A step of
// interpretBytes: no RGB colour is in play, so none is ended.
inline const unsigned char* Engine::handleShortSequence(const unsigned char* sequence,
                                                        const unsigned char* end) {
  const unsigned char* const parameters = sequence + 2;
  if (end - parameters < 8) return nullptr;
  const std::uint64_t word = loadWord(parameters);
  // The first byte that is not a digit, ":" or ";".
  const std::uint64_t others = ~bytesBetween(word, 0x2F, 0x3C) & kHigh;
  if (others == 0) return nullptr;
  const int count = firstMarkedByte(others);
  const unsigned char final = parameters[count];
  if (final != 'm') {
    // "?" continues the parameters; a ":" before the byte would itself be the final byte. A
    // true-colour sequence is left to the escape states (see interpretBytes).
    if (final == '?' || final == 't' ||
        (count > 0 && firstBytes(bytesBetween(word, 0x39, 0x3B), count) != 0))
      return nullptr;
    std::memcpy(paramBuffer_, parameters, 8);
    paramLength_ = static_cast<std::size_t>(count);
    handleFinal(final);
    return parameters + count + 1;
  }
  const std::uint64_t key = firstBytes(word, count + 1);
  ColourSequenceEntry& entry =
      colourSequenceCache_[(key * 0x9E3779B97F4A7C15u) >> (64 - kColourSequenceCacheBits)];
  if (entry.key != key) {
    entry.key = key;
    if (!composeColourSequence(parameters, static_cast<std::size_t>(count), entry)) {
      entry.key = 0;
      return nullptr;
    }
  }
  storeColours(model, (loadColours(model) & entry.keep) | entry.set);
  workNumber_ = entry.workNumber;
  emit.attributeMode = kAttributesActive;
  paramLength_ = 0;
  return parameters + count + 1;
}

// With /L /S on black, a run of text shorter than eight bytes with at most one span of
// drawn characters (nearly every such run): its end and its blanks come from one word, and
// the blanks around the span are skipped. The same as writeCompressedTextRun. Returns the
// byte after the run, or nullptr (nothing changed) for any other run. At least eight bytes
// are readable from `text`. A step of interpretBytes: no RGB colour is in play.
inline const unsigned char* Engine::handleShortBlackRun(const unsigned char* text,
                                                        const unsigned char* end) {
  const std::uint64_t word = loadWord(text);
  const std::uint64_t controls = bytesBelow(word, 28);
  if (controls == 0) return nullptr;
  const int length = firstMarkedByte(controls);
  if (!isControlByte(text[length])) return nullptr;  // also: length is not 0
  const std::uint64_t inRun = firstBytes(kHigh, length);
  const std::uint64_t blanks = blankBytes(word) & inRun;
  const std::uint64_t drawn = ~blanks & inRun;
  if (drawn == 0) {
    advanceCursorBy(static_cast<std::size_t>(length));
    return text + length;
  }
  const int start = firstMarkedByte(drawn);
  const std::uint64_t blanksAfter = blanks & ~firstBytes(kHigh, start + 1);
  const int stop = blanksAfter != 0 ? firstMarkedByte(blanksAfter) : length;
  if (stop < length && (drawn & ~firstBytes(kHigh, stop)) != 0) return nullptr;
  advanceCursorBy(static_cast<std::size_t>(start));
  const auto span = static_cast<std::size_t>(stop - start);
  if (model.col < model.width && span <= static_cast<std::size_t>(model.width - model.col)) {
    appendModelMove();
    reserveOutput(span + 16);
    copyShortRun(outPos_, text + start, span, end);
    outPos_ += span;
    model.col += static_cast<int>(span);
    emit.col = model.col;
  } else {
    writeTextRun(text + start, span, end);
  }
  advanceCursorBy(static_cast<std::size_t>(length - stop));
  return text + length;
}

void Engine::interpretChunk(std::string_view chunk, std::string& out) {
  beginOutput();
  const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
  const unsigned char* const end = p + chunk.size();
  // One loop for each way of writing text, each without the other's tests, while no RGB
  // colours are in play.
  if (!rgbInPlay_) {
    p = options.linear && options.compressSpaces ? interpretBytes<true, false>(p, end)
                                                 : interpretBytes<false, false>(p, end);
  }
  if (p < end) interpretTrueColourBytes<false>(p, end);
  out.clear();
  appendStreamOutputTo(out);
}

// The chunk goes through the interpreter as in a conversion, text and all, so that every
// part of the state (also the emit state, which a saved cursor keeps) moves as it would; the
// text is drawn into the final screen besides, and the output is dropped.
bool Engine::recordChunk(std::string_view chunk) {
  if (!pictureStill()) return false;
  beginOutput();
  const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
  const unsigned char* const end = p + chunk.size();
  if (!rgbInPlay_) {
    p = options.linear && options.compressSpaces ? interpretBytes<true, true>(p, end)
                                                 : interpretBytes<false, true>(p, end);
  }
  if (p < end) interpretTrueColourBytes<true>(p, end);
  coloursSet_ = coloursSet_ || emit.attributeMode != kAttributesDormant;
  return pictureStill();
}

// The loop's steps are those of colours without RGB: its colour sequences end no RGB colour,
// and its text runs take the inline steps. Only a true-colour sequence can bring RGB colours
// into play; the one-step handlers leave such a sequence to the escape states, and the loop
// stops after it.
template <bool compressing, bool recording>
const unsigned char* Engine::interpretBytes(const unsigned char* p,
                                            const unsigned char* const end) {
  // A sequence begun in an earlier chunk is finished first; within the loop below, every
  // step that opens a sequence it cannot finish at once goes on with it byte by byte, so the
  // loop itself always starts outside a sequence.
  while (p < end && escapeState_ != 0) p = continueEscape(p, end);
  if (rgbInPlay_) return p;
  while (p < end) {
    if (isControlByte(*p)) {
      if (*p == 27 && end - p >= 2 && p[1] == '[') {
        // "ESC[": when the whole sequence is in this chunk and its parameters fit the
        // buffer, it is handled in one step; otherwise byte by byte through the escape
        // states.
        const unsigned char* next = handleShortSequence(p, end);
        if (next == nullptr) next = handleSimpleColours(p, end);
        if (next == nullptr) next = handleWholeSequence(p, end);
        if (next == nullptr) {
          escapeState_ = 2;
          paramLength_ = 0;
          p += 2;
          while (p < end && escapeState_ != 0) p = continueEscape(p, end);
          if (rgbInPlay_) return p;
          continue;
        }
        p = next;
      } else if (*p == 27) {
        // Another escape sequence, or one that goes on in the next chunk.
        escapeState_ = 1;
        ++p;
        while (p < end && escapeState_ != 0) p = continueEscape(p, end);
        continue;
      } else {
        handleControl(*p++);
      }
      // Text mostly follows; the loop goes on with it at once. A text run ends at a control
      // byte, so the next round begins with one.
      if (p == end || isControlByte(*p)) continue;
    }
    // Text runs until the next control byte; text never changes the escape state.
    if constexpr (recording) recordText(p, textRunEnd(p, end));
    if (compressing && model.background == 0 && model.foreground != 0 && end - p >= 8) {
      if (const unsigned char* next = handleShortBlackRun(p, end)) {
        p = next;
        continue;
      }
    }
    const unsigned char* q = textRunEnd(p, end);
    const auto length = static_cast<std::size_t>(q - p);
    // The common case inline: a run written as it is (with /L /S, on a background other than
    // black in another colour) that ends before the last column.
    const bool writtenAsItIs =
        !compressing || (model.background != 0 && model.foreground != model.background);
    if (writtenAsItIs && model.col < model.width &&
        length <= static_cast<std::size_t>(model.width - model.col)) {
      // As appendModelMove, with one reservation for the colours and the run together.
      const TextAttribute attribute = packAttribute();
      if (emit.row == model.row && emit.col == model.col) {
        reserveOutput(kAttributeBytesMax + length + 16);
        if (emit.attributeMode != kAttributesDormant && attribute != emit.attribute)
          outPos_ += attributeBytes(attribute, outPos_);
      } else {
        writeMoveAndAttribute(emit.row, emit.col, model.row, model.col, attribute);
        reserveOutput(length + 16);
      }
      copyShortRun(outPos_, p, length, end);
      outPos_ += length;
      model.col += static_cast<int>(length);
      emit.col = model.col;
    } else if (compressing) {
      writeCompressedTextRun(p, length, end);
    } else {
      writeTextRun(p, length, end);
    }
    p = q;
  }
  return p;
}

// With RGB colours in play: the general steps for every byte. Sequences go byte by byte
// through the escape states; runs of text are written whole, and with /L /S character by
// character.
template <bool recording>
void Engine::interpretTrueColourBytes(const unsigned char* p, const unsigned char* const end) {
  const bool compressing = options.linear && options.compressSpaces;
  while (p < end) {
    if (escapeState_ != 0) {
      p = continueEscape(p, end);
    } else if (isControlByte(*p)) {
      handleControl(*p++);
    } else if (compressing) {
      if constexpr (recording) recordText(p, p + 1);
      handleTextChar(*p++);
    } else {
      const unsigned char* q = textRunEnd(p, end);
      if constexpr (recording) recordText(p, q);
      writeTextRun(p, static_cast<std::size_t>(q - p), end);
      p = q;
    }
  }
}

// The rest of an escape sequence that an earlier byte (or chunk) began, byte by byte.
const unsigned char* Engine::continueEscape(const unsigned char* p, const unsigned char* end) {
  if (escapeState_ == 1) {
    afterEscape(*p);
    return p + 1;
  }
  // Inside "ESC[": parameter bytes up to the final byte, which ends the sequence.
  const unsigned char* q = p;
  while (q < end && isParameterByte(*q)) ++q;
  collectParameters(p, static_cast<std::size_t>(q - p));
  if (q < end) {
    escapeState_ = 0;
    handleFinal(*q++);
  }
  return q;
}

// Characters that are all written as they are. Once the terminal stands at the model's cell
// with the model's colours, every character up to the last column is copied in one piece.
void Engine::writeTextRun(const unsigned char* text, std::size_t length,
                          const unsigned char* limit) {
  while (length > 0) {
    if (model.col >= model.width) {
      handleTextChar(*text++);
      --length;
      continue;
    }
    appendModelMove();
    const std::size_t take = std::min(length, static_cast<std::size_t>(model.width - model.col));
    reserveOutput(take + 16);
    copyShortRun(outPos_, text, take, limit);
    outPos_ += take;
    model.col += static_cast<int>(take);
    emit.col = model.col;
    text += take;
    length -= take;
  }
}

// With /L /S the colours decide for the whole run (they do not change within it): on black,
// blanks are skipped and everything else is written; black on black is skipped whole; on
// another background a character is written unless it has the background's colour. An RGB
// colour is never black nor the colour of the other plane.
void Engine::writeCompressedTextRun(const unsigned char* text, std::size_t length,
                                    const unsigned char* limit) {
  if (onBlack(model)) {
    if (model.foreground == 0 && model.foregroundRgb == kNoRgb) {
      advanceCursorBy(length);
      return;
    }
    const unsigned char* p = text;
    const unsigned char* const end = text + length;
    while (p < end) {
      const unsigned char* q = firstBlankOrNot(p, end, limit, false);
      advanceCursorBy(static_cast<std::size_t>(q - p));
      p = q;
      if (p == end) break;
      q = firstBlankOrNot(p, end, limit, true);
      writeTextRun(p, static_cast<std::size_t>(q - p), limit);
      p = q;
    }
    return;
  }
  if (alwaysVisible(model)) {
    writeTextRun(text, length, limit);
    return;
  }
  for (std::size_t i = 0; i < length; ++i) handleTextChar(text[i]);
}

Engine::TextAction Engine::classifyText(unsigned char c) const {
  if (!(options.linear && options.compressSpaces)) return TextAction::emit;
  // Blanks on black, and anything drawn black on black, leave no visible trace.
  if ((c == ' ' || c == 0 || c == 255) && onBlack(model)) return TextAction::skip;
  if (onBlack(model) && model.foreground == 0 && model.foregroundRgb == kNoRgb)
    return TextAction::skip;
  // A character in its own background colour looks like a space, if the terminal stands at
  // its cell with that background already set. RGB colours are left as they are drawn.
  if (model.foreground == model.background &&
      (model.foregroundRgb & model.backgroundRgb & emit.backgroundRgb) == kNoRgb &&
      emit.attribute != kUnknownAttribute && (emit.attribute & 0x70) == model.background * 16 &&
      emit.row == model.row && emit.col == model.col)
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
  } else if (model.col == model.width && options.linear && !onBlack(model)) {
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

// In linear mode a last-column character on a non-black background (an RGB one included):
// the line below is begun while the background is black, so a line that the CR LF scrolls in
// stays black; then the cursor goes back up and the character is written in its own colours.
// Black is the palette's, so the model's RGB background is set aside for the first step.
void Engine::writeLineEndForm(unsigned char c) {
  const RgbColour backgroundRgb = model.backgroundRgb;
  model.backgroundRgb = kNoRgb;
  writeMoveAndAttribute(emit.row, emit.col, model.row, model.col, packAttribute() & 0x8F);
  model.backgroundRgb = backgroundRgb;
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

// The same as advanceCursor `count` times, for a count that passes the last column.
void Engine::advanceCursorAcross(std::size_t count) {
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
