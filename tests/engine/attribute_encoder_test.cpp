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

struct TrueColourCase {
  const char* what;
  EmitState terminal;  // only its colours matter
  TextAttribute to;
  RgbColour foregroundRgb, backgroundRgb;  // the model's
  const char* expected;
};

constexpr RgbColour kRed = 0xFF0000;
constexpr RgbColour kTeal = 0x268480;

EmitState terminal(TextAttribute attribute, RgbColour foregroundRgb = kNoRgb,
                   RgbColour backgroundRgb = kNoRgb) {
  return {1, 1, attribute, kRelativeOnly, kAttributesActive, foregroundRgb, backgroundRgb};
}

// Worked examples of the encoder with RGB colours: the SGR part as without them, made to end
// an RGB colour the terminal shows and the model does not, then a true-colour sequence for
// each plane that lacks the model's RGB colour after it, background first.
const TrueColourCase kTrueColourCases[] = {
    {"set the foreground", terminal(7), 7, kRed, kNoRgb, "ESC[1;255;0;0t"},
    {"set the background", terminal(7), 7, kNoRgb, kTeal, "ESC[0;38;132;128t"},
    {"set both", terminal(7), 7, kRed, kTeal, "ESC[0;38;132;128tESC[1;255;0;0t"},
    {"0;0;0 is a colour", terminal(7), 7, kNoRgb, 0, "ESC[0;0;0;0t"},
    {"repeated: nothing to write", terminal(7, kRed, kTeal), 7, kRed, kTeal, ""},
    {"another colour", terminal(7, kRed), 7, 0x00FF00, kNoRgb, "ESC[1;0;255;0t"},
    {"from unknown colours", terminal(kUnknownAttribute), 7, kRed, kNoRgb, "ESC[0mESC[1;255;0;0t"},
    {"palette and RGB change together", terminal(7), 4, kNoRgb, kTeal, "ESC[31mESC[0;38;132;128t"},
    // An SGR ends the terminal's RGB colour where the model has none.
    {"cleared by 0", terminal(15, kRed, kTeal), 7, kNoRgb, kNoRgb, "ESC[0m"},
    {"cleared by 1", terminal(7, kRed), 15, kNoRgb, kNoRgb, "ESC[1m"},
    {"cleared by 5", terminal(7, kNoRgb, kTeal), 135, kNoRgb, kNoRgb, "ESC[5m"},
    {"cleared by 30-37", terminal(4, kRed), 4, kNoRgb, kNoRgb, "ESC[31m"},
    {"cleared by 40-47", terminal(23, kNoRgb, kTeal), 23, kNoRgb, kNoRgb, "ESC[44m"},
    {"cleared by 0 when shorter", terminal(7, kRed), 7, kNoRgb, kNoRgb, "ESC[0m"},
    {"intensity on already: the colour again", terminal(15, kRed), 15, kNoRgb, kNoRgb, "ESC[37m"},
    // The SGR form is chosen with the true-colour sequences it makes necessary counted.
    {"one plane cleared, the other kept", terminal(7, kRed, kTeal), 7, kNoRgb, kTeal, "ESC[37m"},
    // An SGR for the palette part ends an RGB colour that the model keeps: written again.
    {"re-written after 30-37", terminal(7, kRed), 4, kRed, kNoRgb, "ESC[31mESC[1;255;0;0t"},
    {"re-written after 1", terminal(7, kRed), 15, kRed, kNoRgb, "ESC[1mESC[1;255;0;0t"},
    {"re-written after 0", terminal(15, kRed, kTeal), 7, kRed, kTeal,
     "ESC[0mESC[0;38;132;128tESC[1;255;0;0t"},
    {"re-written after 40-47", terminal(7, kRed, kTeal), 23, kRed, kTeal,
     "ESC[44mESC[0;38;132;128t"},
    {"untouched by a change of the other plane", terminal(7, kRed, kTeal), 4, kRed, kTeal,
     "ESC[31mESC[1;255;0;0t"},
};

TEST(AttributeEncoder, TrueColourWorkedExamples) {
  for (const auto& c : kTrueColourCases) {
    Engine engine;
    engine.emit = c.terminal;
    engine.model.foregroundRgb = c.foregroundRgb;
    engine.model.backgroundRgb = c.backgroundRgb;
    EXPECT_EQ(engine.encodeAttribute(c.to), esc(c.expected)) << c.what;
    EXPECT_EQ(engine.emit.attribute, c.to) << c.what;
    EXPECT_EQ(engine.emit.foregroundRgb, c.foregroundRgb) << c.what;
    EXPECT_EQ(engine.emit.backgroundRgb, c.backgroundRgb) << c.what;
    EXPECT_EQ(engine.encodeAttribute(c.to), "") << c.what << ": a second call has nothing to do";
  }
}

TEST(AttributeEncoder, TrueColourWritesNothingWhileDormant) {
  Engine engine;
  engine.model.foregroundRgb = kRed;
  EXPECT_EQ(engine.encodeAttribute(7), "");
  EXPECT_EQ(engine.emit.foregroundRgb, kNoRgb);
}

}  // namespace
}  // namespace kestralo
