// How one drawing is read before it is converted, as the art viewers read it: where its
// picture ends, how its lines end, which bytes they draw, how wide it is, and the mark in
// front of its record.
#include "frontend/drawing_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/conversion.h"
#include "frontend/drawing_scan.h"
#include "frontend/sauce.h"
#include "test_support.h"

namespace kestralo {
namespace {

using namespace std::string_literals;

// A record of an ANSI file (DataType 1, FileType 1) of `width` columns, FileSize 0.
std::string record(int width = 80) {
  std::string bytes = "SAUCE00Title";
  bytes.resize(kSauceRecordSize, ' ');
  for (std::size_t i = 90; i < 104; ++i) bytes[i] = 0;
  bytes[94] = 1;
  bytes[95] = 1;
  bytes[96] = static_cast<char>(width & 0xFF);
  bytes[97] = static_cast<char>(width >> 8);
  bytes[104] = bytes[105] = 0;
  return bytes;
}

// The engine's stream of the bytes, as DOS reads them, without any of the rules below.
std::string streamed(std::string_view bytes, EngineOptions options = {}, int width = 80) {
  Engine engine(options);
  engine.applyWidth(width);
  engine.resetForFile();
  std::string output, chunk;
  engine.interpretChunk(bytes, chunk);
  output += chunk;
  chunk.clear();
  engine.finishFile(chunk);
  return output + chunk;
}

EngineOptions withTarget(const DisplayTarget& target) {
  EngineOptions options;
  options.finalScreen = true;
  options.target = &target;
  return options;
}

TEST(DrawingScan, TellsWhereThePictureEndsAndHowItsLinesEnd) {
  struct Case {
    const char* what;
    std::vector<std::string> parts;
    DrawingFacts facts;
  };
  const Case cases[] = {
      {"CR LF line ends", {"ab\r\ncd\r\n"}, {8, false, false, 0}},
      {"LF alone: the widest row", {"abc\n", "abcde\nab"}, {12, true, false, 5}},
      {"the last row without a line end counts", {"ab\nabcdefg"}, {10, true, false, 7}},
      {"one CR anywhere, even after the Ctrl-Z", {"ab\ncd\n\x1a\r"}, {6, false, false, 0}},
      {"cursor moves along a row", {"\x1b[1;31mab\x1b[10Ccd\x1b[3De\tx\n"}, {24, true, false, 17}},
      {"a sequence split between parts", {"ab\x1b[1", "0Cc\n"}, {9, true, false, 13}},
      {"Ctrl-Z ends the picture", {"ab\x07", "c\x1a\x07\f"}, {4, false, true, 0}},
      {"BEL and FF after the Ctrl-Z do not count", {"abc\x1a\x07\f\n"}, {3, true, false, 3}},
      {"FF", {"a\fb"}, {3, false, true, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawingScan scan;
    for (const std::string& part : c.parts) scan.scan(part);
    const DrawingFacts facts = scan.finish();
    EXPECT_EQ(facts.pictureLength, c.facts.pictureLength);
    EXPECT_EQ(facts.lineFeedsAlone, c.facts.lineFeedsAlone);
    EXPECT_EQ(facts.viewerGlyphs, c.facts.viewerGlyphs);
    EXPECT_EQ(facts.widestRow, c.facts.widestRow);
  }
}

// Each rule on a small file, through the whole conversion: the input, the switches, and the
// output it must give.
TEST(DrawingConversion, ReadsAFileAsTheViewersDo) {
  const std::string art = testing::sampleArt(1500, 3);  // CR LF line ends, drawn top-down
  Engine dosZ(withTarget(kDosTarget));
  const std::string rewrite = convertBytes(dosZ, art);
  ASSERT_LT(rewrite.size(), art.size());
  std::string padded = "\x1a\0\0\0"s;
  // The record's FileSize counts the bytes in front of it, the mark that the output adds
  // there left out.
  std::string kept = record();
  setSauceFileSize(kept, rewrite.size());
  std::string keptAfterPadding = record();
  setSauceFileSize(keptAfterPadding, rewrite.size() + padded.size());
  std::string keptAfterStream = record();
  setSauceFileSize(keptAfterStream, streamed(art).size() + padded.size());
  Engine utf8(withTarget(kUtf8Target));
  const std::string utf8Rewrite = convertBytes(utf8, art);

  struct Case {
    const char* what;
    std::string input;
    EngineOptions options;
    std::string output;
  };
  const Case cases[] = {
      // Ctrl-Z ends the picture: what follows it is kept as it is after the rewrite, or left
      // out where a terminal would show it; the streams keep it as they always did.
      {"/Z: the padding after the Ctrl-Z kept", art + padded + record(), withTarget(kDosTarget),
       rewrite + padded + keptAfterPadding},
      {"/Z: bytes after the Ctrl-Z kept", art + "\x1a" + "garbage", withTarget(kDosTarget),
       rewrite + "\x1a" + "garbage"},
      {"utf8: nothing after the Ctrl-Z", art + "\x1a" + "garbage", withTarget(kUtf8Target),
       utf8Rewrite},
      {"utf8: nothing of the record", art + padded + record(), withTarget(kUtf8Target),
       utf8Rewrite},
      {"the stream keeps it all",
       art + padded + record(),
       {},
       streamed(art + padded) + keptAfterStream},
      // The mark in front of the record: one is put there where the output has none.
      {"/Z: a record with no Ctrl-Z", art + record(), withTarget(kDosTarget),
       rewrite + "\x1a" + kept},
      {"stream: a record with no Ctrl-Z",
       "ab" + record(),
       {},
       "ab\x1a" +
           [] {
             std::string r = record();
             setSauceFileSize(r, 2);
             return r;
           }()},
      {"a record alone", record(), {}, "\x1a" + record()},
      // BEL and FF are glyphs to the viewers: such a drawing is not rewritten, and the UTF-8
      // targets write their glyphs.
      {"/Z with BEL: as without /Z", "a\x07" + art, withTarget(kDosTarget),
       streamed("a\x07" + art)},
      {"/Z with FF: as without /Z", art + "\f", withTarget(kDosTarget), streamed(art + "\f")},
      {"utf8 with BEL and FF", "a\x07\x62\fc", withTarget(kUtf8Target),
       "a\xe2\x80\xa2"
       "b\xe2\x99\x80"
       "c"},
      // LF line ends alone are read as CR LF; one CR anywhere keeps the DOS reading.
      {"LF alone", "ab\ncd\n", {}, "ab\r\ncd\r\n"},
      {"LF alone, /L /S", "ab\ncd\n", {true, true, false}, "ab\r\ncd\r\n"},
      {"LF and one CR", "ab\ncd\r", {}, streamed("ab\ncd\r")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine engine(c.options);
    EXPECT_EQ(convertFileBytes(engine, c.input), c.output);
  }
}

// The width of a file of LF line ends made for a terminal: its widest row, and one column more
// so that a row that fills it does not wrap in the DOS reading; a record or /W wins.
TEST(DrawingConversion, AFileOfLineFeedsGoesAtItsWidestRow) {
  const auto rows = [](int width, int count) {
    std::string text;
    for (int row = 0; row < count; ++row) text += "\x1b[37m" + std::string(width, 'A' + row) + "\n";
    return text;
  };
  struct Case {
    const char* what;
    std::string input;
    int widthSwitch;
    int width;
  };
  const Case cases[] = {
      {"160 columns", rows(160, 4), 0, 161},
      {"80 columns", rows(80, 4), 0, 81},
      {"79 columns", rows(79, 4), 0, 80},
      {"wider than any width", rows(5000, 2), 0, 4096},
      {"/W wins", rows(160, 4), 132, 132},
      {"the record wins", rows(160, 4) + "\x1a" + record(100), 0, 100},
      {"a CR anywhere", rows(160, 4) + "\r", 0, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine engine;
    const std::string output = convertFileBytes(engine, c.input, c.widthSwitch);
    EXPECT_EQ(engine.model.width, c.width);
    if (c.width == 161) {
      // Each row comes out whole, one line each: no empty rows between them.
      EXPECT_EQ(output, "\x1b[0m" + std::string(160, 'A') + "\r\n" + std::string(160, 'B') +
                            "\r\n" + std::string(160, 'C') + "\r\n" + std::string(160, 'D') +
                            "\r\n");
    }
  }
}

}  // namespace
}  // namespace kestralo
