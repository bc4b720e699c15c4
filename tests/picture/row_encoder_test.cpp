#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <queue>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/byte_forms.h"
#include "picture/colour_changes.h"
#include "picture/display_target.h"
#include "picture/final_screen.h"
#include "picture/row_encoder.h"
#include "tests/engine/test_bytes.h"

namespace kestralo {
namespace {

using testing::esc;
using testing::visible;

// A row of a picture: its glyphs from column 1 on, each in the attribute at the same place
// of `attributes` (the last one repeats).
struct Row {
  std::string_view glyphs;
  std::vector<TextAttribute> attributes;
};

FinalScreen screenOf(int width, const std::vector<Row>& rows) {
  FinalScreen screen;
  screen.begin(width);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    for (std::size_t c = 0; c < row.glyphs.size(); ++c) {
      const auto glyph = static_cast<unsigned char>(row.glyphs[c]);
      const TextAttribute attribute = row.attributes[std::min(c, row.attributes.size() - 1)];
      EXPECT_TRUE(screen.draw(static_cast<int>(r) + 1, static_cast<int>(c) + 1, &glyph, 1,
                              attribute, kNoRgb, kNoRgb));
    }
  }
  return screen;
}

struct EncoderCase {
  const char* what;
  int width;
  std::vector<Row> rows;
  PictureFrame frame;
  const char* expected;
};

PictureFrame endingAt(int row, int col, TextAttribute colours = 7) {
  PictureFrame frame;
  frame.cursorRow = row;
  frame.cursorCol = col;
  frame.colours = ColourState(colours);
  return frame;
}

const EncoderCase kCases[] = {
    {"plain text without colours",
     10,
     {{"Hi there", {7}}},
     [] {
       PictureFrame frame = endingAt(2, 1);
       frame.writesColours = false;
       return frame;
     }(),
     "Hi there\r\n"},
    {"from unknown colours the first change is a reset",
     10,
     {{"Hi", {7}}},
     endingAt(1, 3),
     "ESC[0mHi"},
    {"an input that cleared the screen first",
     10,
     {{"Hi", {7}}},
     [] {
       PictureFrame frame = endingAt(1, 3);
       frame.clearsFirst = true;
       return frame;
     }(),
     "ESC[2JESC[HESC[0mHi"},
    {"a blank shows no foreground: the red stays",
     10,
     {{"A B", {0x14, 0x17, 0x14}}},
     endingAt(1, 4, 0x14),
     "ESC[0;31;44mA B"},
    {"a full block shows no background: the blue stays",
     10,
     {{"A\xDB"
       "B",
       {0x1E, 0x0E, 0x1E}}},
     endingAt(1, 4, 0x1E),
     "ESC[0;1;33;44mA\xDB"
     "B"},
    {"a full block is a blank on its colour, and the other way",
     10,
     {{" \xDB"
       "A",
       {0x10, 0x01, 0x14}}},
     endingAt(1, 4, 0x14),
     "ESC[0;31;44m  A"},
    {"a glyph in its background's colour is a blank",
     10,
     {{"AxA", {0x14, 0x44, 0x14}}},
     endingAt(1, 4, 0x14),
     "ESC[0;31;44mA\xDB"
     "A"},
    {"half blocks swap their colours",
     10,
     {{"\xDF\xDC\xDF", {0x24, 0x42, 0x24}}},
     endingAt(1, 4, 0x24),
     "ESC[0;31;42m\xDF\xDF\xDF"},
    {"but not with intensity",
     10,
     {{"\xDF\xDC", {0x2C, 0x4A}}},
     endingAt(1, 3, 0x4A),
     "ESC[0;1;31;42m\xDF"
     "ESC[32;41m\xDC"},
    {"blink on a blank is kept",
     10,
     {{"A A", {0x07, 0x87, 0x07}}},
     endingAt(1, 4),
     "ESC[0mAESC[5m ESC[0mA"},
    {"a short run of black blanks is spaces", 12, {{"A   B", {7}}}, endingAt(1, 6), "ESC[0mA   B"},
    {"a longer one a move", 12, {{"A     B", {7}}}, endingAt(1, 8), "ESC[0mAESC[5CB"},
    {"black blanks on a coloured run are passed over",
     12,
     {{"A  B", {0x17, 0x07, 0x07, 0x17}}},
     endingAt(1, 5, 0x17),
     "ESC[0;44mAESC[2CB"},
    {"trailing black blanks are not written",
     12,
     {{"AB    ", {7}}, {"C", {7}}},
     endingAt(2, 2),
     "ESC[0mAB\r\nC"},
    {"leading ones are passed with a move",
     12,
     {{"      AB", {7}}},
     endingAt(1, 9),
     "ESC[6CESC[0mAB"},
    {"a line feed has a black background",
     10,
     {{"A", {0x17}}, {"B", {0x17}}},
     endingAt(2, 2, 0x17),
     "ESC[0;44mAESC[0m\r\nESC[44mB"},
    {"empty rows are line feeds",
     10,
     {{"A", {7}}, {"", {7}}, {"", {7}}, {"B", {7}}},
     endingAt(4, 2),
     "ESC[0mA\r\n\n\nB"},
    {"a full row wraps into the next, without CR LF",
     4,
     {{"ABCD", {7}}, {"EF", {7}}},
     endingAt(2, 3),
     "ESC[0mABCDEF"},
    {"a wrap from a coloured last cell writes the next row whole",
     4,
     {{"ABCD", {0x07, 0x07, 0x07, 0x17}}, {"E", {7}}},
     endingAt(3, 1),
     "ESC[0mABCESC[44mDESC[0mE   "},
    {"or writes the last cell on black when it can",
     4,
     {{"ABC ", {0x07, 0x07, 0x07, 0x10}}, {"E", {7}}},
     endingAt(2, 2),
     "ESC[0mABCESC[34m\xDB"
     "ESC[0mE"},
    {"a wrap into a row that begins coloured writes it whole too",
     4,
     {{"ABCD", {7}}, {"E", {0x17}}},
     endingAt(2, 2, 0x17),
     "ESC[0mABCDESC[44mEESC[0m   ESC[44m"},
    {"a row wrapped into from a coloured cell is erased after its first cell where that is shorter",
     10,
     {{"AAAAAAAAAA", {0x17}}, {"", {7}}, {"B", {0x17}}},
     endingAt(3, 2, 0x17),
     "ESC[0;44mAAAAAAAAAAESC[0m ESC[K\r\nESC[44mB"},
    {"also one that begins coloured",
     10,
     {{"AAAAAAAAAA", {7}}, {"B", {0x17}}, {"C", {7}}},
     endingAt(3, 2),
     "ESC[0mAAAAAAAAAAESC[44mBESC[0mESC[K\r\nC"},
    {"and the row below the last coloured wrap that the ending passes",
     10,
     {{"AAAAAAAAAA", {0x17}}},
     endingAt(3, 1),
     "ESC[0;44mAAAAAAAAAAESC[0m ESC[K\r\n"},
    {"after the last column only a glyph moves on",
     4,
     {{"ABCD", {7}}},
     endingAt(3, 3),
     "ESC[0mABCD \r\nESC[2C"},
    {"a final cursor on the wrapped row is where the wrap leaves it",
     4,
     {{"ABCD", {7}}},
     endingAt(2, 1),
     "ESC[0mABCD"},
    {"the final cursor is reached down and right, never up",
     10,
     {{"AB", {7}}, {"C", {7}}},
     endingAt(4, 5, 0x17),
     "ESC[0mAB\r\nC\r\n\nESC[4CESC[44m"},
    {"a final cursor above is not gone back to",
     10,
     {{"AB", {7}}, {"C", {7}}},
     endingAt(1, 1),
     "ESC[0mAB\r\nC"},
    {"nor left on the last row", 10, {{"ABCD", {7}}}, endingAt(1, 2), "ESC[0mABCD"},
    {"right on the last row", 10, {{"ABCD", {7}}}, endingAt(1, 8), "ESC[0mABCDESC[3C"},
};

TEST(RowEncoder, WorkedExamples) {
  for (const EncoderCase& c : kCases) {
    const FinalScreen screen = screenOf(c.width, c.rows);
    EXPECT_EQ(visible(encodePicture(screen, c.frame)), visible(esc(c.expected))) << c.what;
    EXPECT_EQ(RowEncoder(screen, c.frame).size(), esc(c.expected).size()) << c.what;
  }
}

// Cells with RGB colours (0;0;255 and 255;0;0 here).
TEST(RowEncoder, RgbColoursShowOverThePaletteOnes) {
  struct Cell {
    unsigned char glyph;
    TextAttribute attribute;
    RgbColour foreground, background;
  };
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    Cell finalColours;
    const char* expected;
  };
  const RgbColour blue = 0x0000FF, red = 0xFF0000;
  const Case cases[] = {
      {"the palette colour under an RGB one does not show",
       {{'A', 0x07, blue, kNoRgb}, {'B', 0x0C, blue, kNoRgb}},
       {0, 0x07, blue, kNoRgb},
       "ESC[0mESC[1;0;0;255tAB"},
      {"a palette colour after an RGB one ends it",
       {{'A', 0x07, blue, kNoRgb}, {'B', 0x07, kNoRgb, kNoRgb}},
       {0, 0x07, kNoRgb, kNoRgb},
       "ESC[0mESC[1;0;0;255tAESC[0mB"},
      {"a blank on an RGB background is a full block in that colour",
       {{'A', 0x07, blue, red}, {' ', 0x07, kNoRgb, blue}, {219, 0x07, blue, kNoRgb}},
       {0, 0x07, blue, red},
       "ESC[0mESC[1;0;0;255tESC[0;255;0;0tA\xDB\xDB"},
      {"blink does not brighten an RGB background",
       {{' ', 0x87, kNoRgb, red}, {'A', 0x07, blue, red}},
       {0, 0x07, blue, red},
       "ESC[0mESC[0;255;0;0t ESC[1;0;0;255tA"},
  };
  for (const Case& c : cases) {
    FinalScreen screen;
    screen.begin(10);
    for (std::size_t col = 0; col < c.cells.size(); ++col) {
      const Cell& cell = c.cells[col];
      screen.draw(1, static_cast<int>(col) + 1, &cell.glyph, 1, cell.attribute, cell.foreground,
                  cell.background);
    }
    PictureFrame frame = endingAt(1, static_cast<int>(c.cells.size()) + 1);
    frame.colours =
        ColourState(c.finalColours.attribute, screen.rgbIndex(c.finalColours.foreground),
                    screen.rgbIndex(c.finalColours.background));
    EXPECT_EQ(visible(encodePicture(screen, frame)), visible(esc(c.expected))) << c.what;
  }
}

TEST(RowEncoder, HandsOutALargePictureInPieces) {
  FinalScreen screen;
  screen.begin(80);
  std::string glyphs(80, 'x');
  for (int row = 1; row <= 3000; ++row) {
    screen.draw(row, 1, reinterpret_cast<const unsigned char*>(glyphs.data()), glyphs.size(),
                row % 7 + 1, kNoRgb, kNoRgb);
  }
  const PictureFrame frame = endingAt(3001, 1, 7);
  RowEncoder encoder(screen, frame);
  std::string whole, piece;
  int pieces = 0;
  while (encoder.next(piece)) {
    ++pieces;
    EXPECT_LT(piece.size(), std::size_t{256} * 1024);
    whole += piece;
    piece.clear();
  }
  EXPECT_GT(pieces, 2);
  EXPECT_EQ(whole, encodePicture(screen, frame));
  EXPECT_EQ(RowEncoder(screen, frame).size(), whole.size());
}

// What a cell shows, per reading of blink (ignored, as a bright background, blinking: on and
// off), as the glyph's pixels over the rest: worked out from pixels, not from the encoder's
// rules, so that it can judge them.
struct Image {
  int pixels, foreground, background;  // a solid cell has pixels 0 and both colours the same
  friend bool operator==(const Image&, const Image&) = default;
};

Image imageOf(int glyph, int foreground, int background) {
  if (glyph == 0 || glyph == ' ' || glyph == 255) return {0, background, background};
  if (glyph == 219) return {0, foreground, foreground};
  if (foreground == background) return {0, background, background};
  if (glyph == 223) return {220, background, foreground};  // the lower half's complement
  if (glyph == 222) return {221, background, foreground};
  return {glyph, foreground, background};
}

using Looks = std::array<Image, 4>;

Looks looksOf(int glyph, TextAttribute attribute) {
  const int foreground = attribute & 15, background = (attribute >> 4) & 7;
  const bool blink = (attribute & 0x80) != 0;
  // A blinking full block is only ever itself.
  if (glyph == 219 && blink) return {Image{1000 + attribute, 0, 0}, {}, {}, {}};
  return {imageOf(glyph, foreground, background),
          imageOf(glyph, foreground, background + (blink ? 8 : 0)),
          imageOf(glyph, foreground, background),
          imageOf(blink ? ' ' : glyph, foreground, background)};
}

// A terminal reading an output made of glyphs, SGR 0, 1, 5, 30-37, 40-47, "ESC[nC", "ESC[K", CR
// and LF.
// DOS rules: the cursor goes on as soon as the last column is written; with `scrolls`, a row
// below then comes in filled with the background in force. VT rules: the cursor waits on the
// last column, and a row that a line feed or a wrap first enters comes in filled with the
// background in force.
class Terminal {
 public:
  enum class Rules { dos, dosScrolling, vt };

  Terminal(int width, Rules rules) : width_(width), rules_(rules) {
    cells_.emplace_back(static_cast<std::size_t>(width));  // the cursor starts on row 1
  }

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 27) {
        std::size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] == ';' || std::isdigit(bytes[end]))) ++end;
        sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
        lastGlyph_ = -1;
        i = end;
      } else if (c == '\r') {
        col_ = 1;
        pending_ = false;
        lastGlyph_ = -1;
      } else if (c == '\n') {
        pending_ = false;
        enter(row_ + 1);
        lastGlyph_ = -1;
      } else {
        glyph(c);
        lastGlyph_ = c;
      }
    }
  }

  Looks looks(int row, int col) const {
    if (row > static_cast<int>(cells_.size())) return looksOf(' ', 7);
    const Cell& cell = cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
    return looksOf(cell.glyph, cell.attribute);
  }
  int row() const { return rules_ == Rules::vt && pending_ ? row_ + 1 : row_; }
  int col() const { return rules_ == Rules::vt && pending_ ? 1 : col_; }
  TextAttribute attribute() const { return attribute_; }

 private:
  struct Cell {
    int glyph = ' ';
    TextAttribute attribute = 7;
  };

  void sequence(std::string_view parameters, char final) {
    std::vector<int> values{0};
    for (char c : parameters) {
      if (c == ';')
        values.push_back(0);
      else
        values.back() = values.back() * 10 + (c - '0');
    }
    if (final == 'b') {
      // REP: the glyph just written, again.
      ASSERT_TRUE(lastGlyph_ >= 0) << "a REP not after a glyph";
      const int glyph = lastGlyph_;
      for (int i = 0; i < std::max(values[0], 1); ++i)
        this->glyph(static_cast<unsigned char>(glyph));
      return;
    }
    if (final == 'C') {
      ASSERT_FALSE(pending_) << "a move after the last column";
      col_ = std::min(col_ + std::max(values[0], 1), width_);
      return;
    }
    if (final == 'K') {
      ASSERT_FALSE(pending_) << "an erase after the last column";
      ASSERT_TRUE(parameters.empty());
      enter(row_);
      for (int col = col_; col <= width_; ++col)
        cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(col - 1)] = {
            ' ', attribute_};
      return;
    }
    ASSERT_EQ(final, 'm');
    ASSERT_FALSE(parameters.empty());
    for (int value : values) {
      static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
      if (value == 0)
        attribute_ = 7;
      else if (value == 1)
        attribute_ |= 8;
      else if (value == 5)
        attribute_ |= 0x80;
      else if (value >= 30 && value <= 37)
        attribute_ = (attribute_ & ~7) | kPc[value - 30];
      else if (value >= 40 && value <= 47)
        attribute_ = (attribute_ & ~0x70) | kPc[value - 40] << 4;
      else
        ADD_FAILURE() << "SGR " << value;
    }
  }

  // The cursor goes to a row; one that no cursor was on before may come in by scrolling.
  void enter(int row) {
    row_ = row;
    while (static_cast<int>(cells_.size()) < row) {
      cells_.emplace_back(static_cast<std::size_t>(width_));
      if (rules_ != Rules::dos)
        for (Cell& cell : cells_.back()) cell.attribute = attribute_ & 0x70;
    }
  }

  void glyph(unsigned char c) {
    if (pending_) {
      pending_ = false;
      col_ = 1;
      enter(row_ + 1);
    }
    enter(row_);
    cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(col_ - 1)] = {c,
                                                                                      attribute_};
    if (col_ < width_) {
      ++col_;
    } else if (rules_ == Rules::vt) {
      pending_ = true;
    } else {
      col_ = 1;
      enter(row_ + 1);
    }
  }

  int width_;
  Rules rules_;
  int row_ = 1, col_ = 1;
  bool pending_ = false;
  int lastGlyph_ = -1;
  TextAttribute attribute_ = 7;
  std::vector<std::vector<Cell>> cells_;
};

// The fewest bytes that show the picture for a target, by an exhaustive search over every
// palette state at every cell, with the ways between rows that the output may take: a line end
// (CR LF with a black background), or where the target wraps, after the last column a wrap
// into a row whose first cell is black after a black last cell, into a row written whole, or
// into a row erased after its first cell on a black background ("ESC[K"). A target that does
// not wrap ends with "ESC[0m" and a line end.
int shortestOutput(int width, int rows, const std::vector<std::vector<PictureCell>>& cells,
                   TextAttribute finalColours, const DisplayTarget& target = kDosTarget,
                   bool iceColours = false) {
  const std::vector<RgbColour> none{kNoRgb};
  const ColourChanges changes(none, target.colours, iceColours);
  const auto& glyphBytes = glyphTable(target.glyphs);
  // The line end's black: with blink as a bright background, without blink too.
  const int lineEndColours = target.colours != ColourForms::pc && iceColours ? 0xF0 : 0x70;
  enum Mode { rowPart, rowWhole, wrapBlack, wrapColoured, kModes };
  constexpr int kStates = 257;  // the palette states and, last, the unknown state
  auto node = [&](int row, int position, int mode, int state) {
    return ((row * (width + 1) + position) * kModes + mode) * kStates + state;
  };
  auto stateOf = [](int state) { return state == 256 ? ColourState() : ColourState(state); };
  std::vector<int> distance(static_cast<std::size_t>(node(rows + 1, 0, 0, 0)), 1 << 29);
  using Item = std::pair<int, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  auto reach = [&](int to, int bytes) {
    if (bytes < distance[static_cast<std::size_t>(to)]) {
      distance[static_cast<std::size_t>(to)] = bytes;
      queue.push({bytes, to});
    }
  };
  auto empty = [&](int row, int col) {
    const PictureCell& cell =
        cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col)];
    return looksOf(cell.glyph, cell.attribute) == looksOf(' ', 7);
  };
  const int glyphs[] = {' ', 219, 220, 223, 221, 222};
  int best = 1 << 29;
  reach(node(1, 0, rowPart, 256), 0);
  while (!queue.empty()) {
    const int bytes = queue.top().first, at = queue.top().second;
    queue.pop();
    if (bytes != distance[static_cast<std::size_t>(at)]) continue;
    const int state = at % kStates, mode = at / kStates % kModes;
    const int position = at / kStates / kModes % (width + 1),
              row = at / kStates / kModes / (width + 1);
    const ColourState from = stateOf(state);
    auto cellLooks = [&](int r, int col) {
      const PictureCell& cell =
          cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(col)];
      return looksOf(cell.glyph, cell.attribute);
    };
    auto modeAfter = [&](int col, int to, int mode) {
      if (col + 1 < width || !target.wraps) return mode;
      return (to & 0x70) == 0 ? static_cast<int>(wrapBlack) : static_cast<int>(wrapColoured);
    };
    auto write = [&](int r, int col, bool blackOnly, int mode) {
      const Looks wanted = cellLooks(r, col);
      const int own = cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(col)].glyph;
      for (int to = 0; to < 256; ++to) {
        if (blackOnly && (to & 0x70) != 0) continue;
        const int change = changes.cost(from, ColourState(to));
        for (int i = -1; i < static_cast<int>(std::size(glyphs)); ++i) {
          const int glyph = i < 0 ? own : glyphs[i];
          if (looksOf(glyph, to) != wanted) continue;
          const int written = bytes + change + glyphBytes[static_cast<std::size_t>(glyph)].length;
          reach(node(r, col + 1, modeAfter(col, to, mode), to), written);
        }
      }
    };
    if (mode == wrapBlack || mode == wrapColoured) {
      if (row == rows) {
        best = std::min(best, bytes + changes.cost(from, ColourState(finalColours)));
        continue;
      }
      if (mode == wrapBlack) write(row + 1, 0, true, rowPart);
      reach(node(row + 1, 0, rowWhole, state), bytes);
      const PictureCell& first = cells[static_cast<std::size_t>(row)][0];
      const Looks wanted = looksOf(first.glyph, first.attribute);
      for (int to = 0; to < 256; ++to) {
        bool shows = looksOf(first.glyph, to) == wanted;
        for (int glyph : glyphs) shows = shows || looksOf(glyph, to) == wanted;
        if (!shows) continue;
        const int written = bytes + changes.cost(from, ColourState(to)) + 1;
        for (int black = 0; black < 16; ++black) {
          reach(node(row + 1, 1, rowPart, black),
                written + changes.cost(ColourState(to), ColourState(black)) + 3);
        }
      }
      continue;
    }
    bool restEmpty = true;
    for (int col = position; col < width; ++col) restEmpty = restEmpty && empty(row, col);
    if (mode == rowPart && restEmpty && !target.wraps && row == rows) {
      best = std::min(best, bytes + 4 + (position == 0 ? 1 : 2));
      continue;
    }
    if (mode == rowPart && restEmpty) {
      for (int black = 0; black < 256; ++black) {
        if ((black & lineEndColours) != 0) continue;
        const int lineEnd =
            bytes + changes.cost(from, ColourState(black)) + (position == 0 ? 1 : 2);
        if (row == rows) {
          best =
              std::min(best, lineEnd + changes.cost(ColourState(black), ColourState(finalColours)));
        } else {
          reach(node(row + 1, 0, rowPart, black), lineEnd);
        }
      }
      continue;
    }
    write(row, position, false, mode);
    if (mode == rowPart) {
      for (int col = position; col < width && empty(row, col); ++col)
        reach(node(row, col + 1, rowPart, state), bytes + forms::countedLength(col - position + 1));
    }
  }
  return best;
}

// A rewrite for DOS with REP written greedily over it: each run of one glyph byte with nothing
// between its glyphs, within a row of `width` columns (the cursor followed under DOS rules), as
// its first glyph and "ESC[nb" wherever that is shorter than the rest.
std::string withGreedyRepeats(std::string_view dos, int width) {
  std::string out;
  int col = 1;
  for (std::size_t i = 0; i < dos.size();) {
    const char c = dos[i];
    if (c == '\x1b') {
      std::size_t end = i + 2;
      while (dos[end] < 0x40 || dos[end] > 0x7E) ++end;
      const std::string_view sequence = dos.substr(i, end + 1 - i);
      if (dos[end] == 'C') {
        const std::string_view count = sequence.substr(2, sequence.size() - 3);
        col += count.empty() ? 1 : std::stoi(std::string(count));
      }
      if (dos[end] == 'H') col = 1;
      out += sequence;
      i = end + 1;
      continue;
    }
    if (c == '\r' || c == '\n') {
      if (c == '\r') col = 1;
      out += c;
      ++i;
      continue;
    }
    int run = 1;
    while (i + static_cast<std::size_t>(run) < dos.size() &&
           dos[i + static_cast<std::size_t>(run)] == c && col + run <= width)
      ++run;
    const int repeats = run - 1;
    const std::string repeat = "\x1b[" + (repeats == 1 ? "" : std::to_string(repeats)) + "b";
    out += c;
    if (static_cast<int>(repeat.size()) < repeats)
      out += repeat;
    else
      out.append(static_cast<std::size_t>(repeats), c);
    col += run;
    if (col > width) col = 1;  // the wrap
    i += static_cast<std::size_t>(run);
  }
  return out;
}

// Random small pictures, for each display target: the output reads back as the picture under
// every reading and ends at the final cursor in the final colours (the targets that write the
// PC's colours); and when that cursor is at the start of the row below, as the UTF-8 targets
// always end, no search finds fewer bytes. A target with REP writes the rewrite for DOS with
// REP over its runs, exactly as REP written greedily over it.
TEST(RowEncoder, RandomPicturesShowRightAndNoShorterOutputExists) {
  std::mt19937 random(14);
  const unsigned char glyphs[] = {' ', 219, 220, 223, 221, 'A', 0, 176};
  // REP pays from five glyphs on: syncterm gets wider rows, in which cells often repeat. Wider
  // rows of repeated cells also take the search's shortcuts: runs of one cell made at once, and
  // the ways of searching a row that meet and go on as one.
  struct Run {
    const DisplayTarget* target;
    int trials, width, rows, repeatPercent;
  };
  for (const Run run : {Run{&kDosTarget, 150, 5, 3, 0}, Run{&kDosTarget, 60, 12, 4, 60},
                        Run{&kSyncTermTarget, 60, 9, 2, 70}, Run{&kUtf8Target, 60, 5, 3, 0},
                        Run{&kUtf8Target, 30, 12, 3, 60}, Run{&kUtf8SixteenTarget, 60, 5, 3, 0}})
    for (int trial = 0; trial < run.trials; ++trial) {
      const DisplayTarget& target = *run.target;
      const int width = run.width, rows = run.rows;
      SCOPED_TRACE(std::string(target.name) + " picture " + std::to_string(trial));
      const bool iceColours = random() % 2 == 0;
      const int colours[3] = {0, static_cast<int>(random() % 8), static_cast<int>(random() % 8)};
      std::vector<std::vector<PictureCell>> cells(rows, std::vector<PictureCell>(width));
      FinalScreen screen;
      screen.begin(width);
      for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= width; ++col) {
          PictureCell& cell = cells[row - 1][col - 1];
          cell.glyph = glyphs[random() % 8];
          cell.attribute = colours[random() % 3] | (random() % 5 == 0 ? 8 : 0) |
                           (random() % 2 == 0 ? colours[random() % 3] << 4 : 0) |
                           (random() % 12 == 0 ? 0x80 : 0);
          if (random() % 3 == 0) cell = PictureCell{};
          if (col > 1 && static_cast<int>(random() % 100) < run.repeatPercent)
            cell = cells[row - 1][col - 2];
          screen.draw(row, col, &cell.glyph, 1, cell.attribute, kNoRgb, kNoRgb);
        }
      }
      const TextAttribute finalColours = cells[random() % rows][random() % width].attribute;
      const int finalRow = rows + 1 + static_cast<int>(random() % 2);
      const int finalCol = random() % 2 == 0 ? 1 : 1 + static_cast<int>(random() % width);
      PictureFrame frame = endingAt(finalRow, finalCol, finalColours);
      frame.iceColours = iceColours;
      const std::string output = encodePicture(screen, frame, target);
      EXPECT_EQ(RowEncoder(screen, frame, target).size(), output.size());
      EXPECT_EQ(visible(encodePicture(screen, frame, target, SearchShortcuts::none())),
                visible(output));
      if (target.repeats) {
        EXPECT_EQ(visible(output),
                  visible(withGreedyRepeats(encodePicture(screen, frame, kDosTarget), width)));
      }
      if (target.colours != ColourForms::pc) {
        EXPECT_EQ(static_cast<int>(output.size()),
                  shortestOutput(width, rows, cells, finalColours, target, iceColours))
            << visible(output);
        continue;
      }
      for (auto rules :
           {Terminal::Rules::dos, Terminal::Rules::dosScrolling, Terminal::Rules::vt}) {
        Terminal terminal(width, rules);
        terminal.feed(output);
        // Below the picture, a scrolling DOS screen shows the row that its last wrap brought in,
        // where the output ends at its start.
        const bool endsBelowWrap = finalRow == rows + 1 && finalCol == 1;
        const int lastRow =
            rules == Terminal::Rules::dosScrolling && endsBelowWrap ? rows : rows + 2;
        for (int row = 1; row <= lastRow; ++row) {
          for (int col = 1; col <= width; ++col) {
            const PictureCell cell = row <= rows ? cells[row - 1][col - 1] : PictureCell{};
            ASSERT_EQ(terminal.looks(row, col), looksOf(cell.glyph, cell.attribute))
                << "row " << row << " col " << col << " of " << visible(output) << " by rules "
                << static_cast<int>(rules);
          }
        }
        EXPECT_EQ(terminal.row(), finalRow) << visible(output);
        EXPECT_EQ(terminal.col(), finalCol) << visible(output);
        EXPECT_EQ(terminal.attribute(), finalColours);
      }
      if (finalRow == rows + 1 && finalCol == 1 && !target.repeats) {
        EXPECT_EQ(static_cast<int>(output.size()),
                  shortestOutput(width, rows, cells, finalColours, target))
            << visible(output);
      }
    }
}

// Random drawings as art draws them, by kind: runs of one cell (short or long; in long ones
// the costs of states written in glyphs of different lengths drift apart), rows that end in
// black blanks (where a wrap that costs more than a line end may gain it back over the rows
// below, or not), rows that are the row above again or never drawn, RGB colours, iCE.
struct PictureKind {
  const char* name;
  int width, rows;
  unsigned newCellOdds;   // 1 in this many cells starts a new run of one cell
  unsigned rgbPercent;    // of the colours of a new cell
  unsigned blankEndOdds;  // 1 in this many rows ends in black blanks (0: none)
  unsigned sameRowOdds;   // 1 in this many rows begins rows that are the row above again or
                          // not drawn (0: none)
  bool fewColours;        // palette cells in a few attributes, as in the rows of blanks
  bool iceColours;
};

const PictureKind kPictureKinds[] = {
    {"palette, 80 columns, short runs", 80, 8, 3, 0, 4, 0, false, false},
    {"palette, 80 columns, long runs", 80, 10, 24, 0, 4, 6, false, false},
    {"palette, 160 columns, long runs", 160, 6, 40, 0, 3, 0, false, false},
    {"RGB, 80 columns, long runs", 80, 8, 16, 70, 4, 0, false, false},
    {"RGB, 160 columns, short runs", 160, 5, 4, 30, 0, 0, false, false},
    {"iCE, 80 columns", 80, 10, 6, 10, 3, 5, false, true},
    {"rows ending in black blanks", 80, 24, 10, 0, 1, 0, true, false},
    {"rows like the row above", 80, 20, 12, 20, 3, 2, false, false},
};

FinalScreen randomPicture(const PictureKind& kind, std::mt19937& random) {
  const unsigned char glyphs[] = {' ', 219, 220, 223, 'A', 176, 0, 178};
  const RgbColour rgb[] = {0x102030, 0xFF8000, 0x336699, 0xAAAAAA};
  const TextAttribute fewColours[] = {0x10, 0x10, 0x40, 0x17, 0x07, 0x1F};
  auto odds = [&](unsigned n) { return n != 0 && random() % n == 0; };
  auto colour = [&] { return random() % 100 < kind.rgbPercent ? rgb[random() % 4] : kNoRgb; };
  FinalScreen screen;
  screen.begin(kind.width);
  std::vector<PictureCell> above;
  for (int row = 1; row <= kind.rows; ++row) {
    if (row > 1 && odds(kind.sameRowOdds)) {
      // A few rows that are the row above again, or that nothing is drawn on.
      const bool drawn = random() % 2 == 0;
      const int last = std::min(kind.rows, row + 1 + static_cast<int>(random() % 4));
      for (; drawn && row <= last; ++row) {
        for (int col = 1; col <= kind.width; ++col) {
          const PictureCell& cell = above[static_cast<std::size_t>(col - 1)];
          screen.draw(row, col, &cell.glyph, 1, cell.attribute,
                      screen.rgbColours()[cell.foregroundRgb],
                      screen.rgbColours()[cell.backgroundRgb]);
        }
      }
      row = last;
      continue;
    }
    const int blanks = !odds(kind.blankEndOdds) ? 0
                       : random() % 3 == 0      ? 1 + static_cast<int>(random() % 3)
                                                : static_cast<int>(random() % kind.width);
    unsigned char glyph = ' ';
    TextAttribute attribute = 7;
    RgbColour foreground = kNoRgb, background = kNoRgb;
    for (int col = 1; col <= kind.width - blanks; ++col) {
      if (col == 1 || odds(kind.newCellOdds)) {  // a new cell, else the one before again
        glyph = glyphs[random() % 8];
        attribute =
            static_cast<TextAttribute>(random() % 8 | (random() % 4 == 0 ? 8 : 0) |
                                       (random() % 2 == 0 ? (random() % 8) << 4 : 0) |
                                       (random() % (kind.iceColours ? 3 : 16) == 0 ? 0x80 : 0));
        if (kind.fewColours) attribute = fewColours[random() % 6];
        foreground = colour();
        background = random() % 2 == 0 ? colour() : kNoRgb;
      }
      screen.draw(row, col, &glyph, 1, attribute, foreground, background);
    }
    above.assign(screen.row(row), screen.row(row) + kind.width);
  }
  return screen;
}

// Each shortcut alone, and all of them, give exactly the bytes of the plain search, on every
// kind of picture and for every target; and each is taken.
TEST(RowEncoder, ShortcutsGiveThePlainSearchsBytes) {
  std::mt19937 random(27);
  std::array<std::uint64_t, std::size(kShortcuts)> taken{};
  for (const PictureKind& kind : kPictureKinds) {
    for (int picture = 0; picture < 6; ++picture) {
      SCOPED_TRACE(std::string(kind.name) + ", picture " + std::to_string(picture));
      const FinalScreen screen = randomPicture(kind, random);
      // The way to a final cursor on the last row or below it ends the search.
      PictureFrame frame =
          endingAt(kind.rows + static_cast<int>(random() % 3),
                   1 + static_cast<int>(random() % static_cast<unsigned>(kind.width)), 7);
      frame.iceColours = kind.iceColours;
      for (const DisplayTarget* target : kDisplayTargets) {
        SCOPED_TRACE(target->name);
        const std::string plain =
            visible(encodePicture(screen, frame, *target, SearchShortcuts::none()));
        EXPECT_EQ(visible(encodePicture(screen, frame, *target)), plain) << "all shortcuts";
        for (std::size_t s = 0; s < std::size(kShortcuts); ++s) {
          RowEncoder encoder(screen, frame, *target, SearchShortcuts::only(kShortcuts[s].shortcut));
          std::string output;
          while (encoder.next(output)) {
          }
          EXPECT_EQ(visible(output), plain) << kShortcuts[s].name;
          EXPECT_EQ(encoder.size(), output.size()) << kShortcuts[s].name;
          taken[s] += encoder.taken(kShortcuts[s].shortcut);
        }
      }
    }
  }
  for (std::size_t s = 0; s < std::size(kShortcuts); ++s)
    EXPECT_GT(taken[s], 0u) << kShortcuts[s].name << " was never taken";
}

// A row that begins with black blanks, after a row that may end with a line end or not: the
// search from the line end passes the blanks, the others write the first cell. Where their
// states meet inside the run, the search must not go on as the line end's, some of whose
// paths pass the run from before it (this one wrote a byte more once).
TEST(RowEncoder, ShortcutsGiveThePlainSearchsBytesAfterBlanksAtARowsStart) {
  const std::vector<std::vector<std::pair<unsigned char, TextAttribute>>> rows = {
      {{219, 0x40}, {'A', 7}, {'B', 7}, {'A', 0x8F}, {'A', 7}, {219, 7}, {' ', 0x8F}},
      {{'B', 7}, {' ', 0x8F}, {'B', 0x8F}, {' ', 0x8F}, {' ', 0x17}, {'B', 0x8F}, {' ', 7}},
      {{' ', 7}, {' ', 7}, {' ', 0x8F}, {' ', 0x8F}, {'A', 0x87}, {'A', 0x8F}, {' ', 0x87}},
  };
  FinalScreen screen;
  screen.begin(7);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t col = 0; col < rows[row].size(); ++col) {
      const auto [glyph, attribute] = rows[row][col];
      screen.draw(static_cast<int>(row) + 1, static_cast<int>(col) + 1, &glyph, 1, attribute,
                  kNoRgb, kNoRgb);
    }
  }
  const PictureFrame frame = endingAt(4, 1, 7);
  for (const DisplayTarget* target : kDisplayTargets) {
    SCOPED_TRACE(target->name);
    EXPECT_EQ(visible(encodePicture(screen, frame, *target)),
              visible(encodePicture(screen, frame, *target, SearchShortcuts::none())));
  }
}

}  // namespace
}  // namespace kestralo
