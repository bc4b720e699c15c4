/*
 * Checks the bytes encodeMove picks to bring the cursor from one cell to another, and the output
 * state it leaves. Each table row sets the margins, position mode and attribute by hand, passes
 * both cells as arguments and compares the result, so no input is interpreted. Two further tests
 * start from an engine's initial output state, where colours are dormant and the attribute is
 * unknown.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/engine/test_bytes.h"

namespace kestralo {
namespace {

using testing::esc;
using testing::visible;

struct MoveCase {
  bool linear;
  // In the table, 0 keeps to relative moves unless a margin is in the way, 2 also allows absolute
  // ones, and -1 calls for an absolute move that turns it into 2. A move to the same cell writes
  // nothing and leaves -1 pending.
  int positionMode;
  TextAttribute attribute;
  int fromRow, fromCol, toRow, toCol;
  const char* expected;  // "ESC" stands for byte 27
  int positionModeAfter;
  TextAttribute attributeAfter;
  // By default the margins span all rows, so only rows that give their own can meet the
  // scroll-region guard. It applies when either end of the move lies outside the margins, as in 22
  // to 21 with margins 1 to 20.
  int scrollTop = 1;
  int scrollBottom = kMaxRow;
};

// The worked examples of the encoder, and the edge cases around them.
const MoveCase kCases[] = {
    // Normal mode, relative only.
    {false, 0, 7, 5, 10, 5, 10, "", 0, 7},
    {false, 0, 7, 5, 10, 5, 11, "ESC[C", 0, 7},
    {false, 0, 7, 5, 10, 6, 1, "\r\n", 0, 7},
    {false, 0, 7, 5, 10, 2, 1, "\rESC[3A", 0, 7},
    {false, 0, 7, 5, 10, 5, 1, "\r", 0, 7},
    {false, 0, 7, 5, 1, 9, 1, "\n\n\n\n", 0, 7},
    {false, 0, 7, 5, 1, 10, 1, "ESC[5B", 0, 7},
    {false, 0, 7, 5, 10, 2, 4, "ESC[3AESC[6D", 0, 7},
    {false, 0, 7, 5, 10, 7, 10, "ESC[2B", 0, 7},
    {false, 0, 7, 5, 10, 5, 8, "ESC[2D", 0, 7},
    // Normal mode, absolute positions usable.
    {false, 2, 7, 5, 10, 20, 40, "ESC[20;40H", 2, 7},
    {false, 2, 7, 10, 10, 12, 12, "\r\n\nESC[11C", 2, 7},
    {false, 2, 7, 3, 1, 20, 1, "ESC[17B", 2, 7},
    {false, 2, 7, 5, 10, 2, 1, "ESC[2H", 2, 7},
    {false, 2, 7, 5, 10, 1, 2, "ESC[1;2H", 2, 7},
    // Pending absolute move, and the scroll-region guard.
    {false, -1, 7, 5, 10, 5, 11, "ESC[5;11H", 2, 7},
    {false, -1, 7, 5, 10, 5, 10, "", -1, 7},
    {true, -1, 7, 5, 10, 6, 1, "ESC[6H", 2, 7},
    {false, 0, 7, 5, 10, 22, 1, "ESC[22H", 0, 7, 1, 20},
    {false, -1, 7, 5, 10, 22, 1, "ESC[22H", -1, 7, 1, 20},
    {false, 2, 7, 22, 5, 21, 5, "ESC[21;5H", 2, 7, 1, 20},
    {false, 0, 7, 3, 1, 5, 1, "ESC[5H", 0, 7, 5, 20},
    {false, 0, 7, 5, 1, 20, 1, "ESC[15B", 0, 7, 5, 20},  // margins are inside
    // Linear mode.
    {true, 0, 7, 5, 10, 5, 14, "    ", 0, 7},
    {true, 0, 23, 5, 10, 5, 14, "ESC[4C", 0, 23},
    {true, 0, 7, 5, 10, 6, 10, "\r\nESC[9C", 0, 7},
    {true, 0, 7, 5, 10, 6, 1, "\r\n", 0, 7},
    {true, 0, 31, 5, 10, 7, 3, "ESC[40m\r\n\nESC[2C", 0, 15},
    {true, 2, 7, 5, 10, 20, 40, "\r\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nESC[39C", 2, 7},
    {true, 0, -1, 5, 10, 5, 12, "  ", 0, -1},
    {true, 0, -1, 5, 10, 6, 1, "\r\n", 0, -1},
    {true, 0, -1, 5, 10, 6, 20, "ESC[0;1;5m\r\nESC[19C", 0, 143},
    {true, 0, 23, 5, 1, 9, 1, "ESC[0m\n\n\n\n", 0, 7},
    {true, 0, 23, 5, 1, 4, 1, "ESC[A", 0, 23},
    {true, 0, 7, 5, 10, 4, 1, "\rESC[A", 0, 7},
    {true, 0, 7, 5, 10, 4, 3, "ESC[AESC[7D", 0, 7},
};

// Length decides between the forms, and line feeds win a tie: four rows down in column 1 is four
// line feeds, as long as ESC[4B, while five rows down is ESC[5B. Linear mode instead goes down by
// line feeds on a black background, so attribute 31 first gets ESC[40m and becomes 15.
TEST(MoveEncoder, CandidatesAndSelection) {
  for (const auto& c : kCases) {
    Engine engine(EngineOptions{c.linear, false, false});
    engine.model.scrollTop = c.scrollTop;
    engine.model.scrollBottom = c.scrollBottom;
    engine.emit.positionMode = c.positionMode;
    engine.emit.attribute = c.attribute;
    // With the dormant colours of a new engine, the colour changes before linear line feeds would
    // not be written and those rows would fail.
    engine.emit.attributeMode = kAttributesActive;
    const std::string bytes = engine.encodeMove(c.fromRow, c.fromCol, c.toRow, c.toCol);
    const auto where = "(" + std::to_string(c.fromRow) + "," + std::to_string(c.fromCol) +
                       ") -> (" + std::to_string(c.toRow) + "," + std::to_string(c.toCol) +
                       (c.linear ? ") linear" : ")");
    EXPECT_EQ(visible(bytes), visible(esc(c.expected))) << where;
    EXPECT_EQ(engine.emit.positionMode, c.positionModeAfter) << where;
    EXPECT_EQ(engine.emit.attribute, c.attributeAfter) << where;
    // The starting cell is only an argument and is not stored in emit beforehand, so after an
    // empty move emit need not hold the target.
    if (!bytes.empty()) {
      EXPECT_EQ(engine.emit.row, c.toRow) << where;
      EXPECT_EQ(engine.emit.col, c.toCol) << where;
    }
  }
}

// While colour output is dormant the black background of a linear line feed costs nothing
// and leaves the unknown attribute as it is.
TEST(MoveEncoder, LinearLineFeedWithDormantColours) {
  Engine engine(EngineOptions{true, false, false});
  // CR goes to column 1, two line feeds lead from row 5 to row 7, and 19 columns to the right end
  // at column 20.
  EXPECT_EQ(engine.encodeMove(5, 10, 7, 20), "\r\n\n\x1b[19C");
  EXPECT_EQ(engine.emit.attribute, kUnknownAttribute);
  EXPECT_EQ(engine.emit.attributeMode, kAttributesDormant);
}

// A move over thousands of rows is produced whole, however long.
TEST(MoveEncoder, LongLinearMoveIsNotTruncated) {
  Engine engine(EngineOptions{true, false, false});
  // From row 1 to row 30001 takes 30000 line feeds, and no CR since the move starts in column 1.
  const std::string bytes = engine.encodeMove(1, 1, 30001, 1);
  EXPECT_EQ(bytes, std::string(30000, '\n'));
  EXPECT_EQ(engine.emit.row, 30001);
}

}  // namespace
}  // namespace kestralo
