// Helpers for writing byte streams in tests: "ESC" in a literal stands for the byte 27.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/engine.h"
#include "tests/escape_notation.h"

namespace kestralo::testing {

// The switch sets the interpreter tests use.
inline constexpr EngineOptions kNormal{};
inline constexpr EngineOptions kLinear{true, false, false};
inline constexpr EngineOptions kLinearSpaces{true, true, false};
inline constexpr EngineOptions kSpacesOnly{false, true, false};
inline constexpr EngineOptions kPreserve{false, false, true};

// The model's cursor that a stream leaves, for tables of cursor cases.
struct CursorCase {
  std::string input;
  int row, col;
};

// Shows control bytes readably in failure messages.
inline std::string visible(std::string_view bytes) {
  static const char* const names[32] = {"NUL", "^A", "^B", "^C",  "^D",  "^E", "^F", "BEL",
                                        "BS",  "HT", "LF", "^K",  "FF",  "CR", "^N", "^O",
                                        "^P",  "^Q", "^R", "^S",  "^T",  "^U", "^V", "^W",
                                        "^X",  "^Y", "^Z", "ESC", "^\\", "^]", "^^", "^_"};
  std::string shown;
  for (unsigned char c : bytes) {
    if (c < 32) {
      shown += '<';
      shown += names[c];
      shown += '>';
    } else {
      shown.push_back(static_cast<char>(c));
    }
  }
  return shown;
}

// Feeds `input` through the engine as one file in chunks of `chunkSize` bytes; the end of
// input is reached at the first chunk shorter than 512 bytes, as the conversion run reads it.
inline std::string convert(Engine& engine, std::string_view input, std::size_t chunkSize = 512) {
  std::string result, out;
  engine.resetForFile();
  std::size_t pos = 0;
  while (true) {
    const std::size_t take = std::min(chunkSize, input.size() - pos);
    engine.interpretChunk(input.substr(pos, take), out);
    result += out;
    pos += take;
    if (take < chunkSize) break;
  }
  out.clear();
  engine.finishFile(out);
  return result + out;
}

// Interprets `input` (with "ESC" for the byte 27) as one chunk of a fresh engine and checks
// the model's cursor it leaves; returns the bytes written.
inline std::string expectCursor(const CursorCase& c) {
  Engine engine;
  std::string out;
  engine.interpretChunk(esc(c.input), out);
  EXPECT_EQ(engine.model.row, c.row) << c.input;
  EXPECT_EQ(engine.model.col, c.col) << c.input;
  return out;
}

inline std::string convert(std::string_view input, EngineOptions options = {}, int width = 80) {
  Engine engine(options);
  engine.applyWidth(width);
  return convert(engine, input);
}

}  // namespace kestralo::testing
