// The engine's hot path, inline for every part of the engine that uses it: the colour
// values of "m" sequences, the colour encoder's cache and the step that brings the terminal
// to the model's cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ansi/byte_forms.h"
#include "engine/engine.h"
#include "engine/tables.h"

namespace kestralo {

// The planes of the colours, as bits: whose RGB colour a colour value or an SGR sequence ends.
inline constexpr unsigned kForegroundPlane = 1;
inline constexpr unsigned kBackgroundPlane = 2;

inline void endRgbColours(ScreenModel& model, unsigned planes) {
  if ((planes & kForegroundPlane) != 0) model.foregroundRgb = kNoRgb;
  if ((planes & kBackgroundPlane) != 0) model.backgroundRgb = kNoRgb;
}

// Without RGB colours in play there is none to end.
inline void Engine::endModelRgb(unsigned planes) {
  if (rgbInPlay_) [[unlikely]]
    endRgbColours(model, planes);
}

// The effect of each colour parameter value below 48 on the model's colours: most values
// keep some bits and set others, which is done without a branch on the value; reverse (7)
// and concealed (8) depend on the colours themselves. Values from 48 on change nothing.
// A value that sets a plane anew (0 both, 1 and 30-37 the foreground, 5 and 40-47 the
// background) also ends that plane's RGB colour.
struct ColourValueEffect {
  int keepForeground = -1;
  int setForeground = 0;
  int keepBackground = -1;
  int setBackground = 0;
  bool special = false;
  unsigned endsRgb = 0;  // planes
};

inline constexpr std::size_t kColourValueCount = 48;

inline constexpr std::array<ColourValueEffect, kColourValueCount> kColourValueEffects = [] {
  std::array<ColourValueEffect, kColourValueCount> table{};
  constexpr unsigned both = kForegroundPlane | kBackgroundPlane;
  table[0] = {0, 7, 0, 0, false, both};                 // reset: 7 on 0
  table[1] = {-1, 8, -1, 0, false, kForegroundPlane};   // intensity
  table[5] = {-1, 16, -1, 0, false, kBackgroundPlane};  // blink
  table[7].special = true;                              // reverse
  table[8].special = true;                              // concealed
  for (int i = 0; i < 8; ++i) {
    // foreground colour, intensity and blink stay; background colour
    table[30 + i] = {24, ColorMap[i], -1, 0, false, kForegroundPlane};
    table[40 + i] = {-1, 0, 0, ColorMap[i], false, kBackgroundPlane};
  }
  return table;
}();

// The model's two colours as one word, in their layout in ScreenModel.
static_assert(offsetof(ScreenModel, background) == offsetof(ScreenModel, foreground) + sizeof(int));

inline std::uint64_t colourPair(int foreground, int background) {
  const int pair[2] = {foreground, background};
  std::uint64_t word;
  std::memcpy(&word, pair, sizeof word);
  return word;
}

inline std::uint64_t loadColours(const ScreenModel& model) {
  std::uint64_t word;
  std::memcpy(&word,
              reinterpret_cast<const unsigned char*>(&model) + offsetof(ScreenModel, foreground),
              sizeof word);
  return word;
}

inline void storeColours(ScreenModel& model, std::uint64_t word) {
  std::memcpy(reinterpret_cast<unsigned char*>(&model) + offsetof(ScreenModel, foreground), &word,
              sizeof word);
}

// One parameter value of a colour sequence applied to the model's colours; the planes whose
// RGB colour it ends are added to `endsRgb` (no value sets one, so they can be ended after
// the sequence).
inline void applyColourValue(int value, int& foreground, int& background, unsigned& endsRgb) {
  const auto index = static_cast<unsigned>(value) < kColourValueCount
                         ? static_cast<std::size_t>(value)
                         : std::size_t{2};  // no effect
  const ColourValueEffect& effect = kColourValueEffects[index];
  endsRgb |= effect.endsRgb;
  if (effect.special) {
    if (value == 8) {  // concealed: the foreground takes the background colour
      foreground = background;
    } else {  // reverse: colours swap, intensity and blink stay in front
      const int colour = foreground & 7;
      foreground = (foreground & 24) | background;
      background = colour;
    }
    return;
  }
  foreground = (foreground & effect.keepForeground) | effect.setForeground;
  background = (background & effect.keepBackground) | effect.setBackground;
}

// Whether the movement encoder may move right with spaces under these colours in force: on a
// black background without an RGB one, or while the colours are unknown. The first form is
// for the attribute alone, while no RGB colour is in play.
inline bool spacesMayMove(TextAttribute attribute) {
  return attribute == kUnknownAttribute || (attribute & 0x70) == 0;
}

inline bool spacesMayMove(TextAttribute attribute, RgbColour backgroundRgb) {
  return spacesMayMove(attribute) && (attribute == kUnknownAttribute || backgroundRgb == kNoRgb);
}

// With /L /S: whether the model's background is black, where blanks leave no trace.
inline bool onBlack(const ScreenModel& model) {
  return model.background == 0 && model.backgroundRgb == kNoRgb;
}

// Whether a character in the model's colours shows whatever its glyph: on a background that is
// not black, in a colour other than the background's.
inline bool alwaysVisible(const ScreenModel& model) {
  return !onBlack(model) && (model.foreground != model.background ||
                             (model.foregroundRgb & model.backgroundRgb) != kNoRgb);
}

inline std::size_t Engine::attributeBytes(TextAttribute attribute, char* buffer) {
  if (emit.attributeMode == kAttributesDormant || attribute == emit.attribute) return 0;
  const auto key = static_cast<std::uint32_t>((emit.attribute + 1) * 256 + attribute);
  AttributeCacheEntry& entry = attributeCache_[(key * 2654435761u >> 16) % kAttributeCacheSize];
  if (entry.from != emit.attribute || entry.to != attribute) {
    entry.length = static_cast<std::uint8_t>(composeAttribute(attribute, 0, 0, entry.bytes));
    entry.from = static_cast<std::int16_t>(emit.attribute);
    entry.to = static_cast<std::int16_t>(attribute);
  }
  std::memcpy(buffer, entry.bytes, kAttributeBytesMax);
  emit.attribute = attribute;
  emit.attributeMode = kAttributesActive;
  return entry.length;
}

inline std::size_t Engine::colourBytes(const Colours& colours, char* buffer) {
  if (rgbInPlay_) [[unlikely]]
    return emit.attributeMode == kAttributesDormant ? 0 : trueColourBytes(colours, buffer);
  return attributeBytes(colours.attribute, buffer);
}

// The colour encoder writing into the output: the attribute with the model's RGB colours.
// Without RGB colours in play that is the SGR sequence alone (writePaletteAttribute).
inline void Engine::writePaletteAttribute(TextAttribute attribute) {
  if (emit.attributeMode == kAttributesDormant || attribute == emit.attribute) return;
  reserveOutput(kAttributeBytesMax);
  outPos_ += attributeBytes(attribute, outPos_);
}

inline void Engine::writeAttribute(TextAttribute attribute) {
  if (rgbInPlay_) [[unlikely]] {
    writeTrueColours(attribute);
  } else {
    writePaletteAttribute(attribute);
  }
}

inline bool Engine::spacesMayMoveAfter(TextAttribute attribute) const {
  if (emit.attributeMode == kAttributesDormant)
    return spacesMayMove(emit.attribute, emit.backgroundRgb);
  return spacesMayMove(attribute, model.backgroundRgb);
}

// A move right on the terminal's row, from `fromCol` to `toCol`, inside the scroll region
// and with no absolute move pending: the shortest candidate is known without comparing them
// all. No absolute form is shorter than the counted move, and the line-feed form is longer
// or, from column 1, the same bytes. In linear mode spaces win while they are no longer than
// the counted move (under a black background or unknown colours), except that at a tie from
// column 1 the line-feed form wins.
inline void Engine::writeRightMove(int fromCol, int toCol) {
  const int dc = toCol - fromCol;
  reserveOutput(static_cast<std::size_t>(dc) + forms::kMaxFormLength);
  if (options.linear && spacesMayMove(emit.attribute, emit.backgroundRgb) &&
      (dc <= 3 || (dc == 4 && fromCol != 1))) {
    std::memcpy(outPos_, "    ", 4);
    outPos_ += dc;
  } else {
    outPos_ = forms::writeCounted(outPos_, dc, 'C');
  }
  emit.col = toCol;
}

// Brings the terminal to the model's cell and colours. When it already stands there, only
// the colours can differ, and the emitter's result is the colour change alone in either
// mode. When it stands to the left on the same row, the emitter's result is the colour
// change and then the move right, unless in linear mode the colour change decides whether
// spaces may move right (then both orders are tried). With RGB colours in play the emitter
// is asked every time.
inline void Engine::appendModelMove() {
  const TextAttribute attribute = packAttribute();
  if (!rgbInPlay_ && emit.row == model.row) {
    if (emit.col == model.col) {
      writePaletteAttribute(attribute);
      return;
    }
    if (emit.col < model.col && emit.positionMode != kAbsolutePending &&
        model.row >= model.scrollTop && model.row <= model.scrollBottom) {
      const TextAttribute after =
          emit.attributeMode == kAttributesDormant ? emit.attribute : attribute;
      if (!options.linear || spacesMayMove(emit.attribute) == spacesMayMove(after)) {
        writePaletteAttribute(attribute);
        writeRightMove(emit.col, model.col);
        return;
      }
    }
  }
  writeMoveAndAttribute(emit.row, emit.col, model.row, model.col, attribute);
}

}  // namespace kestralo
