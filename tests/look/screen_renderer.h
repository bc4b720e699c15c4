// A test-only screen: it plays an ANSI byte stream onto a grid of cells, so that two streams
// can be compared by what they leave on the screen. It is written apart from the engine on
// purpose and shares no code with it: it is the judge, not the defendant.
//
// The screen is a page of `width` columns and up to 32767 rows that never scrolls. The rules:
//   text      every byte except BEL BS HT LF FF CR ESC takes one cell; after a character in
//             the last column the cursor goes to column 1 of the next row, but stays on its
//             row when that row is the scroll region's bottom or row 32767
//   LF        one row down, same column (at most row 32767); with lineFeedsReturn (a file
//             saved with LF line ends) to column 1 as well
//   CR        column 1
//   HT        to the next tab stop (columns 9, 17, 25, ...), at most the last column
//   BS        one column left, not past column 1
//   FF        cursor to column 1 of the scroll region's top row, colours cyan on black
//   BEL       nothing
//   ESC D     as LF; ESC E: as CR LF; ESC M: one row up unless on row 1 or the region's top
//   ESC [ ... a sequence of the parameter bytes ";", "?" and digits, ended by any other byte;
//             the finals m A B C D H f s u K J L M @ P r t act, every other final is ignored.
//             Only the first parameter (the leading digits of the parameter text) and the
//             second (the leading digits after the first ";") are read, except by "m" and "t".
//   any other ESC x: ignored.
//   REP       only when the screen is made to know it: "ESC[nb" straight after a glyph draws
//             that glyph n more times (once for n 0 or 1), as text; elsewhere it is ignored.
// Colours follow the PC attribute byte: foreground 0-7 plus 8 for intensity and 16 for
// blink, background 0-7. Over its palette colour a plane may show an RGB colour: "ESC[0;R;G;Bt"
// sets the background's and "ESC[1;R;G;Bt" the foreground's (exactly four decimal values, the
// first 0 or 1, the others 0-255; any other "t" is ignored). The colour values 0 (both
// planes), 1 and 30-37 (foreground), 5 and 40-47 (background) and FF end them; reverse and
// concealed act on the palette colours only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestralo::look {

inline constexpr int kPageRows = 32767;

// An RGB colour 0xRRGGBB, or kNoRgb for a plane that shows its palette colour.
inline constexpr std::uint32_t kNoRgb = 0xFFFFFFFF;

struct Cell {
  enum class State : std::uint8_t { untouched, drawn, erased };
  State state = State::untouched;
  unsigned char ch = ' ';
  std::uint8_t foreground = 7;  // PC colour, +8 intensity, +16 blink
  std::uint8_t background = 0;  // PC colour
  std::uint32_t foregroundRgb = kNoRgb;
  std::uint32_t backgroundRgb = kNoRgb;

  friend bool operator==(const Cell&, const Cell&) = default;
};

// How a cell appears to the eye: untouched cells are blank on black, and a cell whose glyph
// cannot be seen (a blank glyph, or a palette foreground without intensity in the palette
// background's colour) shows only its background.
struct Look {
  unsigned char ch = ' ';       // ' ' for every blank cell
  std::uint8_t foreground = 0;  // 0 for every blank cell
  std::uint8_t background = 0;
  std::uint32_t foregroundRgb = kNoRgb;  // kNoRgb for every blank cell
  std::uint32_t backgroundRgb = kNoRgb;

  friend bool operator==(const Look&, const Look&) = default;
};
Look lookOf(const Cell& cell);

// The rules a stream is read by. The rules above are the DOS rules, as the art was drawn for.
// The VT rules read it as a modern terminal as wide as the drawing shows it, and differ only
// here:
//   text      after a character in the last column the cursor waits there (a pending wrap);
//             the next character first goes to column 1 of the next row (or stays on the
//             row, as above) and is drawn there
//   pending   the control bytes but BEL, ESC D, ESC E, ESC M, and the "ESC[" sequences but
//             "m" and "t", end a pending wrap and act from the last column: CR goes to
//             column 1 of the same row, LF one row down in the last column, ESC[nC stays in
//             the last column, BS goes to the column before it
//   new rows  a row that the cursor first enters by a line feed or a wrap may have come in
//             by scrolling, which fills it with the current background (background colour
//             erase); its cells then read as erased, in foreground 7 without blink
enum class Rules { dos, vt };

class ScreenRenderer {
 public:
  explicit ScreenRenderer(int width = 80, Rules rules = Rules::dos, bool repeats = false);

  // Whether LF also goes to column 1, as the viewers read a file of LF line ends (LF but no
  // CR anywhere).
  void lineFeedsReturn(bool returns) { lineFeedsReturn_ = returns; }
  // Plays bytes; may be called repeatedly, sequences may be split between calls.
  void feed(std::string_view bytes);

  int width() const { return width_; }
  Rules rules() const { return rules_; }
  int row() const { return row_; }
  int col() const { return col_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  std::uint32_t foregroundRgb() const { return foregroundRgb_; }
  std::uint32_t backgroundRgb() const { return backgroundRgb_; }
  // Rows 1..rowCount() hold every cell that has been drawn or erased.
  int rowCount() const { return static_cast<int>(rows_.size()); }
  Cell cell(int row, int col) const;

 private:
  enum class Escape { none, afterEsc, inBracket };

  void text(unsigned char c);
  void wrap();
  void enteredBelow();
  void control(unsigned char c);
  void afterEsc(unsigned char c);
  void final(unsigned char c);
  void colours();
  void trueColour();
  void lineFeed();
  Cell paint(Cell::State state, unsigned char c) const;
  void erase(int row, int fromCol, int toCol);
  std::vector<Cell>& rowCells(int row);
  int firstParameter() const;
  // Returns false when the parameters hold no ";".
  bool secondParameter(int& value) const;

  int width_;
  Rules rules_;
  bool repeats_;
  int lastGlyph_ = -1;          // the byte just drawn as a glyph, or -1
  int glyphBeforeEscape_ = -1;  // the glyph drawn right before the ESC being read, or -1
  bool wrapPending_ = false;    // VT: the cursor waits on the last column
  bool lineFeedsReturn_ = false;
  int deepestRow_ = 1;  // the lowest row the cursor has been on
  int row_ = 1;
  int col_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  std::uint32_t foregroundRgb_ = kNoRgb;
  std::uint32_t backgroundRgb_ = kNoRgb;
  int scrollTop_ = 1;
  int scrollBottom_ = kPageRows;
  int savedRow_ = 1;
  int savedCol_ = 1;
  Escape escape_ = Escape::none;
  std::string params_;
  std::vector<std::vector<Cell>> rows_;  // rows_[r - 1], each `width_` cells once touched
};

// Plays a whole stream on a fresh screen.
ScreenRenderer render(std::string_view bytes, int width = 80, Rules rules = Rules::dos,
                      bool repeats = false);

// Where two screens differ, for failure messages; empty when they are equal. `visual`
// compares looks (lookOf) instead of exact cells.
std::string firstDifference(const ScreenRenderer& a, const ScreenRenderer& b, bool visual);

// The screen as text, one line per row, for failure messages.
std::string dump(const ScreenRenderer& screen, int fromRow, int toRow);

}  // namespace kestralo::look
