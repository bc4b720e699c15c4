// The width a file is converted at: the /W number when it is accepted, else the width its
// SAUCE record gives, else 80; decided for each file anew.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "frontend/sauce.h"

namespace kestralo {
namespace {

// A record of a character file (DataType 1) of ANSI (FileType 1) whose TInfo1 is `width`.
std::string record(int width, unsigned char dataType = 1, unsigned char fileType = 1) {
  std::string bytes = "SAUCE00Wide drawing";
  bytes.resize(kSauceRecordSize, ' ');
  bytes[98] = bytes[99] = 0;  // TInfo2
  bytes[94] = static_cast<char>(dataType);
  bytes[95] = static_cast<char>(fileType);
  bytes[96] = static_cast<char>(width & 0xFF);
  bytes[97] = static_cast<char>(width >> 8);
  bytes[104] = 0;  // no comment lines
  return bytes;
}

// A line that wraps at 80 but not at 160, and a move that stops at the right edge.
const std::string kDrawing = std::string(150, 'x') + "\r\n\x1b[300CY\r\n";

std::string convertedAt(int width, std::string_view drawing = kDrawing) {
  Engine engine;
  engine.applyWidth(width);
  return convertBytes(engine, drawing);
}

TEST(SauceWidth, TheSwitchThenTheRecordThenEighty) {
  struct Case {
    const char* name;
    std::string file;
    int widthSwitch;
    int width;
  };
  const std::string eof = "\x1a";
  const Case cases[] = {
      {"record width", kDrawing + eof + record(160), 0, 160},
      {"record width without Ctrl-Z", kDrawing + record(132), 0, 132},
      {"smallest record width", kDrawing + eof + record(8), 0, 8},
      {"record width past 256", kDrawing + eof + record(257), 0, 257},
      {"largest record width", kDrawing + eof + record(4096), 0, 4096},
      {"record width under a comment block",
       kDrawing + eof + "COMNT" + std::string(64, 'c') +
           [] {
             std::string r = record(200);
             r[104] = 1;
             return r;
           }(),
       0, 200},
      {"/W wins over the record", kDrawing + eof + record(160), 100, 100},
      {"/W below 8 leaves it to the record", kDrawing + eof + record(160), 7, 160},
      {"/W past 256", kDrawing + eof + record(160), 300, 300},
      {"/W without a record", kDrawing, 132, 132},
      {"no record", kDrawing, 0, 80},
      {"plain text", kDrawing + eof + record(160, 1, 0), 0, 160},
      {"ANSI animation", kDrawing + eof + record(160, 1, 2), 0, 160},
      {"RIP script", kDrawing + eof + record(160, 1, 3), 0, 80},
      {"XBin record without the signature", kDrawing + eof + record(160, 6, 0), 0, 80},
      {"no data type", kDrawing + eof + record(160, 0, 1), 0, 80},
      {"TInfo1 0", kDrawing + eof + record(0), 0, 80},
      {"TInfo1 7", kDrawing + eof + record(7), 0, 80},
      {"truncated record", kDrawing + eof + record(160).substr(0, 100), 0, 80},
      {"two records", kDrawing + eof + record(160) + record(160), 0, 80},
      {"two records, each after a Ctrl-Z", kDrawing + eof + record(160) + eof + record(132), 0, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view file = c.file;
    const SauceLayout layout = findSauce(file.size(), file);
    EXPECT_EQ(drawingWidth(c.widthSwitch, layout), c.width);

    Engine engine;
    const std::string output = convertFileBytes(engine, file, c.widthSwitch);
    EXPECT_EQ(engine.model.width, c.width);
    const std::string_view drawing = file.substr(0, layout.contentLength);
    const std::string converted = convertedAt(c.width, drawing);
    EXPECT_EQ(output.substr(0, converted.size()), converted);
    // The record is still copied as it is, but for its FileSize.
    if (layout.metadataLength > 0) {
      EXPECT_EQ(output.substr(output.size() - 128 + 94), file.substr(file.size() - 128 + 94));
    }
  }
  // A width past 4096 columns, from the record or /W, is no width the drawing is converted
  // at: it is skipped, and nothing is written.
  const struct {
    const char* name;
    std::string file;
    int widthSwitch;
    const char* reason;
  } tooWide[] = {
      {"TInfo1 4097", kDrawing + eof + record(4097), 0, "4097 columns wide, at most 4096"},
      {"TInfo1 in the high byte only", kDrawing + eof + record(160 << 8), 0,
       "40960 columns wide, at most 4096"},
      {"/W4097", kDrawing, 4097, "4097 columns wide, at most 4096"},
      {"/W5000 over a record", kDrawing + eof + record(160), 5000,
       "5000 columns wide, at most 4096"},
  };
  for (const auto& c : tooWide) {
    SCOPED_TRACE(c.name);
    Engine engine;
    const ConversionHooks hooks{[](std::string_view) {
                                  ADD_FAILURE() << "written";
                                  return true;
                                },
                                [](std::uint64_t, bool) { return true; }};
    const DrawingInput input = heldInput(c.file);
    const ConversionResult result = convertDrawing(engine, input, c.widthSwitch, hooks);
    EXPECT_EQ(result.end, ConversionEnd::skipped);
    EXPECT_EQ(result.skipReason, c.reason);
  }
  // The width tells: the drawing converts differently at 80 and at 160.
  EXPECT_NE(convertedAt(80), convertedAt(160));
}

// Each file of a run gets its own width: one without a record after a wide one goes at 80,
// or at the /W number, exactly as when it is converted alone.
TEST(SauceWidth, IsDecidedForEachFile) {
  const std::string wide = "\x1b[1;150H\x1b[s" + kDrawing + "\x1a" + record(160);
  const std::string plain = "\x1b[uA" + kDrawing;
  for (int widthSwitch : {0, 132}) {
    SCOPED_TRACE(widthSwitch);
    Engine engine;
    convertFileBytes(engine, wide, widthSwitch);
    EXPECT_EQ(engine.model.width, widthSwitch == 0 ? 160 : widthSwitch);
    const std::string output = convertFileBytes(engine, plain, widthSwitch);
    EXPECT_EQ(engine.model.width, widthSwitch == 0 ? 80 : widthSwitch);
    Engine alone;
    EXPECT_EQ(output, convertFileBytes(alone, plain, widthSwitch));
  }
}

}  // namespace
}  // namespace kestralo
