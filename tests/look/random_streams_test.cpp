// Random streams against the screen renderer: well-formed art must keep its screen through
// the engine, and arbitrary bytes must convert the same whatever the chunking.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "engine/engine.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "screen_renderer.h"
#include "streams.h"
#include "tests/escape_notation.h"

namespace kestralo::look {
namespace {

using testing::printable;

constexpr int kWidths[] = {80, 8, 13, 132, 256};

// Normal mode keeps every cell exactly (character, colours, drawn or erased), and the output
// leaves the cursor and colours where the input does. Chunks of 1 to 40 bytes put chunk
// boundaries inside sequences.
TEST(RandomStreams, NormalModeKeepsTheScreen) {
  std::mt19937 random(20240501);
  for (int i = 0; i < 3000; ++i) {
    const int width = kWidths[i % std::size(kWidths)];
    const Switches switches{false, i % 3 == 0, i % 2 == 0, width};
    const std::string input = wellFormedArt(random, width, 30 + i % 70);
    const std::size_t chunk = 1 + random() % 40;
    const std::string output = convertInChunks(input, switches, chunk);
    const ScreenRenderer before = render(input, width);
    const ScreenRenderer after = render(output, width);
    const std::string difference = firstDifference(before, after, false);
    ASSERT_EQ(difference, "") << "stream " << i << " width " << width << " /P "
                              << switches.preserveUnknown << "\ninput  " << printable(input)
                              << "\noutput " << printable(output);
    ASSERT_EQ(after.row(), before.row()) << "stream " << i << ": " << printable(input);
    ASSERT_EQ(after.col(), before.col()) << "stream " << i << ": " << printable(input);
    ASSERT_EQ(after.foreground(), before.foreground())
        << "stream " << i << ": " << printable(input);
    ASSERT_EQ(after.background(), before.background())
        << "stream " << i << ": " << printable(input);
    ASSERT_EQ(after.foregroundRgb(), before.foregroundRgb())
        << "stream " << i << ": " << printable(input);
    ASSERT_EQ(after.backgroundRgb(), before.backgroundRgb())
        << "stream " << i << ": " << printable(input);
  }
}

// Linear mode writes down moves as line feeds and may draw spaces for moves on black; /S drops
// blank and invisible characters. On art drawn top-down the page looks the same: compared by
// look, so a skipped blank equals an untouched cell.
TEST(RandomStreams, LinearModeKeepsTheLookOfTopDownArt) {
  std::mt19937 random(777);
  for (int i = 0; i < 1500; ++i) {
    const int width = kWidths[i % std::size(kWidths)];
    const Switches switches{true, i % 2 == 0, false, width};
    const std::string input = topDownArt(random, width, 30 + i % 60);
    const std::string output = convertInChunks(input, switches, 512);
    const std::string difference =
        firstDifference(render(input, width), render(output, width), true);
    ASSERT_EQ(difference, "") << "stream " << i << " width " << width << " /S "
                              << switches.compressSpaces << "\ninput  " << printable(input)
                              << "\noutput " << printable(output);
  }
}

// Arbitrary bytes under every switch set: the output does not depend on where the chunks
// end, and no chunk's output grows past a fixed multiple of its input. Normal mode writes
// at most a move, a colour change and the byte itself per input byte; linear mode may
// write a move down as one line feed per row, up to the page's 32767 rows.
TEST(RandomStreams, ArbitraryBytesConvertAlikeInAnyChunking) {
  std::mt19937 random(4242);
  for (int i = 0; i < 1000; ++i) {
    const int width = kWidths[i % std::size(kWidths)];
    const Switches switches{(i & 1) != 0, (i & 2) != 0, (i & 4) != 0, width};
    const std::string input = arbitraryBytes(random, 100 + random() % 1400);

    const std::string whole = convertInChunks(input, switches, input.size());

    Engine chunked(
        EngineOptions{switches.linear, switches.compressSpaces, switches.preserveUnknown});
    chunked.applyWidth(width);
    chunked.resetForFile();
    const std::size_t perByte = switches.linear ? 3300 : 40;
    std::string chunkOutput;
    for (std::size_t at = 0; at < input.size(); at += 512) {
      const std::string_view chunk = std::string_view(input).substr(at, 512);
      chunked.interpretChunk(chunk, chunkOutput);
      ASSERT_LE(chunkOutput.size(), perByte * chunk.size() + 64)
          << "stream " << i << ": " << printable(input);
    }

    for (const std::size_t size : {std::size_t{1}, std::size_t{7}}) {
      ASSERT_EQ(convertInChunks(input, switches, size), whole)
          << "stream " << i << " chunks of " << size << ": " << printable(input);
    }
  }
}

// ESC D and ESC E are copied; the copy alone moves the screen's cursor down.
TEST(RandomStreams, IndexAndNextLineMoveOnce) {
  const std::string input =
      "a\x1b"
      "Db";
  const std::string output = convertInChunks(input, Switches{}, 512);
  EXPECT_EQ(firstDifference(render(input), render(output), false), "") << printable(output);
}

// A scroll region homes the cursor; a cursor restore before the next write is reached by a
// relative move from home.
TEST(RandomStreams, RestoreAfterScrollRegionMovesFromHome) {
  const std::string input = "ab\x1b[s\r\nxy\x1b[r\x1b[uz";
  const std::string output = convertInChunks(input, Switches{}, 512);
  EXPECT_EQ(firstDifference(render(input), render(output), false), "") << printable(output);
}

}  // namespace
}  // namespace kestralo::look
