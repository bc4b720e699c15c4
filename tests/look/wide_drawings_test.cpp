// Drawings wider than 256 columns, as today's packs hold them (350 to 1,450 columns, the width
// in their SAUCE record): every switch set converts them at their width, and ansilove, told
// that width, draws each output as it draws the input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ansilove.h"
#include "corpus.h"
#include "engine/engine.h"
#include "final_screen_check.h"
#include "frontend/drawing_conversion.h"
#include "frontend/sauce.h"

namespace kestralo::look {
namespace {

// Rows of coloured runs of blocks and letters with gaps passed by cursor moves, each row
// ending with CR LF short of the last column, and a record that gives the width.
std::string wideDrawing(int width, int rows, unsigned seed) {
  std::mt19937 random(seed);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::string glyphs =
      "\xdb\xb2\xb1\xb0\xdc\xdf"
      "ABCxyz.";
  std::string art;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < width - 50;) {
      if (below(4) == 0) {
        const int gap = 1 + below(30);
        art += "\x1b[" + std::to_string(gap) + "C";
        col += gap;
        continue;
      }
      art += "\x1b[" + std::to_string(below(2)) + ";3" + std::to_string(below(8)) + ";4" +
             std::to_string(below(8)) + "m";
      const int run = 1 + below(40);
      art.append(static_cast<std::size_t>(run), glyphs[static_cast<std::size_t>(below(13))]);
      col += run;
    }
    art += "\x1b[0m\r\n";
  }
  std::string record = "SAUCE00Wide";
  record.resize(kSauceRecordSize, '\0');
  record[94] = 1;  // a character file
  record[95] = 1;  // of ANSI
  record[96] = static_cast<char>(width & 0xFF);
  record[97] = static_cast<char>(width >> 8);
  return art + "\x1a" + record;
}

TEST(WideDrawings, LookTheSameAtTheirWidthUnderAnsilove) {
  std::string whyAbsent;
  const auto judge = Ansilove::find(whyAbsent);
  if (!judge) GTEST_SKIP() << "the outside judge cannot run: " << whyAbsent;
  struct SwitchSet {
    const char* name;
    EngineOptions options;
  };
  const SwitchSet switchSets[] = {
      {"no switches", {}},
      {"/L", {true, false, false}},
      {"/L /S", {true, true, false}},
      {"/Z", {false, false, false, true}},
  };
  for (const int width : {350, 700, 1450}) {
    const std::string file = wideDrawing(width, 12, static_cast<unsigned>(width));
    const std::string_view input = drawingOf(file);
    std::vector<std::string> outputs;
    for (const SwitchSet& set : switchSets) {
      Engine engine(set.options);
      outputs.push_back(convertFileBytes(engine, file));
      EXPECT_EQ(engine.model.width, width) << set.name;
      if (set.options.finalScreen) {
        EXPECT_EQ(checkFinalScreenFile(file, outputs.back(), width), "") << width;
        EXPECT_LT(outputs.back().size(), file.size()) << "/Z rewrote nothing at " << width;
      }
    }
    std::vector<std::string_view> streams{input};
    for (const std::string& output : outputs) streams.push_back(drawingOf(output));
    std::vector<std::string> pngs;
    std::string error;
    ASSERT_TRUE(judge->render(streams, width, pngs, error)) << error;
    std::optional<Image> before = decodePng(pngs[0], error);
    ASSERT_TRUE(before) << error;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const std::optional<Image> after = decodePng(pngs[i + 1], error);
      ASSERT_TRUE(after) << error;
      EXPECT_EQ(before->width, width * kGlyphWidth);
      EXPECT_EQ(firstImageDifference(*before, *after, true), "")
          << switchSets[i].name << " at " << width << " columns";
    }
  }
}

}  // namespace
}  // namespace kestralo::look
