#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "picture/colour_changes.h"
#include "tests/engine/test_bytes.h"

namespace kestralo {
namespace {

using testing::esc;

const std::vector<RgbColour> kRgbColours = {kNoRgb, 0xFF0000, 0x0A141E, 0x000000};

std::string change(ColourState from, ColourState to) {
  const ColourChanges changes(kRgbColours);
  std::string bytes;
  changes.write(from, to, bytes);
  EXPECT_EQ(changes.cost(from, to), static_cast<int>(bytes.size()));
  return bytes;
}

// Between palette colours the change is the colour encoder's of the stream modes, byte for
// byte, also from the unknown colours of a file's start.
TEST(ColourChanges, PaletteChangesAreTheColourEncoders) {
  for (TextAttribute from = -1; from < 256; ++from) {
    for (TextAttribute to = 0; to < 256; ++to) {
      Engine engine;
      engine.emit.attribute = from;
      engine.emit.attributeMode = kAttributesActive;
      const ColourState before = from < 0 ? ColourState() : ColourState(from);
      ASSERT_EQ(change(before, ColourState(to)), engine.encodeAttribute(to))
          << from << " -> " << to;
    }
  }
}

// The search drops a state that another reaches for no more than it costs, and passes runs
// of blanks without their colours: both take a change through a third state to cost no less
// than the change made at once, between every palette colour (and from the unknown colours).
TEST(ColourChanges, NoChangeCostsLessThroughAThirdState) {
  const ColourChanges changes({kNoRgb});
  for (int from = -1; from < 256; ++from) {
    const ColourState before = from < 0 ? ColourState() : ColourState(from);
    for (int through = 0; through < 256; ++through) {
      const int first = changes.cost(before, ColourState(through));
      for (int to = 0; to < 256; ++to) {
        ASSERT_LE(changes.cost(before, ColourState(to)),
                  first + changes.cost(ColourState(through), ColourState(to)))
            << from << " -> " << through << " -> " << to;
      }
    }
  }
}

struct RgbCase {
  ColourState from, to;
  const char* expected;
};

// RGB indexes 1: 255;0;0, 2: 10;20;30, 3: 0;0;0.
const RgbCase kRgbCases[] = {
    {ColourState(7), ColourState(7, 1), "ESC[1;255;0;0t"},
    {ColourState(7), ColourState(7, 0, 2), "ESC[0;10;20;30t"},
    {ColourState(7), ColourState(7, 3, 3), "ESC[1;0;0;0tESC[0;0;0;0t"},
    {ColourState(), ColourState(7, 1), "ESC[0mESC[1;255;0;0t"},
    {ColourState(7, 1), ColourState(7, 1), ""},
    {ColourState(7, 1), ColourState(7, 2), "ESC[1;10;20;30t"},
    // An SGR for the palette part that ends an RGB colour is followed by it again.
    {ColourState(7, 1), ColourState(15, 1), "ESC[1mESC[1;255;0;0t"},
    {ColourState(7, 1), ColourState(4, 1), "ESC[31mESC[1;255;0;0t"},
    {ColourState(7, 0, 2), ColourState(0x17, 0, 2), "ESC[44mESC[0;10;20;30t"},
    {ColourState(7, 0, 2), ColourState(0x87, 0, 2), "ESC[5mESC[0;10;20;30t"},
    {ColourState(15, 1, 2), ColourState(7, 1, 2), "ESC[0mESC[1;255;0;0tESC[0;10;20;30t"},
    // The foreground's SGR leaves the background's RGB colour alone, and the other way.
    {ColourState(7, 1, 2), ColourState(4, 1, 2), "ESC[31mESC[1;255;0;0t"},
    {ColourState(7, 1, 2), ColourState(0x17, 1, 2), "ESC[44mESC[0;10;20;30t"},
    // An RGB colour ends with the palette colour stated again, or a reset when shorter.
    {ColourState(7, 1), ColourState(7), "ESC[0m"},
    {ColourState(0x17, 1), ColourState(0x17), "ESC[37m"},
    {ColourState(0x17, 0, 2), ColourState(0x17), "ESC[44m"},
    {ColourState(0x1F, 1), ColourState(0x1F), "ESC[37m"},
};

TEST(ColourChanges, RgbColoursAreSetAfterAnySgrThatEndsThem) {
  for (const RgbCase& c : kRgbCases) {
    EXPECT_EQ(change(c.from, c.to), esc(c.expected))
        << std::hex << c.from.bits() << " -> " << c.to.bits();
  }
}

// In the UTF-8 forms a change is weighed from the pens' keys and the target's cost per set of
// differing planes, as the search does: that is its cost, from every kind of state to every
// other (RGB colours that are palette colours or black among them, with and without iCE). A
// palette colour that an RGB colour of its plane covers is no part of the pen, so the search
// keeps such states with it cleared.
TEST(ColourChanges, ChangesBetweenPensCostTheSumOfTheirPlanes) {
  const std::vector<RgbColour> rgb = {kNoRgb, 0xFF0000, 0x0A141E, 0x000000, 0xAAAAAA, 0x5555FF};
  std::vector<ColourState> states = {ColourState()};
  for (TextAttribute attribute = 0; attribute < 256; ++attribute) states.emplace_back(attribute);
  for (TextAttribute attribute : {0x00, 0x07, 0x0F, 0x17, 0x4E, 0x87, 0xF0, 0xFF}) {
    for (RgbIndex foreground = 0; foreground < rgb.size(); ++foreground) {
      for (RgbIndex background = 0; background < rgb.size(); ++background) {
        if (foreground != 0 || background != 0)
          states.emplace_back(attribute, foreground, background);
      }
    }
  }
  for (ColourForms forms : {ColourForms::trueColour, ColourForms::sixteen}) {
    for (bool ice : {false, true}) {
      const ColourChanges changes(rgb, forms, ice);
      ASSERT_TRUE(changes.costsByPlanes());
      for (ColourState to : states) {
        if (!to.known()) continue;
        ASSERT_EQ(changes.penOf(to), changes.penOf(to.withoutCoveredPalette()))
            << static_cast<int>(forms) << ice << std::hex << " " << to.bits();
        const ColourChanges::PenTarget target = changes.penTarget(to);
        for (ColourState from : states) {
          ASSERT_EQ(ColourChanges::penCost(changes.penKey(from), target), changes.cost(from, to))
              << static_cast<int>(forms) << ice << std::hex << " " << from.bits() << " -> "
              << to.bits();
        }
      }
    }
  }
  EXPECT_FALSE(ColourChanges(rgb).costsByPlanes());
}

}  // namespace
}  // namespace kestralo
