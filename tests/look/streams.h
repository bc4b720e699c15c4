// Seeded generators of byte streams, and the engine driven over a stream in chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace kestralo::look {

struct Switches {
  bool linear = false;
  bool compressSpaces = false;
  bool preserveUnknown = false;
  int width = 80;
};

// Converts a stream with a fresh engine, handing it over in chunks of `chunkSize` bytes and
// appending the end-of-input codes after the last one.
std::string convertInChunks(std::string_view input, const Switches& switches,
                            std::size_t chunkSize);

// Well-formed art of any shape: text, CR LF, lone CR and LF, tabs, backspaces, colours (true
// colours among them), moves
// in every direction, positioning, save and restore, erases, inserts and deletes, scroll
// regions, form feeds, index, next line, reverse index and sequences the screen ignores. Rows stay
// near the top so that the pages stay small.
std::string wellFormedArt(std::mt19937& random, int width, std::size_t pieces);

// Art drawn top-down: text, CR LF, colours (true colours among them), tabs, forward and
// downward moves, index and next line; nothing that returns to a cell already passed.
std::string topDownArt(std::mt19937& random, int width, std::size_t pieces);

// Arbitrary bytes, weighted towards ESC, "[", digits, ";" and final bytes so that sequences,
// over-long parameters and values past 16 bits come up often.
std::string arbitraryBytes(std::mt19937& random, std::size_t length);

}  // namespace kestralo::look
