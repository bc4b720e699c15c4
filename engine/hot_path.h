// The engine's hot path, inline for every part of the engine that uses it: the colour
// values of "m" sequences, the colour encoder's cache and the step that brings the terminal
// to the model's cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "engine/tables.h"

namespace kestralo {

// The effect of each colour parameter value below 48 on the model's colours: most values
// keep some bits and set others, which is done without a branch on the value; reverse (7)
// and concealed (8) depend on the colours themselves. Values from 48 on change nothing.
struct ColourValueEffect {
  int keepForeground = -1;
  int setForeground = 0;
  int keepBackground = -1;
  int setBackground = 0;
  bool special = false;
};

inline constexpr std::size_t kColourValueCount = 48;

inline constexpr std::array<ColourValueEffect, kColourValueCount> kColourValueEffects = [] {
  std::array<ColourValueEffect, kColourValueCount> table{};
  table[0] = {0, 7, 0, 0, false};     // reset: 7 on 0
  table[1] = {-1, 8, -1, 0, false};   // intensity
  table[5] = {-1, 16, -1, 0, false};  // blink
  table[7].special = true;            // reverse
  table[8].special = true;            // concealed
  for (int i = 0; i < 8; ++i) {
    table[30 + i] = {24, ColorMap[i], -1, 0, false};  // foreground colour, intensity and blink stay
    table[40 + i] = {-1, 0, 0, ColorMap[i], false};   // background colour
  }
  return table;
}();

// One parameter value of a colour sequence applied to the model's colours.
inline void applyColourValue(int value, int& foreground, int& background) {
  const auto index = static_cast<unsigned>(value) < kColourValueCount
                         ? static_cast<std::size_t>(value)
                         : std::size_t{2};  // no effect
  const ColourValueEffect& effect = kColourValueEffects[index];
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

// Whether the movement encoder may move right with spaces under this attribute in force.
inline bool spacesMayMove(TextAttribute attribute) {
  return attribute == kUnknownAttribute || (attribute & 0x70) == 0;
}

inline std::size_t Engine::attributeBytes(TextAttribute attribute, char* buffer) {
  if (emit.attributeMode == kAttributesDormant || attribute == emit.attribute) return 0;
  const auto key = static_cast<std::uint32_t>((emit.attribute + 1) * 256 + attribute);
  AttributeCacheEntry& entry = attributeCache_[(key * 2654435761u >> 16) % kAttributeCacheSize];
  if (entry.from != emit.attribute || entry.to != attribute) {
    entry.length = static_cast<std::uint8_t>(composeAttribute(attribute, entry.bytes));
    entry.from = static_cast<std::int16_t>(emit.attribute);
    entry.to = static_cast<std::int16_t>(attribute);
  }
  std::memcpy(buffer, entry.bytes, kAttributeBytesMax);
  emit.attribute = attribute;
  emit.attributeMode = kAttributesActive;
  return entry.length;
}

inline void Engine::writeAttribute(TextAttribute attribute) {
  if (emit.attributeMode == kAttributesDormant || attribute == emit.attribute) return;
  reserveOutput(kAttributeBytesMax);
  outPos_ += attributeBytes(attribute, outPos_);
}

// When the terminal already stands at the model's cell, only the colours can differ, and the
// emitter's result is the colour change alone in either mode.
inline void Engine::appendModelMove() {
  if (emit.row == model.row && emit.col == model.col) {
    writeAttribute(packAttribute());
  } else {
    writeMoveAndAttribute(emit.row, emit.col, model.row, model.col, packAttribute());
  }
}

}  // namespace kestralo
