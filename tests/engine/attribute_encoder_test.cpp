#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/engine/test_bytes.h"

namespace kestralo {
namespace {

using testing::esc;

struct AttributeCase {
  TextAttribute from;
  TextAttribute to;
  const char* expected;
};

// The worked examples of the encoder, with colour output active.
constexpr AttributeCase kCases[] = {
    {-1, 30, "ESC[0;1;33;44m"},
    {-1, 7, "ESC[0m"},
    {-1, 0, "ESC[0;30m"},
    {-1, 143, "ESC[0;1;5m"},
    {7, 15, "ESC[1m"},
    {15, 7, "ESC[0m"},
    {7, 135, "ESC[5m"},
    {135, 7, "ESC[0m"},
    {143, 135, "ESC[0;5m"},
    {135, 143, "ESC[1m"},
    {4, 2, "ESC[32m"},
    {7, 23, "ESC[44m"},
    {23, 7, "ESC[0m"},
    {30, 14, "ESC[40m"},
    {159, 31, "ESC[0;1;44m"},
    {12, 4, "ESC[0;31m"},
    {152, 143, "ESC[0;1;5m"},  // equal lengths: reset form
    {3, 7, "ESC[0m"},
    {7, 7, ""},
    {-1, 255, "ESC[0;1;5;47m"},
    {0, 0x4C, "ESC[1;31;41m"},
    {-1, 0xCC, "ESC[0;1;5;31;41m"},
};

TEST(AttributeEncoder, WorkedExamples) {
  for (const auto& c : kCases) {
    Engine engine;
    engine.emit.attribute = c.from;
    engine.emit.attributeMode = kAttributesActive;
    EXPECT_EQ(engine.encodeAttribute(c.to), esc(c.expected)) << c.from << " -> " << c.to;
    EXPECT_EQ(engine.emit.attribute, c.to);
    EXPECT_EQ(engine.emit.attributeMode, kAttributesActive);
    EXPECT_EQ(engine.encodeAttribute(c.to), "") << "a second call has nothing to do";
  }
}

TEST(AttributeEncoder, DormantModeWritesNothingAndChangesNothing) {
  for (TextAttribute from : {-1, 7, 30}) {
    for (TextAttribute to : {0, 7, 143, 255}) {
      Engine engine;
      engine.emit.attribute = from;
      EXPECT_EQ(engine.encodeAttribute(to), "");
      EXPECT_EQ(engine.emit.attribute, from);
      EXPECT_EQ(engine.emit.attributeMode, kAttributesDormant);
    }
  }
}

// Every attribute pair: the result is the shorter correct form, starts with a reset when
// intensity or blink goes off, and never writes an empty parameter list.
TEST(AttributeEncoder, AllPairsAreWellFormed) {
  for (TextAttribute from = -1; from < 256; ++from) {
    for (TextAttribute to = 0; to < 256; ++to) {
      Engine engine;
      engine.emit.attribute = from;
      engine.emit.attributeMode = kAttributesActive;
      const std::string bytes = engine.encodeAttribute(to);
      if (from == to) {
        EXPECT_EQ(bytes, "");
        continue;
      }
      ASSERT_GE(bytes.size(), 4u);
      ASSERT_LE(bytes.size(), 14u);
      EXPECT_EQ(bytes.substr(0, 2), "\x1b[");
      EXPECT_EQ(bytes.back(), 'm');
      const bool switchesOff =
          from == -1 || ((from & 8) && !(to & 8)) || ((from & 128) && !(to & 128));
      if (switchesOff) {
        EXPECT_EQ(bytes.substr(0, 3), "\x1b[0") << from << " -> " << to;
      }
    }
  }
}

}  // namespace
}  // namespace kestralo
