/*
 * Checks the exact bytes the interpreter writes for text, blanks and wraps. Table cases go through
 * expectConversions, which converts each input as a whole file on a fresh engine, so the expected
 * bytes include what finishFile adds. The other tests call interpretChunk or applyWidth directly
 * and read the engine's state, because cursor and width do not show in the bytes.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/engine/test_bytes.h"

namespace kestralo {
namespace {

using testing::convert;
using testing::esc;
using testing::kLinear;
using testing::kLinearSpaces;
using testing::kNormal;
using testing::kSpacesOnly;
using testing::visible;

struct StreamCase {
  const char* name;
  EngineOptions options;
  // convert ignores applyWidth's result, so a width outside 8 to 4096 would silently run the case
  // at 80.
  int width;
  // A std::string rather than a char pointer, since one input holds a NUL byte.
  std::string input;  // "ESC" stands for byte 27
  std::string expected;
};

void expectConversions(const std::vector<StreamCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(visible(convert(esc(c.input), c.options, c.width)), visible(esc(c.expected)))
        << c.name;
  }
}

TEST(InterpreterText, WholeFiles) {
  const std::string tenSpaces(10, ' ');
  // In the line-end form at width 8, A to G fill columns 1 to 7. CR LF then leads to column 1 of
  // the next row, ESC[A goes back up and ESC[7C reaches column 1 + 7 = 8 for the H. Three skipped
  // cells come out as spaces because ESC[3C would take four bytes.
  expectConversions({
      {"one small file", kNormal, 80, "ESC[0;1;33mAESC[0;1;33mBESC[1;10HESC[0;1;33mC",
       "ESC[0;1;33mABESC[1;10HC"},
      {"plain text is copied across the wrap", kNormal, 8, "ABCDEFGHIJKLMNOPQRS",
       "ABCDEFGHIJKLMNOPQRS"},
      {"spaces are skipped and moved over", kLinearSpaces, 80, "ESC[0mA" + tenSpaces + "B",
       "ESC[0mAESC[10CB"},
      {"without switches spaces stay", kNormal, 80, "ESC[0mA" + tenSpaces + "B",
       "ESC[0mA" + tenSpaces + "B"},
      {"/S alone changes nothing", kSpacesOnly, 80, "ESC[0mA" + tenSpaces + "B",
       "ESC[0mA" + tenSpaces + "B"},
      {"black on black is skipped", kLinearSpaces, 80, "ESC[30mXYZESC[37mA", "ESC[0m   A"},
      {"bright black on black is written", kLinearSpaces, 80, "ESC[1;30mX", "ESC[0;1;30mX"},
      {"NUL and 255 on black are skipped", kLinearSpaces, 80, std::string("A\0\xff", 3) + "B",
       "A  B"},
      {"a character in its background colour becomes a space", kLinearSpaces, 80,
       "ESC[44mAESC[34mB", "ESC[0;44mA ESC[34m"},
      {"not at the terminal's cell it is written", kLinearSpaces, 80, "ESC[44mAESC[CESC[34mB",
       "ESC[0;44mAESC[34mESC[CB"},
      {"the line-end form on a coloured background", kLinear, 8, "ESC[44mABCDEFGHI",
       "ESC[0;44mABCDEFGESC[0m\r\nESC[44mESC[AESC[7CHI"},
      {"a last-column character on black is written plainly", kLinear, 8, "ESC[31mABCDEFGHI",
       "ESC[0;31mABCDEFGHI"},
      {"other control bytes are text", kNormal, 80,
       "A\x1a\x01"
       "B",
       "A\x1a\x01"
       "B"},
  });
}

// With /S an RGB background is not black: blanks and characters in the palette background's
// colour on it are drawn. With /L a last-column character on it takes the line-end form, whose
// black background is the palette's.
TEST(InterpreterText, TrueColourWithLinearModeAndSpaces) {
  // Six blanks are longer than the four bytes of ESC[6C, so blanks that stay are kept for their
  // background, not for their cost.
  const std::string sixSpaces(6, ' ');
  expectConversions({
      {"blanks on an RGB background are drawn", kLinearSpaces, 80,
       "ESC[0mESC[0;9;9;9tA" + sixSpaces + "B", "ESC[0mESC[0;9;9;9tA" + sixSpaces + "B"},
      {"blanks on black under an RGB foreground are skipped", kLinearSpaces, 80,
       "ESC[0mESC[1;9;9;9tA" + sixSpaces + "B", "ESC[0mESC[1;9;9;9tAESC[6CB"},
      {"black on black with an RGB foreground is drawn", kLinearSpaces, 80, "ESC[30mESC[1;9;9;9tX",
       "ESC[0;30mESC[1;9;9;9tX"},
      {"the background's own colour on an RGB background is drawn", kLinearSpaces, 80,
       "ESC[44mESC[0;9;9;9tAESC[34mB", "ESC[0;44mESC[0;9;9;9tAESC[34mB"},
      {"the line-end form on an RGB background", kLinear, 8, "ESC[0mESC[0;9;9;9tABCDEFGHI",
       "ESC[0mESC[0;9;9;9tABCDEFGESC[0m\r\nESC[0;9;9;9tESC[AESC[7CHI"},
      {"moves on an RGB background are not spaces", kLinear, 80, "ESC[0mESC[0;9;9;9tAESC[2CB",
       "ESC[0mESC[0;9;9;9tAESC[2CB"},
  });
}

// After a last-column character the cursor wraps to column 1 of the next row, but stays on
// the row of the bottom margin and on the deepest row.
TEST(InterpreterText, WrapAtTheWidth) {
  // Row 40 moving on to 41 shows that no screen height stops the wrap when no scroll region is
  // set.
  struct {
    std::string input;
    int row;
    int col;
  } const cases[] = {
      {"ABCDEFGH", 2, 1},
      {"ESC[1;3rESC[3;1HABCDEFGH", 3, 1},
      {"ESC[32767;1HABCDEFGH", 32767, 1},
      {"ESC[40;1HABCDEFGH", 41, 1},
  };
  for (const auto& c : cases) {
    Engine engine;
    engine.applyWidth(8);
    std::string out;
    engine.interpretChunk(esc(c.input), out);
    EXPECT_EQ(engine.model.row, c.row) << c.input;
    EXPECT_EQ(engine.model.col, c.col) << c.input;
    // The emitter's row must follow the model's through the wrap, as later moves start from it.
    EXPECT_EQ(engine.emit.row, c.row) << c.input;
  }
}

TEST(InterpreterText, EmptyChunkChangesNothing) {
  Engine engine;
  // The old content must be replaced, not appended to: convert adds `out` to its result after
  // every chunk without clearing it, and an input of exactly 512 bytes ends with an empty chunk.
  std::string out = "stale";
  engine.interpretChunk("", out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(engine.model.col, 1);
}

TEST(InterpreterText, WidthOnlyInRange) {
  // 7 and 4097 lie just outside the range; a refused width leaves the default of 80 in place.
  for (int width : {7, 4097, 0, -80}) {
    Engine engine;
    EXPECT_FALSE(engine.applyWidth(width));
    EXPECT_EQ(engine.model.width, 80);
  }
  // 8 and 4096 are themselves accepted.
  for (int width : {8, 132, 256, 4096}) {
    Engine engine;
    EXPECT_TRUE(engine.applyWidth(width));
    EXPECT_EQ(engine.model.width, width);
  }
}

}  // namespace
}  // namespace kestralo
