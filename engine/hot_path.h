// The engine's hot path, inline for every part of the engine that uses it: the colour
// values of "m" sequences, the colour encoder's cache and the step that brings the terminal
// to the model's cell.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "engine/tables.h"

namespace kestralo {

// One parameter value of a colour sequence applied to the model's colours.
inline void applyColourValue(int value, int& foreground, int& background) {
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
