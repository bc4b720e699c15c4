#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/engine/test_bytes.h"

namespace kestralo {
namespace {

using testing::esc;
using testing::visible;

struct EmitCase {
  bool linear;
  TextAttribute attribute;
  int attributeMode;
  int toRow, toCol;
  TextAttribute requested;
  const char* expected;
  TextAttribute attributeAfter;
};

// The emitter's worked examples; the terminal stands at row 5, column 10.
const EmitCase kCases[] = {
    {false, 7, kAttributesActive, 5, 11, 14, "ESC[1;33mESC[C", 14},
    {false, -1, kAttributesDormant, 5, 11, 14, "ESC[C", -1},
    {true, 23, kAttributesActive, 5, 11, 7, "ESC[0m ", 7},
    {true, 7, kAttributesActive, 6, 1, 23, "\r\nESC[44m", 23},
    {true, 31, kAttributesActive, 7, 3, 31, "ESC[40m\r\n\nESC[2CESC[44m", 31},
    {false, 7, kAttributesActive, 5, 10, 14, "ESC[1;33m", 14},
    {false, 7, kAttributesActive, 5, 10, 7, "", 7},
    // A change to a black background lets the rightward move use spaces.
    {true, 23, kAttributesActive, 5, 14, 7, "ESC[0m    ", 7},
};

TEST(Emitter, KeepsTheCheaperOrder) {
  for (const auto& c : kCases) {
    Engine engine(EngineOptions{c.linear, false, false});
    engine.emit = EmitState{5, 10, c.attribute, kRelativeOnly, c.attributeMode};
    const std::string bytes = engine.emitMoveAndAttribute(5, 10, c.toRow, c.toCol, c.requested);
    EXPECT_EQ(visible(bytes), visible(esc(c.expected)))
        << "to (" << c.toRow << "," << c.toCol << ") attribute " << c.requested;
    EXPECT_EQ(engine.emit.attribute, c.attributeAfter);
    EXPECT_EQ(engine.emit.row, c.toRow);
    EXPECT_EQ(engine.emit.col, c.toCol);
  }
}

// Both trial orders start from the same state: a pending absolute move is made once, by the
// order that is kept.
TEST(Emitter, RestoresStateBetweenOrders) {
  Engine engine(EngineOptions{true, false, false});
  engine.emit = EmitState{5, 10, 7, kAbsolutePending, kAttributesActive};
  EXPECT_EQ(engine.emitMoveAndAttribute(5, 10, 6, 3, 23), esc("ESC[44mESC[6;3H"));
  EXPECT_EQ(engine.emit, (EmitState{6, 3, 23, kAbsoluteUsable, kAttributesActive}));
}

}  // namespace
}  // namespace kestralo
