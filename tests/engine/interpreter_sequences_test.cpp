/*
 * Checks the ESC [ sequences: colours, true colour, erasing and editing, the scroll region, cursor
 * moves and the parameter text behind them. Most tests are tables of input and expected output,
 * run through convert; others drive an Engine directly to look at the model, the emitter's state
 * or the parameter buffer. Several cases depend on numbers left over from an earlier value or
 * sequence, so the order of sequences within an input matters.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/engine/test_bytes.h"

namespace kestralo {
namespace {

using testing::convert;
using testing::esc;
using testing::kNormal;
using testing::kPreserve;
using testing::visible;

struct StreamCase {
  const char* name;
  EngineOptions options;
  std::string input;  // "ESC" stands for byte 27
  std::string expected;
};

// Both sides pass through esc and visible, so the tables can spell the escape byte as "ESC". A
// mismatch does not stop the loop, and the case's name tells which row failed.
void expectConversions(std::initializer_list<StreamCase> cases) {
  for (const auto& c : cases)
    EXPECT_EQ(visible(convert(esc(c.input), c.options)), visible(esc(c.expected))) << c.name;
}

TEST(InterpreterColours, SgrParameters) {
  // In ESC[;1m the empty first value counts as 0 and clears the 44, but nothing is read after the
  // final ; of ESC[1;m, so there the 44 stays. Reverse turns 31;44 into 34;41 and keeps the
  // intensity; conceal gives the foreground the background's colour and drops intensity and blink.
  // In "1;99999" the ; stands at index 1, and that 1 is applied in place of the value out of
  // range.
  expectConversions({
      {"empty resets", kNormal, "ESC[mA", "ESC[0mA"},
      {"zero resets", kNormal, "ESC[0mA", "ESC[0mA"},
      {"empty before ; resets", kNormal, "ESC[;mA", "ESC[0mA"},
      {"bold red", kNormal, "ESC[1;31mA", "ESC[0;1;31mA"},
      {"red bold", kNormal, "ESC[31;1mA", "ESC[0;1;31mA"},
      {"reset then bold", kNormal, "ESC[44mESC[;1mA", "ESC[0;1mA"},
      {"bold, trailing ; unread", kNormal, "ESC[44mESC[1;mA", "ESC[0;1;44mA"},
      {"unhandled value activates colours", kNormal, "ESC[4mA", "ESC[0mA"},
      {"reverse", kNormal, "ESC[1;31;44mESC[7mA", "ESC[0;1;34;41mA"},
      {"reverse twice", kNormal, "ESC[7mESC[7mA", "ESC[0mA"},
      {"conceal", kNormal, "ESC[1;5;44mESC[8mA", "ESC[0;34;44mA"},
      {"question mark", kNormal, "ESC[31mESC[?5mA", "ESC[0mA"},
      {"blink", kNormal, "ESC[5;32mA", "ESC[0;5;32mA"},
      {"out of range reuses the ; position", kNormal, "ESC[1;99999mA", "ESC[0;1mA"},
      {"colours with a file's end", kNormal, "AESC[31m", "AESC[0;31m"},
      {"no colours, no colour codes", kNormal, "A\r\nB\fC", "A\r\nB\fC"},
  });
}

TEST(InterpreterColours, OutOfRangeFirstValueReusesTheLastNumber) {
  Engine engine;
  std::string out;
  engine.interpretChunk(esc("ESC[2;34mESC[99999mA"), out);
  // "34" left 0 in workNumber after its loop step; 0 resets.
  EXPECT_EQ(engine.model.foreground, 7);
  // The step after the 3 leaves 0 again, so 99999 acts as a reset and takes away the 44 set at the
  // start.
  engine.interpretChunk(esc("ESC[44;1mESC[1;2;3mESC[99999mB"), out);
  EXPECT_EQ(engine.workNumber(), 0);
  EXPECT_EQ(engine.model.foreground, 7);
  EXPECT_EQ(engine.model.background, 0);
}

// "ESC[0;R;G;Bt" and "ESC[1;R;G;Bt" give the background and the foreground an RGB colour;
// the encoder writes it (shortest form) where the terminal lacks it. Every other "t" is an
// unrecognised sequence.
TEST(InterpreterTrueColour, RecognisedAndUnrecognisedForms) {
  // Read as numbers this would be the valid 1;1;2;3, and leading zeros alone are allowed. Its 307
  // parameter bytes exceed the buffer's 256, though, and that makes it unrecognised.
  const std::string endless = "ESC[1;" + std::string(300, '0') + "1;2;3tA";
  // Colours are written when a character needs them, so of two foregrounds set before A only the
  // later, 4;4;4, appears, after the background. A copied sequence also forces them out first, to
  // keep its place in the order.
  expectConversions({
      {"foreground", kNormal, "ESC[0mESC[1;255;0;0tA", "ESC[0mESC[1;255;0;0tA"},
      {"background", kNormal, "ESC[0mESC[0;38;132;128tA", "ESC[0mESC[0;38;132;128tA"},
      {"alone it makes colour output active", kNormal, "ESC[1;255;0;0tA", "ESC[0mESC[1;255;0;0tA"},
      {"leading zeros, written shortest", kNormal, "ESC[0mESC[01;0255;007;000tA",
       "ESC[0mESC[1;255;7;0tA"},
      {"repeated: written once", kNormal, "ESC[0mESC[1;9;9;9tAESC[1;9;9;9tB",
       "ESC[0mESC[1;9;9;9tAB"},
      {"kept where it takes effect", kNormal, "ESC[1;9;9;9tESC[0;1;2;3tESC[1;4;4;4tA",
       "ESC[0mESC[0;1;2;3tESC[1;4;4;4tA"},
      {"value above 255", kNormal, "ESC[1;256;0;0tA", "A"},
      {"first value 2", kNormal, "ESC[2;1;2;3tA", "A"},
      {"missing value", kNormal, "ESC[1;2;3tA", "A"},
      {"extra value", kNormal, "ESC[1;2;3;4;5tA", "A"},
      {"empty value", kNormal, "ESC[1;;2;3tA", "A"},
      {"question mark", kNormal, "ESC[1;2;?3;4tA", "A"},
      {"no values", kNormal, "ESC[tA", "A"},
      {"digits without end", kNormal, endless, "A"},
      {"unrecognised, copied", kPreserve, "ESC[1;256;0;0tA", "ESC[1;256;0;0tA"},
      {"copied after the model's colours", kPreserve, "ESC[1;1;2;3tESC[1;2tA",
       "ESC[0mESC[1;1;2;3tESC[1;2tA"},
      {"recognised, not copied", kPreserve, "ESC[0mESC[1;1;2;3tA", "ESC[0mESC[1;1;2;3tA"},
      {"the end-of-input codes", kNormal, "ESC[0mAESC[0;5;6;7t", "ESC[0mAESC[0;5;6;7t"},
      {"a form feed ends it", kNormal, "ESC[0mESC[1;9;9;9tA\fB", "ESC[0mESC[1;9;9;9tA\fB"},
  });
}

// A plane's RGB colour ends with the colour values that set it anew; reverse and concealed
// act on the palette colours.
TEST(InterpreterTrueColour, ColourValuesEndIt) {
  const std::string both = "ESC[0mESC[0;1;2;3tESC[1;4;5;6tA";
  // Where the SGR leaves one plane's RGB colour standing, only the SGR is expected. Reverse turns
  // palette 34 on black into 30;44; writing that ends the RGB foreground on the terminal while the
  // model keeps it, so 9;9;9 is sent again.
  expectConversions({
      {"0 ends both", kNormal, both + "ESC[0mB", both + "ESC[0mB"},
      {"1 ends the foreground's", kNormal, both + "ESC[1mB", both + "ESC[1mB"},
      {"30-37 end the foreground's", kNormal, both + "ESC[31mB", both + "ESC[31mB"},
      {"37 again ends it", kNormal, both + "ESC[37mB", both + "ESC[37mB"},
      {"5 ends the background's", kNormal, both + "ESC[5mB", both + "ESC[5mB"},
      {"40-47 end the background's", kNormal, both + "ESC[44mB", both + "ESC[44mB"},
      {"other values keep them", kNormal, both + "ESC[4;22mB", both + "B"},
      {"set again after the SGR", kNormal, both + "ESC[31mESC[1;4;5;6tB",
       both + "ESC[31mESC[1;4;5;6tB"},
      {"reverse swaps the palette colours", kNormal, "ESC[0;34mESC[1;9;9;9tAESC[7mB",
       "ESC[0;34mESC[1;9;9;9tAESC[30;44mESC[1;9;9;9tB"},
      {"a cursor move between", kNormal, both + "ESC[5CESC[44mB", both + "ESC[44mESC[5CB"},
  });
}

TEST(InterpreterSequences, UnrecognisedSequences) {
  // The byte that ends a sequence is used up with it: "=" leaves "3hA" as text, a CR does not
  // return the cursor, and a second escape byte leaves "[0m" as text. With kPreserve the same
  // bytes are copied, and a pending move such as ESC[5C is written before them.
  expectConversions({
      {"device status dropped", kNormal, "ESC[6nA", "A"},
      {"device status copied", kPreserve, "ESC[6nA", "ESC[6nA"},
      {"= ends the sequence", kNormal, "ESC[=3hA", "3hA"},
      {"= copied", kPreserve, "ESC[=3hA", "ESC[=3hA"},
      {"private mode", kNormal, "ESC[?7hA", "A"},
      {"CR ends a sequence without moving", kNormal, "AESC[1\rB", "AB"},
      {"ESC ends a sequence", kNormal, "ESC[1ESC[0m", "[0m"},
      {"ESC ends a copied sequence", kPreserve, "ESC[1ESC[0m", "ESC[1ESC[0m"},
      {"copied after the model move", kPreserve, "ESC[5CESC[6nA", "ESC[5CESC[6nA"},
  });
}

TEST(InterpreterSequences, EraseAndEditAreNormalised) {
  // Only the first value counts, a 0 is left out, and a question mark makes the value 0, so ?2J
  // becomes ESC[J. A count out of range takes the last number read, here the 3 of ESC[3C. After 2J
  // no move precedes C, as the model and the terminal are both at home.
  expectConversions({
      {"K", kNormal, "ESC[K", "ESC[K"},
      {"0K", kNormal, "ESC[0K", "ESC[K"},
      {"1;5K", kNormal, "ESC[1;5K", "ESC[1K"},
      {"?2J", kNormal, "ESC[?2J", "ESC[J"},
      {"0L", kNormal, "ESC[0L", "ESC[L"},
      {"3P", kNormal, "ESC[3P", "ESC[3P"},
      {"2M and @", kNormal, "ESC[2MESC[@", "ESC[2MESC[@"},
      {"after the model move", kNormal, "ESC[2;5HESC[K", "ESC[2;5HESC[K"},
      {"2J homes both cursors", kNormal, "ABESC[2JC", "ABESC[2JC"},
      {"2J makes absolute moves usable", kNormal, "ESC[2JESC[20;40HA", "ESC[2JESC[20;40HA"},
      {"out of range count reuses the last", kNormal, "ESC[3CESC[99999K", "ESC[3CESC[3K"},
  });
}

TEST(InterpreterSequences, ScrollRegion) {
  // `written` is the sequence expected in the output, `top` and `bottom` the margins the model
  // then holds. They can differ: 10;5 is written as it came, but the model takes the full height,
  // because the top lies below the bottom. In 4;99999 the bottom is the 20 of the region set
  // before.
  struct {
    std::string input;
    std::string written;
    int top, bottom;
  } const cases[] = {
      {"ESC[r", "ESC[1r", 1, kMaxRow},       {"ESC[0;24r", "ESC[1;24r", 1, 24},
      {"ESC[5;0r", "ESC[5;0r", 5, kMaxRow},  {"ESC[10;5r", "ESC[10;5r", 1, kMaxRow},
      {"ESC[99999;10r", "ESC[1;10r", 1, 10}, {"ESC[3;20rESC[4;99999r", "ESC[3;20rESC[4;20r", 4, 20},
  };
  for (const auto& c : cases) {
    Engine engine;
    std::string out;
    // Starting from row 5, column 5 makes the return to 1, 1 visible. That move is never written
    // itself, as the scroll sequence already sends the terminal's cursor home.
    engine.interpretChunk(esc("ESC[5;5H" + c.input), out);
    EXPECT_EQ(visible(out), visible(esc(c.written))) << c.input;
    EXPECT_EQ(engine.model.scrollTop, c.top) << c.input;
    EXPECT_EQ(engine.model.scrollBottom, c.bottom) << c.input;
    EXPECT_EQ(engine.model.row, 1);
    EXPECT_EQ(engine.model.col, 1);
    EXPECT_EQ(engine.emit.positionMode, kAbsolutePending);
  }
  // Written without a model move. The terminal's cursor goes home with it: a character there
  // needs no move, one elsewhere is placed absolutely, and a restored cursor is reached from
  // home.
  EXPECT_EQ(visible(convert(esc("AESC[5;20rB"))), visible(esc("AESC[5;20rB")));
  // B belongs in column 3 and is reached by ESC[1;3H, although the relative ESC[2C would be
  // shorter: the region leaves an absolute move pending.
  EXPECT_EQ(visible(convert(esc("AESC[5;20rESC[2CB"))), visible(esc("AESC[5;20rESC[1;3HB")));
  // The cursor was saved in column 3 while only relative moves were allowed. The restore brings
  // that mode back too, so z is reached by ESC[2C from home.
  EXPECT_EQ(visible(convert(esc("abESC[s\r\nxyESC[rESC[uz"))),
            visible(esc("ab\r\nxyESC[1rESC[2Cz")));
}

TEST(InterpreterSequences, CursorMovesAndLimits) {
  // A margin stops a vertical move only if the cursor starts on its inner side: with region 5 to
  // 20, 10 up from row 12 ends on 5 but from row 3 on 1, and 10 down from 15 ends on 20 but from
  // 22 on 32. H and f ignore the margins. A count of 0 moves by 1 and is reused as 1: 20, 19, then
  // 18 after 99999. In H each value out of range takes the previous one of its own kind, so 10;10
  // followed by 7;99999 gives 7, 10.
  const testing::CursorCase cases[] = {
      {"ESC[5HESC[A", 4, 1},
      {"ESC[5HESC[0A", 4, 1},
      {"ESC[5HESC[B", 6, 1},
      {"ESC[5HESC[0B", 6, 1},
      {"ESC[5;20rESC[12HESC[10A", 5, 1},
      {"ESC[5;20rESC[3HESC[10A", 1, 1},
      {"ESC[5;20rESC[15HESC[10B", 20, 1},
      {"ESC[5;20rESC[22HESC[10B", 32, 1},
      {"ESC[100HESC[32767B", kMaxRow, 1},
      {"ESC[32767HESC[5B", kMaxRow, 1},
      {"ESC[100C", 1, 80},
      {"ESC[100CESC[100D", 1, 1},
      {"ESC[10CESC[D", 1, 10},
      {"ESC[10CESC[0D", 1, 10},
      {"ESC[C", 1, 2},
      {"ESC[H", 1, 1},
      {"ESC[;7H", 1, 7},
      {"ESC[3H", 3, 1},
      {"ESC[3;0H", 3, 1},
      {"ESC[3;200H", 3, 80},
      {"ESC[5;20rESC[40;1f", 40, 1},
      {"ESC[10;10HESC[99999;5H", 10, 5},
      {"ESC[10;10HESC[7;99999H", 7, 10},
      {"ESC[20HESC[3AESC[99999A", 14, 1},
      {"ESC[20HESC[0AESC[99999A", 18, 1},
      {"ESC[3CESC[99999C", 1, 7},
      {"ESC[0CESC[99999C", 1, 3},
      {"ESC[5;5HESC[sESC[HESC[u", 5, 5},
      {"ESC[u", 1, 1},
      {"ESC[00000000000000000000012H", 12, 1},
  };
  for (const auto& c : cases) {
    const std::string out = testing::expectCursor(c);
    // Setting a scroll region is written at once, so inputs with an "r" are left out. The other
    // moves wait for a character, and these inputs have none.
    if (c.input.find('r') == std::string::npos) {
      EXPECT_EQ(out, "") << "cursor sequences write nothing: " << c.input;
    }
  }
}

TEST(InterpreterSequences, PositionModes) {
  // After the line feed B is placed absolutely, though a CR LF would reach it in fewer bytes.
  // Without one the cheapest form wins: CR and two LFs take 3 bytes, ESC[5H takes 4. In the last
  // case the save was made while only relative moves were allowed, so the way back from row 3 is a
  // CR and ESC[2A.
  expectConversions({
      {"H after a line feed is absolute", kNormal, "ESC[3HA\nESC[5HB", "ESC[3HA\nESC[5HB"},
      {"usable absolute positions stay usable", kNormal, "ESC[3HAESC[5HB", "ESC[3HA\r\n\nB"},
      {"restore brings the saved mode back", kNormal, "ESC[sESC[3HAESC[uB", "ESC[3HA\rESC[2AB"},
  });
}

// Nothing outlives a file: the sequence it leaves open is dropped, and the next file's
// restore before any save goes to the top left corner.
TEST(InterpreterSequences, EachFileStartsFromTheGroundState) {
  Engine engine;
  EXPECT_EQ(visible(convert(engine, esc("ESC[7;9HESC[sAESC[1"))), visible(esc("ESC[7;9HA")));
  // The open sequence is still pending after the first file and is dropped only when the next one
  // starts, which is why ";31m" then comes out as text.
  EXPECT_EQ(engine.escapeState(), 2);
  EXPECT_EQ(visible(convert(engine, esc(";31mBESC[uC"))), visible(";31mB\rC"));
}

TEST(InterpreterSequences, LongParameterTextKeepsItsLatestByte) {
  Engine engine;
  std::string out;
  engine.interpretChunk(esc("ESC[") + std::string(300, '1') + ";", out);
  // An ASSERT, because the checks below cut up the buffer and read its last byte.
  ASSERT_EQ(engine.paramBuffer().size(), Engine::kParamCapacity);
  EXPECT_EQ(engine.paramBuffer().substr(0, 255), std::string(255, '1'));
  EXPECT_EQ(engine.paramBuffer().back(), ';');
  engine.interpretChunk("32", out);
  // Later bytes keep replacing the last one; the value is out of range, so the colour step
  // applies the 0 that workNumber still holds.
  EXPECT_EQ(engine.paramBuffer(), std::string(255, '1') + "2");
  // Read as 32 the text would have given foreground 2; the 7 shows that the overlong number was
  // replaced by 0, a reset.
  engine.interpretChunk("mA", out);
  EXPECT_EQ(engine.model.foreground, 7);
  EXPECT_EQ(engine.escapeState(), 0);
}

// A true-colour sequence whose parameters overflow the buffer sets no colour, read in one
// piece or byte by byte.
TEST(InterpreterSequences, OverlongTrueColourSequenceSetsNothing) {
  // Cut to the buffer's size, the text is "0;1;2;", 249 zeros and, as its last byte, a 9, which
  // would pass for the valid background 0;1;2;9. Only the knowledge that bytes were lost lets the
  // engine refuse it.
  const std::string input = esc("ESC[0;1;2;") + std::string(300, '0') + "9;9tA";
  for (std::size_t chunk : {std::size_t{1}, std::size_t{512}}) {
    Engine engine;
    EXPECT_EQ(visible(convert(engine, input, chunk)), "A") << "chunks of " << chunk;
    EXPECT_EQ(engine.model.foregroundRgb, kNoRgb);
    EXPECT_EQ(engine.model.backgroundRgb, kNoRgb);
  }
}

}  // namespace
}  // namespace kestralo
