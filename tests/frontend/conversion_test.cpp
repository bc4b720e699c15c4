#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/sauce.h"
#include "picture/terminal_art.h"
#include "test_support.h"

namespace kestralo {
namespace {

TEST(ConvertBytes, TheRoadOfOneSmallFile) {
  Engine engine;
  std::string input = "\x1b[0;1;33mA\x1b[0;1;33mB\x1b[1;10H\x1b[0;1;33mC";
  ASSERT_EQ(input.size(), 37u);
  EXPECT_EQ(convertBytes(engine, input), "\x1b[0;1;33mAB\x1b[1;10HC");
  EXPECT_EQ(convertBytes(engine, ""), "");
}

TEST(ConvertBytes, ResetsTheEngineForEachInput) {
  Engine engine;
  std::string input = "\x1b[0;1;33mA\x1b[0;1;33mB\x1b[1;10H\x1b[0;1;33mC";
  std::string first = convertBytes(engine, input);
  EXPECT_EQ(convertBytes(engine, input), first);
}

// With /Z (and any other switches) an input that is no still picture comes out byte for byte
// as without /Z; a still picture is written again.
TEST(ConvertBytes, WithZOnlyAStillPictureChanges) {
  const std::string art = testing::sampleArt(5000);  // drawn top-down: a still picture
  struct Case {
    const char* what;
    std::string input;
    bool still;
  };
  const Case cases[] = {
      {"a still picture", art, true},
      {"one that draws above at its end", art + "\x1b[5AX", false},
      {"a clear and a redraw", art + "\x1b[2J" + art, false},
      {"an erase", "AB\x1b[K", false},
      {"nothing drawn", "\x1b[31m\x1b[5B", false},
      {"nothing", "", false},
  };
  const EngineOptions kOthers[] = {
      {}, {true, false, false}, {true, true, false}, {false, false, true}};
  for (const EngineOptions& others : kOthers) {
    // One engine each, in turn, as a run converts its files.
    EngineOptions options = others;
    options.finalScreen = true;
    Engine withZ(options), without(others);
    for (const Case& c : cases) {
      const std::string output = convertFileBytes(withZ, c.input);
      if (c.still) {
        EXPECT_NE(output, convertFileBytes(without, c.input)) << c.what;
        EXPECT_LT(output.size(), c.input.size()) << c.what;
      } else {
        EXPECT_EQ(output, convertFileBytes(without, c.input)) << c.what;
      }
    }
  }
}

// Where the rewrite of a still picture is not smaller than the drawing, the drawing comes out
// as it is, and its record as after any drawing.
TEST(ConvertBytes, WithZAStillPictureNoSmallerRewrittenComesOutAsItIs) {
  const std::string art = testing::fullRowsArt();
  std::string record = "SAUCE00Title";
  record.resize(kSauceRecordSize, ' ');
  record[96] = record[97] = 0;  // no width
  record[94] = 1;               // a character file
  record[95] = 1;               // of ANSI
  std::string kept = "\x1a" + record;
  setSauceFileSize(kept, art.size());
  for (const EngineOptions& others : {EngineOptions{}, EngineOptions{true, true, false}}) {
    EngineOptions options = others;
    options.finalScreen = true;
    Engine engine(options);
    EXPECT_EQ(convertFileBytes(engine, art), art);
    EXPECT_EQ(convertFileBytes(engine, art + "\x1a" + record), art + kept);
  }
}

// The record after a still picture is kept, with the rewrite's size, and its width taken.
TEST(ConvertBytes, WithZTheRecordIsKeptAndItsWidthTaken) {
  const std::string art = std::string(90, 'x') + "\rY";  // Y lands on another row at 80
  std::string record = "SAUCE00Title";
  record.resize(kSauceRecordSize, ' ');
  record[96] = record[97] = 0;  // no width
  record[94] = 1;               // a character file
  record[95] = 1;               // of ANSI
  record[96] = 100;             // 100 columns wide
  record[97] = 0;
  Engine engine(EngineOptions{false, false, false, true});
  const std::string output = convertFileBytes(engine, art + "\x1a" + record);
  engine.applyWidth(100);
  const std::string rewrite = convertBytes(engine, art);
  std::string kept = "\x1a" + record;
  setSauceFileSize(kept, rewrite.size());
  EXPECT_EQ(output, rewrite + kept);
  engine.applyWidth(80);
  EXPECT_NE(convertBytes(engine, art), rewrite);
}

// Terminal art takes its own reading, with or without /Z; --input names the reading for every
// drawing.
TEST(ConvertBytes, TerminalArtTakesItsOwnReading) {
  const std::string logo = "\x1b[38;5;200mA\x1b[38;5;200mB\x1b[38;5;200mC\n";
  const std::string rewrite = convertTerminalArt(logo, {}).output;
  ASSERT_EQ(rewrite, "\x1b[38;5;200mABC\x1b[0m\n");
  const std::string dosArt = "\x1b[1;31mA\x1b[1;31mB\x1b[1;31mC\r\n";
  for (const bool withZ : {false, true}) {
    Engine engine(EngineOptions{false, false, false, withZ});
    EXPECT_EQ(convertFileBytes(engine, logo), rewrite);
    // Read as DOS art, the drawing goes through the engine as a stream.
    const std::string asDos = convertFileBytes(engine, logo, 0, {InputReading::dos, false});
    EXPECT_NE(asDos, rewrite);
    EXPECT_EQ(convertFileBytes(engine, dosArt, 0, {InputReading::dos, false}),
              convertFileBytes(engine, dosArt));
    EXPECT_EQ(convertFileBytes(engine, dosArt, 0, {InputReading::terminal, false}),
              "\x1b[1;31mABC\x1b[0m\n");
  }
}

// A record's width is the terminal art's; written for DOS at another width than 80 the output
// ends with a record of its own instead.
TEST(ConvertBytes, TerminalArtTakesTheRecordsWidth) {
  std::string record = "SAUCE00Title";
  record.resize(kSauceRecordSize, ' ');
  record[94] = 1;   // a character file
  record[95] = 1;   // of ANSI
  record[96] = 10;  // 10 columns wide
  record[97] = 0;
  const std::string art = "\x1b[38;5;200mABCDEFGHIJKL\x1b[38;5;200m\x1b[38;5;200m\x1b[38;5;200m";
  Engine engine;
  const std::string output = convertFileBytes(engine, art + "\x1a" + record);
  EXPECT_EQ(output.substr(0, output.find('\x1a')), "\x1b[38;5;200mABCDEFGHIJ\nKL\x1b[0m\n");
  EXPECT_NE(output.find("SAUCE00Title"), std::string::npos);
  Engine forDos(EngineOptions{false, false, false, true, &kDosTarget});
  const std::string dos =
      convertFileBytes(forDos, art + "\x1a" + record, 0, {InputReading::automatic, true});
  EXPECT_EQ(dos.find("SAUCE00Title"), std::string::npos);
  EXPECT_EQ(dos.substr(dos.size() - 128, 7), "SAUCE00");
}

// Chunk lengths handed out for a source of `size` bytes that delivers at most `perRead`
// bytes per read.
std::vector<std::size_t> chunkLengths(std::size_t size, std::size_t perRead,
                                      std::size_t blockSize) {
  std::string source(size, 'x');
  std::size_t offset = 0;
  ChunkReader reader(
      [&](char* buffer, std::size_t room) -> std::int64_t {
        std::size_t n = std::min({room, perRead, source.size() - offset});
        std::copy_n(source.data() + offset, n, buffer);
        offset += n;
        return static_cast<std::int64_t>(n);
      },
      blockSize);
  std::vector<std::size_t> lengths;
  for (bool end = false; !end;) {
    std::string_view chunk;
    if (!reader.next(chunk, end)) break;
    lengths.push_back(chunk.size());
  }
  return lengths;
}

TEST(ChunkReader, HandsOut512ByteChunksWhateverTheReadsDeliver) {
  using Lengths = std::vector<std::size_t>;
  Lengths big(136, 512);
  big.push_back(70000 - 136 * 512);
  struct Case {
    std::size_t size;
    Lengths chunks;
  };
  const Case cases[] = {
      {0, {0}},
      {1, {1}},
      {511, {511}},
      {512, {512, 0}},  // all 512 bytes do not reach the end; an empty chunk does
      {1000, {512, 488}},
      {1024, {512, 512, 0}},
      {70000, big},
  };
  for (const Case& c : cases) {
    const Lengths& expected = c.chunks;
    for (std::size_t perRead :
         {std::size_t{1} << 20, std::size_t{700}, std::size_t{100}, std::size_t{1}}) {
      for (std::size_t block : {std::size_t{1024}, std::size_t{65536}}) {
        EXPECT_EQ(chunkLengths(c.size, perRead, block), expected)
            << c.size << " bytes, " << perRead << " per read, blocks of " << block;
      }
    }
  }
}

TEST(ChunkReader, KeepsTheBytesInOrder) {
  std::string source;
  for (int i = 0; i < 3000; ++i) source += static_cast<char>('a' + i % 23);
  std::size_t offset = 0;
  ChunkReader reader(
      [&](char* buffer, std::size_t room) -> std::int64_t {
        std::size_t n = std::min({room, std::size_t{333}, source.size() - offset});
        std::copy_n(source.data() + offset, n, buffer);
        offset += n;
        return static_cast<std::int64_t>(n);
      },
      1024);
  std::string joined;
  for (bool end = false; !end;) {
    std::string_view chunk;
    ASSERT_TRUE(reader.next(chunk, end));
    joined += chunk;
  }
  EXPECT_EQ(joined, source);
}

TEST(ChunkReader, ReportsAFailedRead) {
  int reads = 0;
  ChunkReader reader([&](char*, std::size_t room) -> std::int64_t {
    return ++reads == 1 ? static_cast<std::int64_t>(std::min<std::size_t>(room, 600)) : -1;
  });
  std::string_view chunk;
  bool end = false;
  EXPECT_TRUE(reader.next(chunk, end));  // the first chunk was delivered whole
  EXPECT_EQ(chunk.size(), 512u);
  EXPECT_FALSE(reader.next(chunk, end));
}

}  // namespace
}  // namespace kestralo
