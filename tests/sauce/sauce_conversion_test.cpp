// Conversion of files that carry a SAUCE record: the drawing goes through the engine, the
// metadata is copied behind it with its FileSize brought up to date.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "frontend/conversion_run.h"
#include "frontend/program.h"
#include "frontend/sauce.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/signals.h"

namespace kestralo {
namespace {

// A record with binary fields that hold line ends and an ESC, as real dates and sizes can.
std::string record(unsigned char comments) {
  std::string bytes = "SAUCE00Title";
  bytes.resize(kSauceRecordSize, ' ');
  bytes[90] = '\n';
  bytes[91] = '\r';
  bytes[92] = 27;
  bytes[93] = 0;
  bytes[96] = 80;  // width of the drawing
  bytes[97] = 0;
  bytes[104] = static_cast<char>(comments);
  return bytes;
}

std::string commentBlock(int lines) {
  std::string block = "COMNT";
  for (int i = 0; i < lines; ++i) block += std::string(kSauceCommentLineSize, 'a' + i);
  return block;
}

std::uint32_t fileSizeField(std::string_view output) {
  const std::string_view field = output.substr(output.size() - kSauceRecordSize + 90, 4);
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(field[i]);
  return value;
}

struct SwitchSet {
  const char* name;
  EngineOptions options;
};
const SwitchSet kSwitchSets[] = {{"no switches", {}}, {"/L /S", {true, true, false}}};

struct Fixture {
  const char* name;
  std::string file;
  std::size_t metadataLength;  // 0: converted exactly as a file without metadata
};

std::vector<Fixture> fixtures() {
  // Blanks and NULs on black, which /L /S would drop if the record were taken for text.
  const std::string art =
      std::string("\x1b[1;33mHELLO  \x1b[0m   \r\n\x1b[44m  \0\0  \x1b[0m\r\n", 40) +
      std::string(40, ' ') + "end";
  const std::string fullChunk = std::string(511, 'x') + "\n";
  return {
      {"record with comments and Ctrl-Z", art + "\x1a" + commentBlock(2) + record(2), 262},
      {"record alone", art + record(0), 128},
      {"record and Ctrl-Z", art + "\x1a" + record(0), 129},
      {"comment count without its block", art + "\x1a" + record(3), 129},
      {"drawing of exactly one chunk", fullChunk + "\x1a" + record(0), 129},
      {"record with no drawing", record(0), 128},
      {"record in the middle", art + record(0) + art, 0},
      {"127 bytes ending in part of a record", std::string(120, 'x') + "SAUCE00", 0},
  };
}

TEST(SauceConversion, DrawingIsConvertedAndMetadataCopied) {
  for (const auto& fixture : fixtures()) {
    for (const auto& switches : kSwitchSets) {
      SCOPED_TRACE(std::string(fixture.name) + ", " + switches.name);
      const std::string_view file = fixture.file;
      const std::string_view content = file.substr(0, file.size() - fixture.metadataLength);
      Engine reference(switches.options);
      const std::string drawing = convertBytes(reference, content);

      Engine engine(switches.options);
      const std::string output = convertFileBytes(engine, file);
      ASSERT_EQ(output.substr(0, drawing.size()), drawing);
      if (fixture.metadataLength == 0) {
        EXPECT_EQ(output, drawing);
        continue;
      }
      std::string_view metadata = std::string_view(output).substr(drawing.size());
      const std::string_view original = file.substr(content.size());
      // A drawing that ends with no Ctrl-Z gets one in front of its record.
      if (!original.starts_with('\x1a') && !drawing.ends_with('\x1a')) {
        ASSERT_TRUE(metadata.starts_with('\x1a'));
        metadata.remove_prefix(1);
      }
      ASSERT_EQ(metadata.size(), original.size());
      // Byte for byte the same, apart from the four bytes of FileSize.
      const std::size_t field = metadata.size() - kSauceRecordSize + 90;
      EXPECT_EQ(metadata.substr(0, field), original.substr(0, field));
      EXPECT_EQ(metadata.substr(field + 4), original.substr(field + 4));
      EXPECT_EQ(fileSizeField(output), drawing.size());
    }
  }
}

// The UTF-8 targets write no record, which a terminal would show as text; its iCE flag makes
// blink the bright background.
TEST(SauceConversion, Utf8TargetsReadTheIceFlagAndWriteNoRecord) {
  const std::string drawing = "\x1b[5;44mA";
  std::string ice = record(0);
  ice[94] = 1;   // a character file
  ice[95] = 1;   // of ANSI
  ice[105] = 1;  // iCE colours
  struct Case {
    const DisplayTarget& target;
    std::string file;
    std::string expected;
  };
  const Case cases[] = {
      {kUtf8Target, drawing + "\x1a" + ice, "\x1b[0;38;2;170;170;170;48;2;85;85;255mA\x1b[0m\r\n"},
      {kUtf8Target, drawing + "\x1a" + record(0),
       "\x1b[0;38;2;170;170;170;48;2;0;0;170;5mA\x1b[0m\r\n"},
      {kUtf8SixteenTarget, drawing + "\x1a" + ice, "\x1b[0;37;104mA\x1b[0m\r\n"},
  };
  for (const Case& c : cases) {
    EngineOptions options;
    options.finalScreen = true;
    options.target = &c.target;
    Engine engine(options);
    EXPECT_EQ(convertFileBytes(engine, c.file), c.expected) << c.target.name;
  }
  // A syncterm output keeps the record, as dos does.
  EngineOptions options;
  options.finalScreen = true;
  options.target = &kSyncTermTarget;
  Engine engine(options);
  const std::string output = convertFileBytes(engine, drawing + "\x1a" + ice);
  EXPECT_EQ(output.substr(output.size() - kSauceRecordSize, 7), "SAUCE00");
}

// The metadata never reaches the engine: an ESC at the very end of the drawing is still open
// when the file ends.
TEST(SauceConversion, MetadataNeverReachesTheEngine) {
  Engine engine;
  convertFileBytes(engine, "AB\x1b" + std::string("\x1a") + record(0));
  EXPECT_EQ(engine.escapeState(), 1);
}

TEST(SauceConversion, RealArtKeepsItsRecord) {
  const std::filesystem::path corpus = KESTRALO_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no art corpus at " << corpus;
  int withRecord = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (file.size() < kSauceRecordSize || file.compare(file.size() - 128, 7, "SAUCE00") != 0)
      continue;
    ++withRecord;
    for (const auto& switches : kSwitchSets) {
      SCOPED_TRACE(entry.path().filename().string() + ", " + switches.name);
      Engine engine(switches.options);
      const std::string output = convertFileBytes(engine, file);
      if (output.empty()) {
        // Skipped: its record asks for a width past any a drawing may have.
        EXPECT_GT(findSauce(file.size(), file).width, kMaxWidth);
        continue;
      }
      const std::string_view before = std::string_view(file).substr(file.size() - 128);
      const std::string_view after = std::string_view(output).substr(output.size() - 128);
      EXPECT_EQ(after.substr(0, 90), before.substr(0, 90));
      EXPECT_EQ(after.substr(94), before.substr(94));
      const SauceLayout layout = findSauce(output.size(), output);
      EXPECT_EQ(fileSizeField(output), output.size() - layout.metadataLength);
    }
  }
  EXPECT_GT(withRecord, 0) << "the corpus holds no file with a record";
}

// The run on real files: the output file holds the converted drawing and the record, and the
// report counts whole files. Each file goes at its own width: a drawing of 160 columns that
// says so, then files without a width, which go at 80.
class NoSignals final : public platform::Signals {
 public:
  int pendingSignal() override { return 0; }
  int guardOutput(const std::string&) override { return 0; }
  void releaseOutput(int) override {}
  void reserveGuards(int) override {}
};

TEST(SauceConversion, RunReportsWholeFiles) {
  std::string folder = (std::filesystem::temp_directory_path() / "kestralo-sauce-XXXXXX");
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  std::string wideRecord = record(0);
  wideRecord[94] = 1;  // a character file
  wideRecord[95] = 1;  // of ANSI
  wideRecord[96] = static_cast<char>(160);
  wideRecord[97] = 0;
  const std::string wideLine = std::string(150, 'w') + "\r\n\x1b[300C|\r\n";
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"A-WIDE.ANS", wideLine + "\x1a" + wideRecord},
      {"ART.ANS", std::string(1000, 'x') + "\x1a" + commentBlock(1) + record(1)},
      {"B-PLAIN.ANS", wideLine},
  };
  for (const auto& [name, bytes] : inputs)
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  // The output is written in the current folder.
  const std::filesystem::path startFolder = std::filesystem::current_path();
  std::filesystem::current_path(folder);

  std::string transcript;
  int status;
  {
    platform::Console console(
        [&](std::string_view bytes) {
          transcript += bytes;
          return true;
        },
        true);
    platform::NoKeyboard keyboard;
    NoSignals signals;
    Platform platform{console, keyboard, platform::systemFiles(), signals};
    Options options;
    status = runConversion(options, {"A-WIDE.ANS", "ART.ANS", "B-PLAIN.ANS"}, platform);
  }
  std::vector<std::string> outputs;
  for (const char* name : {"A-WIDE.NEW", "ART.NEW", "B-PLAIN.NEW"}) {
    std::ifstream in(name, std::ios::binary);
    outputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::current_path(startFolder);
  std::filesystem::remove_all(folder);

  EXPECT_EQ(status, kExitSuccess);
  Engine engine;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(outputs[i], convertFileBytes(engine, inputs[i].second)) << inputs[i].first;
  }
  Engine at160, at80;
  at160.applyWidth(160);
  const std::string wideDrawing = outputs[0].substr(0, outputs[0].size() - 1 - kSauceRecordSize);
  EXPECT_EQ(wideDrawing, convertBytes(at160, wideLine));
  EXPECT_EQ(outputs[2], convertBytes(at80, wideLine));
  EXPECT_NE(wideDrawing, outputs[2]);
  const std::string& input = inputs[1].second;
  EXPECT_NE(transcript.find("100.0%"), std::string::npos);
  EXPECT_NE(transcript.find("Old " + std::to_string(input.size())), std::string::npos);
  EXPECT_NE(transcript.find("New " + std::to_string(outputs[1].size())), std::string::npos);
}

}  // namespace
}  // namespace kestralo
