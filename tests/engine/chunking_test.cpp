/*
 * Converts the same bytes cut into chunks in different ways and demands identical output, which
 * holds only if the engine carries an open sequence, the cursor and the colours from one
 * interpretChunk call to the next. Random streams cover the breadth, while fixed inputs cover true
 * colour, an escape byte at a chunk's end and a completely filled chunk. The tests add up `out`
 * after each call, so they count on interpretChunk to replace its contents rather than append to
 * them.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/engine.h"
#include "tests/engine/test_bytes.h"

namespace kestralo {
namespace {

using testing::convert;
using testing::esc;

// Streams rich in sequences, so that chunk boundaries fall inside them.
std::string artLikeStream(std::mt19937& random, std::size_t length) {
  // Besides complete sequences there are values out of range and a bare "ESC[", which takes the
  // random bytes after it as its parameters.
  static const char* const pieces[] = {"ESC[0;1;33m",
                                       "ESC[44m",
                                       "ESC[5C",
                                       "ESC[2A",
                                       "ESC[3B",
                                       "ESC[D",
                                       "ESC[12;40H",
                                       "ESC[s",
                                       "ESC[u",
                                       "ESC[K",
                                       "ESC[2J",
                                       "\r\n",
                                       "\t",
                                       "\b",
                                       "ESC[7m",
                                       "ESC[?7h",
                                       "ESCD",
                                       "ESCE",
                                       "ESCM",
                                       "ESC[5;20r",
                                       "ESC[r",
                                       "\f",
                                       "ESC[30000B",
                                       "ESC[99999;3H",
                                       "ESC[1;99999m",
                                       "\a",
                                       "ESC[6n",
                                       "ESC[",
                                       "ESC[1;255;85;0t",
                                       "ESC[0;0;0;0t",
                                       "ESC[1;256;0;0t"};
  std::string stream;
  // One step in four, on average, adds a piece and the others one printable byte. The length is
  // checked only between steps, so a stream may overrun it: from 1499 bytes, the longest piece (13
  // bytes) leads to 1512.
  std::uniform_int_distribution<int> choice(0, 3);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> byte(32, 126);
  while (stream.size() < length) {
    if (choice(random) == 0) {
      stream += esc(pieces[piece(random)]);
    } else {
      stream.push_back(static_cast<char>(byte(random)));
    }
  }
  return stream;
}

std::string arbitraryBytes(std::mt19937& random, std::size_t length) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string stream(length, '\0');
  for (auto& c : stream) c = static_cast<char>(byte(random));
  return stream;
}

// A sequence split at any byte between two chunks gives the same output as unsplit.
TEST(Chunking, OutputDoesNotDependOnChunkSize) {
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 random(20261222);
  const EngineOptions optionSets[] = {
      {}, {true, false, false}, {true, true, false}, {false, false, true}, {true, true, true}};
  for (int round = 0; round < 40; ++round) {
    const std::string input =
        round % 2 == 0 ? artLikeStream(random, 1500) : arbitraryBytes(random, 1500);
    for (const auto& options : optionSets) {
      for (int width : {80, 8, 256}) {
        std::string outputs[3];
        // Size 1 puts a boundary after every byte, 7 lets the boundaries drift through the
        // sequences, and 512 gives the reference output. Each size needs its own engine, as state
        // left by one run would colour the next.
        const std::size_t sizes[] = {1, 7, 512};
        for (int i = 0; i < 3; ++i) {
          Engine engine(options);
          engine.applyWidth(width);
          outputs[i] = convert(engine, input, sizes[i]);
        }
        ASSERT_EQ(outputs[0], outputs[2]) << "round " << round << " width " << width;
        ASSERT_EQ(outputs[1], outputs[2]) << "round " << round << " width " << width;
      }
    }
  }
}

// A true-colour sequence cut anywhere acts as whole, also the first of a file, after which
// the rest of the chunk takes the steps for RGB colours.
TEST(Chunking, TrueColourSequencesSplitAnywhere) {
  const std::string input = esc("ESC[0;44mAESC[1;255;85;0tBESC[0;38;132;128tCESC[37mDESC[1;2tE");
  for (const EngineOptions& options :
       {testing::kNormal, testing::kLinearSpaces, testing::kPreserve}) {
    Engine whole(options);
    const std::string expected = convert(whole, input);
    // Both chunks hold at least one byte, from 1 + rest up to all but the last byte + 1.
    for (std::size_t split = 1; split < input.size(); ++split) {
      Engine engine(options);
      std::string out, all;
      engine.resetForFile();
      engine.interpretChunk(std::string_view(input).substr(0, split), out);
      all += out;
      engine.interpretChunk(std::string_view(input).substr(split), out);
      all += out;
      // Cleared so that the last chunk's bytes, already in `all`, cannot be counted twice.
      out.clear();
      engine.finishFile(out);
      EXPECT_EQ(all + out, expected) << "split at " << split;
    }
  }
}

// The sequence is spread over four chunks, its escape byte being the last byte of the first.
// finishFile is not called, so the reset must come out by the time B is written.
TEST(Chunking, EscapeAtTheEndOfAChunk) {
  Engine engine;
  std::string out, all;
  for (const char* chunk : {"A\x1b", "[", "0", "m", "B"}) {
    engine.interpretChunk(chunk, out);
    all += out;
  }
  EXPECT_EQ(all, esc("AESC[0mB"));
}

// A full chunk of ESC E moves one row for each and loses nothing.
TEST(Chunking, IndexInAFullChunk) {
  std::string input;
  while (input.size() < 510) input += esc("ESCE");
  // 255 times two bytes make 510, and "AB" fills the chunk to 512. Row 1 plus 255 moves gives row
  // 256, and A must follow the last ESC E with no cursor move between them.
  input += "AB";
  Engine engine;
  std::string out;
  engine.interpretChunk(input, out);
  EXPECT_EQ(engine.model.row, 256);
  EXPECT_EQ(out.substr(out.size() - 3), esc("EAB"));
}

}  // namespace
}  // namespace kestralo
