/*
 * Checks the single control bytes and the two-byte escapes, both by the output of whole
 * conversions and by the engine's state. The engine keeps two cursors, the model's (where the
 * input has got to) and the emitter's (where the terminal stands), and a difference between them
 * is written out only when something needs it. The expected strings therefore show when a move or
 * colour comes out as well as which.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/engine/test_bytes.h"

namespace kestralo {
namespace {

using testing::convert;
using testing::esc;
using testing::kLinear;
using testing::kNormal;
using testing::kPreserve;
using testing::visible;

struct StreamCase {
  const char* name;
  EngineOptions options;
  std::string input;  // "ESC" stands for byte 27
  std::string expected;
};

TEST(InterpreterControls, WholeFiles) {
  // A tab after A goes from column 2 to the stop at 9, hence ESC[7C. BEL does not need the
  // position, so it overtakes that pending move, whereas BS acts on the position and has colours
  // and move written first. After ESC ESC the second escape byte counts as the unknown byte, which
  // leaves "[1m" as plain text.
  const StreamCase cases[] = {
      {"CR LF", kNormal, "ABC\r\nD", "ABC\r\nD"},
      {"LF keeps the column", kNormal, "ABC\nD", "ABC\nD"},
      {"CR LF in linear mode", kLinear, "ABC\r\nD", "ABC\r\nD"},
      {"LF alone in linear mode", kLinear, "ABC\nD", "ABC\r\n   D"},
      {"HT moves to the next stop", kNormal, "A\tB", "AESC[7CB"},
      {"BS at column 1 is written", kNormal, "\bA", "\bA"},
      {"BS steps back", kNormal, "AB\bC", "AB\bC"},
      {"BS after a move", kNormal, "A\tESC[31m\b", "AESC[0;31mESC[7C\b"},
      {"FF writes the colours in force", kNormal, "ESC[31m\fB", "ESC[0;31m\fB"},
      {"FF makes colours dormant", kNormal, "ESC[31mA\fBESC[32mC", "ESC[0;31mA\fBESC[32mC"},
      {"FF goes to the top margin", kNormal, "ESC[5;20r\fA", "ESC[5;20r\fA"},
      {"BEL is copied without a move", kNormal, "A\t\aB", "A\aESC[7CB"},
      {"ESC D moves once", kNormal, "\n\n\n123456789ESCDA", "\n\n\n123456789ESCDA"},
      {"ESC E moves once", kNormal, "\n\n\n123456789ESCEA", "\n\n\n123456789ESCEA"},
      {"ESC D in linear mode", kLinear, "\n\n\n123456789ESCDA", "\n\n\n123456789ESCDA"},
      {"ESC D then a line feed", kNormal, "AESCD\nB", "AESCD\nB"},
      {"ESC M on row 1", kNormal, "AESCMB", "AESCMB"},
      {"ESC M", kNormal, "\n\nAESCMB", "\n\nAESCMB"},
      {"unknown ESC byte dropped", kNormal, "AESCcB", "AB"},
      {"unknown ESC byte copied", kPreserve, "AESCcB", "AESCcB"},
      {"ESC ESC", kNormal, "ESCESC[1m", "[1m"},
      {"ESC ESC copied", kPreserve, "ESCESC[1m", "ESCESC[1m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(visible(convert(esc(c.input), c.options)), visible(esc(c.expected))) << c.name;
}

TEST(InterpreterControls, ModelCursor) {
  // Stops lie at columns 1, 9, 17 and so on up to 73; from 73 or 75 the next would be 81, so the
  // cursor is held at 80.
  const testing::CursorCase cases[] = {
      {"ABC\r", 1, 1},
      {"\n\n", 3, 1},
      {"ESC[1;75H\t", 1, 80},
      {"ESC[1;73H\t", 1, 80},
      {"ESC[1;72H\t", 1, 73},
      {"ESC[1;9H\t", 1, 17},
      {"ESC[5;20rESC[10H\f", 5, 1},
      {"ESC[1;10r\n\n\n\n\n\n\n\n\n\n\n\n", 13, 1},  // LF is not held by the margin
  };
  for (const auto& c : cases) testing::expectCursor(c);
}

TEST(InterpreterControls, FormFeedResetsTheEmitState) {
  Engine engine;
  std::string out;
  engine.interpretChunk(esc("ESC[1;44mESC[3;3H\f"), out);
  // The 44 is gone, and the foreground is 3, not the 7 that an SGR 0 sets. The terminal is taken
  // to be at the top left corner with the same colours.
  EXPECT_EQ(engine.model.foreground, 3);
  EXPECT_EQ(engine.model.background, 0);
  EXPECT_EQ(engine.emit, (EmitState{1, 1, 3, kAbsoluteUsable, kAttributesDormant}));
}

// The deepest row holds: a line feed there leaves both cursors on it.
TEST(InterpreterControls, LineFeedOnTheDeepestRow) {
  for (const EngineOptions& options : {kNormal, kLinear}) {
    Engine engine(options);
    std::string out;
    engine.interpretChunk(esc("ESC[32767HA\n\n"), out);
    EXPECT_EQ(engine.model.row, kMaxRow);
    // In linear mode the emitter may still lag behind the model here; writing B below makes it
    // catch up, so its row is compared then.
    if (!options.linear) {
      EXPECT_EQ(engine.emit.row, kMaxRow);
    }
    engine.interpretChunk("B", out);
    EXPECT_EQ(engine.model.row, kMaxRow);
    EXPECT_EQ(engine.emit.row, kMaxRow);
  }
}

}  // namespace
}  // namespace kestralo
