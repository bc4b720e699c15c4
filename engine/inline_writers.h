// The writers on the engine's hot path, inline for every part of the engine that calls them:
// the colour encoder's cache and the step that brings the terminal to the model's cell.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/engine.h"

namespace kestralo {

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
