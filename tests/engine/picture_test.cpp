#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "tests/engine/test_bytes.h"

namespace kestralo {
namespace {

using namespace std::string_view_literals;
using testing::esc;
using testing::visible;

constexpr EngineOptions kPicture{false, false, false, true};
constexpr EngineOptions kPicturePreserve{false, false, true, true};

// The recording pass over an input in chunks of `chunkSize` bytes; the rewrite when it is a
// still picture, nothing otherwise.
std::optional<std::string> record(Engine& engine, std::string_view input,
                                  std::size_t chunkSize = 512) {
  engine.resetForFile();
  engine.beginPicture();
  bool still = true;
  for (std::size_t at = 0; still && at < input.size(); at += chunkSize)
    still = engine.recordChunk(input.substr(at, chunkSize));
  if (!still || !engine.endPicture()) {
    engine.abandonPicture();
    return std::nullopt;
  }
  std::string out;
  while (engine.nextPictureBytes(out)) {
  }
  return out;
}

struct StillCase {
  const char* what;
  std::string_view input;
  bool still;
  EngineOptions options = kPicture;
};

const StillCase kStillCases[] = {
    {"text and colours, top-down", "ESC[0;31mAB\r\nCD\r\n", true},
    {"drawing over its own row", "ABC\rXY\bZESC[2DQ", true},
    {"moving up and down again before it draws", "AB\r\nCDESC[AESC[BEF", true},
    {"saving and restoring on its row", "ABESC[sCDESC[uX", true},
    {"an animation that draws above", "AB\r\nCDESC[AEF", false},
    {"a restore to a row above", "ESC[sAB\r\nCDESC[uX", false},
    {"a reverse index, then text",
     "AB\r\nCDESC"
     "MX",
     false},
    {"an absolute position above", "AB\r\n\r\nCDESC[1;5HX", false},
    {"a clear screen first", "ESC[2JAB", true},
    {"a form feed first", "\fAB", true},
    {"a clear on a coloured background", "ESC[44mESC[2JAB", false},
    {"a clear and a redraw", "ABESC[2JCD", false},
    {"a clear after blanks", "   ESC[2JCD", true},
    {"a clear after coloured blanks", "ESC[44m ESC[0mESC[2JCD", false},
    {"a form feed after drawing", "AB\fCD", false},
    {"an erase of the line", "ABESC[K", false},
    {"an erase before it draws", "ESC[KAB", false},
    {"an erase of the display's end", "ABESC[J", false},
    {"a deletion", "ABESC[2P", false},
    {"an insertion of lines", "ABESC[L", false},
    {"a scroll region", "ESC[1;20rAB", false},
    {"an unrecognised sequence, dropped", "ESC[?7hAB", true},
    {"an unrecognised sequence kept with /P", "ESC[?7hAB", false, kPicturePreserve},
    {"an unrecognised ESC x kept with /P", "ESC(AB", false, kPicturePreserve},
    {"nothing drawn", "ESC[5BESC[31m", false},
    // A Ctrl-Z is a glyph to the screen model, also with NULs and text after it.
    {"a Ctrl-Z, NULs and more text", "AB\x1a\0\0 CD"sv, true},
};

TEST(Picture, StillPicturesAreTold) {
  for (const StillCase& c : kStillCases) {
    const std::string input = esc(c.input);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{512}}) {
      Engine engine(c.options);
      EXPECT_EQ(record(engine, input, chunk).has_value(), c.still)
          << c.what << ", chunks of " << chunk;
    }
  }
}

TEST(Picture, APictureBeyondTheLimitIsNotRecorded) {
  Engine engine(kPicture);
  engine.limitPicture(10 * 80 * 6);  // ten rows of cells
  std::string rows;
  for (int row = 1; row <= 10; ++row) rows += "A\r\n";
  EXPECT_TRUE(record(engine, rows).has_value());
  EXPECT_FALSE(record(engine, rows + "A").has_value());
  EXPECT_TRUE(record(engine, esc("AESC[30000BB")).has_value()) << "rows passed over take no cells";
}

TEST(Picture, BadInputStaysWithinTheScreen) {
  Engine engine(kPicture);
  // Far below: the rows end at the deepest one, and the rewrite's line feeds with them.
  const auto far = record(engine, esc("AESC[32767BB"));
  ASSERT_TRUE(far.has_value());
  EXPECT_EQ(*far, "A\r\n" + std::string(kMaxRow - 2, '\n') + " B");
  // Millions of line feeds: the deepest row again.
  const std::string lineFeeds = "A" + std::string(2'000'000, '\n') + "B";
  EXPECT_TRUE(record(engine, lineFeeds).has_value());
  // A file of nothing but moves is no picture.
  std::string moves;
  for (int i = 0; i < 20000; ++i) moves += esc("ESC[9999BESC[9999CESC[A");
  EXPECT_FALSE(record(engine, moves).has_value());
}

struct RewriteCase {
  const char* what;
  const char* input;
  const char* expected;
  int width = 80;
};

const RewriteCase kRewrites[] = {
    {"a file without colours gets none", "Hello\r\nworld\r\n", "Hello\r\nworld\r\n"},
    {"colours start from a reset", "ESC[1;33;44mHi", "ESC[0;1;33;44mHi"},
    {"a clear first stays first", "ESC[2JESC[5;3HHi", "ESC[2JESC[H\n\n\n\n  Hi"},
    {"what is drawn over is gone", "ESC[31mABC\rESC[32mX", "ESC[0;32mXESC[31mBCESC[32m"},
    {"trailing blanks are not written, the cursor goes on", "AB   \r\n\r\n", "AB\r\n\n"},
    {"a full row wraps without CR LF", "ABCDEFGHIJ", "ABCDEFGHIJ", 8},
    {"the input's final colours end the output", "AESC[44m", "ESC[0mAESC[44m"},
    {"a colour sequence that changes nothing stays", "ESC[0mHello", "ESC[0mHello"},
};

TEST(Picture, RewritesAStillPictureFromItsFinalScreen) {
  for (const RewriteCase& c : kRewrites) {
    Engine engine(kPicture);
    engine.applyWidth(c.width);
    const auto rewrite = record(engine, esc(c.input));
    ASSERT_TRUE(rewrite.has_value()) << c.what;
    EXPECT_EQ(visible(*rewrite), visible(esc(c.expected))) << c.what;
  }
}

// An input that proves to be no still picture is converted again from the ground state, as
// without /Z: the first pass leaves nothing behind, not even the position it saved.
TEST(Picture, AnInputThatIsNoStillPictureComesOutAsWithoutZ) {
  const char* const inputs[] = {
      "ABESC[uCDESC[5;5HESC[sEFESC[2JGH",  // restores before it saves, then clears
      "ESC[5;5HESC[sABESC[2JCDESC[3",      // ends in a sequence
      "ESC[uESC[sABESC[KESC[u",            // an erase
  };
  for (const char* input : inputs) {
    Engine picture(kPicture);
    EXPECT_FALSE(record(picture, esc(input)).has_value()) << input;
    EXPECT_EQ(visible(testing::convert(picture, esc(input))), visible(testing::convert(esc(input))))
        << input;
  }
}

}  // namespace
}  // namespace kestralo
