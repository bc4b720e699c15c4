// What the fuzz targets share: how a fuzz input chooses the switches and the width, the
// engine driven over a stream in chunks, and the checks every target makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace kestralo::fuzzing {

// The first byte of an input holds the switches (bit 0 /L, bit 1 /S, bit 2 /P, bit 3 /Z,
// which only the whole-file conversion reads, and bits 4-5 the display target, one of
// kDisplayTargets, which implies /Z unless it is dos), the second
// the width less 8, so that widths 8 to 262 come up, or 255 for no width at all (the record
// then decides, or 80). The rest is the stream. Seeds are written in the same layout.
struct FuzzInput {
  EngineOptions options;
  int width = kDefaultWidth;  // the /W number; 0 for none
  std::string_view stream;
};

inline constexpr std::size_t kHeaderSize = 2;

inline FuzzInput readInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input;
  if (size >= 1) {
    input.options.linear = (data[0] & 1) != 0;
    input.options.compressSpaces = (data[0] & 2) != 0;
    input.options.preserveUnknown = (data[0] & 4) != 0;
    input.options.finalScreen = (data[0] & 8) != 0;
    input.options.target = kDisplayTargets[(data[0] >> 4) & 3];
    if (input.options.target != &kDosTarget) input.options.finalScreen = true;
  }
  if (size >= 2) input.width = data[1] == 255 ? 0 : 8 + data[1];
  if (size > kHeaderSize) {
    input.stream =
        std::string_view(reinterpret_cast<const char*>(data) + kHeaderSize, size - kHeaderSize);
  }
  return input;
}

inline std::string header(const EngineOptions& options, int width) {
  std::string bytes(kHeaderSize, '\0');
  int target = 0;
  while (kDisplayTargets[static_cast<std::size_t>(target)] != options.target) ++target;
  bytes[0] = static_cast<char>((options.linear ? 1 : 0) | (options.compressSpaces ? 2 : 0) |
                               (options.preserveUnknown ? 4 : 0) | (options.finalScreen ? 8 : 0) |
                               target << 4);
  bytes[1] = static_cast<char>(width == 0 ? 255 : width - 8);
  return bytes;
}

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// The states the interpreter may leave the models in, whatever the input.
inline void checkModels(const Engine& engine) {
  const ScreenModel& m = engine.model;
  const EmitState& e = engine.emit;
  if (m.row < 1 || m.row > m.maxRow) fail("model row outside the screen");
  if (m.col < 1 || m.col > m.width) fail("model column outside the width");
  if (m.foreground < 0 || m.foreground > 31) fail("foreground outside 0..31");
  if (m.background < 0 || m.background > 7) fail("background outside 0..7");
  if (m.scrollTop < 1 || m.scrollTop > m.scrollBottom || m.scrollBottom > m.maxRow)
    fail("scroll region outside the screen");
  if (e.row < 1 || e.row > m.maxRow || e.col < 1 || e.col > m.width)
    fail("emit cursor outside the screen");
  if (e.attribute < kUnknownAttribute || e.attribute > 255) fail("emit attribute out of range");
  if (e.positionMode != kRelativeOnly && e.positionMode != kAbsolutePending &&
      e.positionMode != kAbsoluteUsable)
    fail("position mode out of range");
  if (e.attributeMode != kAttributesDormant && e.attributeMode != kAttributesActive)
    fail("attribute mode out of range");
  if (engine.paramBuffer().size() > Engine::kParamCapacity) fail("parameter buffer overflow");
}

}  // namespace kestralo::fuzzing
