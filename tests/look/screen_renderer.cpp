#include "screen_renderer.h"

#include <algorithm>
#include <cstddef>
#include <sstream>

namespace kestralo::look {
namespace {

// ANSI colour number to PC colour number (the mapping is its own inverse).
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kValueCap = 1'000'000;  // parameters are read saturating, far above any use

bool isParameterByte(unsigned char c) {
  return c == ';' || c == '?' || (c >= '0' && c <= '9');
}

// The leading decimal digits of `text`, 0 when there are none.
int leadingNumber(std::string_view text) {
  int value = 0;
  for (unsigned char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min(kValueCap, value * 10 + (c - '0'));
  }
  return value;
}

bool glyphless(unsigned char c) {
  return c == 0 || c == ' ' || c == 255;
}

}  // namespace

Look lookOf(const Cell& cell) {
  if (cell.state == Cell::State::untouched) return {};
  const bool hidden = (cell.foreground & 7) == cell.background && (cell.foreground & 8) == 0 &&
                      cell.foregroundRgb == kNoRgb && cell.backgroundRgb == kNoRgb;
  if (glyphless(cell.ch) || hidden) return {' ', 0, cell.background, kNoRgb, cell.backgroundRgb};
  return {cell.ch, cell.foreground, cell.background, cell.foregroundRgb, cell.backgroundRgb};
}

ScreenRenderer::ScreenRenderer(int width, Rules rules, bool repeats)
    : width_(width), rules_(rules), repeats_(repeats) {}

ScreenRenderer render(std::string_view bytes, int width, Rules rules, bool repeats) {
  ScreenRenderer screen(width, rules, repeats);
  screen.feed(bytes);
  return screen;
}

Cell ScreenRenderer::cell(int row, int col) const {
  if (row < 1 || row > rowCount() || col < 1 || col > width_) return {};
  const auto& cells = rows_[row - 1];
  return cells.empty() ? Cell{} : cells[col - 1];
}

std::vector<Cell>& ScreenRenderer::rowCells(int row) {
  if (static_cast<int>(rows_.size()) < row) rows_.resize(row);
  auto& cells = rows_[row - 1];
  if (cells.empty()) cells.resize(width_);
  return cells;
}

void ScreenRenderer::feed(std::string_view bytes) {
  for (unsigned char c : bytes) {
    switch (escape_) {
      case Escape::none:
        if (c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 27) {
          glyphBeforeEscape_ = c == 27 ? lastGlyph_ : -1;
          lastGlyph_ = -1;
          control(c);
        } else {
          if (wrapPending_) wrap();  // a character after the wait on the last column
          text(c);
          lastGlyph_ = c;
        }
        break;
      case Escape::afterEsc: afterEsc(c); break;
      case Escape::inBracket:
        if (isParameterByte(c)) {
          params_.push_back(static_cast<char>(c));
        } else {
          escape_ = Escape::none;
          final(c);
        }
        break;
    }
    deepestRow_ = std::max(deepestRow_, row_);
  }
}

Cell ScreenRenderer::paint(Cell::State state, unsigned char c) const {
  return {state,
          c,
          static_cast<std::uint8_t>(foreground_),
          static_cast<std::uint8_t>(background_),
          foregroundRgb_,
          backgroundRgb_};
}

void ScreenRenderer::text(unsigned char c) {
  rowCells(row_)[col_ - 1] = paint(Cell::State::drawn, c);
  if (col_ < width_) {
    ++col_;
    return;
  }
  if (rules_ == Rules::vt) {
    wrapPending_ = true;
    return;
  }
  wrap();
}

// To column 1 of the next row, or of the same row on the region's bottom and the last row.
void ScreenRenderer::wrap() {
  wrapPending_ = false;
  col_ = 1;
  if (row_ == scrollBottom_ || row_ == kPageRows) return;
  ++row_;
  enteredBelow();
}

void ScreenRenderer::lineFeed() {
  row_ = std::min(row_ + 1, kPageRows);
  enteredBelow();
}

// After a line feed or a wrap: under VT rules a row the cursor has never been on may have
// scrolled in, in the current background.
void ScreenRenderer::enteredBelow() {
  if (rules_ != Rules::vt || row_ <= deepestRow_) return;
  erase(row_, 1, width_);
  for (Cell& cell : rows_[row_ - 1]) cell.foreground = 7;
}

void ScreenRenderer::control(unsigned char c) {
  if (c != 7 && c != 27) wrapPending_ = false;
  switch (c) {
    case 7: break;  // BEL: no cell
    case 8:         // BS
      col_ = std::max(1, col_ - 1);
      break;
    case 9:  // HT: next stop of every 8 columns, at most the last column
      col_ = std::min(width_, (col_ - 1) / 8 * 8 + 9);
      break;
    case 10:  // LF
      if (lineFeedsReturn_) col_ = 1;
      lineFeed();
      break;
    case 12:  // FF
      foreground_ = 3;
      background_ = 0;
      foregroundRgb_ = kNoRgb;
      backgroundRgb_ = kNoRgb;
      row_ = scrollTop_;
      col_ = 1;
      break;
    case 13: col_ = 1; break;
    case 27: escape_ = Escape::afterEsc; break;
    default: break;
  }
}

void ScreenRenderer::afterEsc(unsigned char c) {
  escape_ = Escape::none;
  if (c == 'D' || c == 'E' || c == 'M') wrapPending_ = false;
  switch (c) {
    case '[':
      escape_ = Escape::inBracket;
      params_.clear();
      break;
    case 'D': lineFeed(); break;  // index
    case 'E':                     // next line
      col_ = 1;
      lineFeed();
      break;
    case 'M':  // reverse index, without scrolling
      if (row_ > 1 && row_ != scrollTop_) --row_;
      break;
    default: break;
  }
}

int ScreenRenderer::firstParameter() const {
  return leadingNumber(params_);
}

bool ScreenRenderer::secondParameter(int& value) const {
  const auto semicolon = params_.find(';');
  if (semicolon == std::string::npos) return false;
  value = leadingNumber(std::string_view(params_).substr(semicolon + 1));
  return true;
}

void ScreenRenderer::erase(int row, int fromCol, int toCol) {
  auto& cells = rowCells(row);
  for (int col = fromCol; col <= toCol; ++col) cells[col - 1] = paint(Cell::State::erased, ' ');
}

// Colour parameters apply left to right; an empty parameter before a ";" is a reset, an
// empty one after the last ";" is not read. A value that sets a plane ends its RGB colour.
void ScreenRenderer::colours() {
  std::string_view rest = params_;
  if (rest.empty()) rest = "0";
  while (!rest.empty()) {
    const int value = leadingNumber(rest);
    if (value >= 30 && value <= 37) {
      foreground_ = (foreground_ & 24) | kPcColour[value - 30];
      foregroundRgb_ = kNoRgb;
    } else if (value >= 40 && value <= 47) {
      background_ = kPcColour[value - 40];
      backgroundRgb_ = kNoRgb;
    } else if (value == 0) {
      foreground_ = 7;
      background_ = 0;
      foregroundRgb_ = kNoRgb;
      backgroundRgb_ = kNoRgb;
    } else if (value == 1) {
      foreground_ |= 8;
      foregroundRgb_ = kNoRgb;
    } else if (value == 5) {
      foreground_ |= 16;
      backgroundRgb_ = kNoRgb;
    } else if (value == 8) {  // concealed: the foreground takes the background's colour
      foreground_ = background_;
    } else if (value == 7) {  // reverse: colours swap, intensity and blink stay in front
      const int front = foreground_ & 7;
      foreground_ = (foreground_ & 24) | background_;
      background_ = front;
    }
    const auto semicolon = rest.find(';');
    rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
  }
}

// "0;R;G;B" or "1;R;G;B", each value one or more digits: the background's or the
// foreground's RGB colour. Anything else is not this screen's.
void ScreenRenderer::trueColour() {
  int values[4] = {};
  int count = 0;
  std::string_view rest = params_;
  while (true) {
    const auto semicolon = rest.find(';');
    const std::string_view value = rest.substr(0, semicolon);
    if (count == 4 || value.empty() ||
        value.find_first_not_of("0123456789") != std::string_view::npos)
      return;
    values[count++] = leadingNumber(value);
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  if (count != 4 || values[0] > 1 || values[1] > 255 || values[2] > 255 || values[3] > 255) return;
  const auto rgb = static_cast<std::uint32_t>(values[1] << 16 | values[2] << 8 | values[3]);
  (values[0] == 0 ? backgroundRgb_ : foregroundRgb_) = rgb;
}

void ScreenRenderer::final(unsigned char c) {
  const int first = firstParameter();
  const int count = std::max(1, first);
  const int used = rowCount();
  if (c == 'b' && repeats_) {
    // REP: the glyph written right before the sequence, again, as text.
    for (int i = 0; i < count && glyphBeforeEscape_ >= 0; ++i) {
      if (wrapPending_) wrap();
      text(static_cast<unsigned char>(glyphBeforeEscape_));
    }
    return;
  }
  if (c != 'm' && c != 't') wrapPending_ = false;
  switch (c) {
    case 'm': colours(); break;
    case 't': trueColour(); break;
    case 'A':  // up, stopping at the region's top from inside it
      if (scrollTop_ <= row_ && row_ - count <= scrollTop_) {
        row_ = scrollTop_;
      } else {
        row_ = std::max(1, row_ - count);
      }
      break;
    case 'B':  // down, stopping at the region's bottom from inside it
      if (row_ <= scrollBottom_ && row_ + count >= scrollBottom_) {
        row_ = scrollBottom_;
      } else {
        row_ = std::min(kPageRows, row_ + count);
      }
      break;
    case 'C': col_ = std::min(width_, col_ + count); break;
    case 'D': col_ = std::max(1, col_ - count); break;
    case 'H':
    case 'f': {
      int column = 1;
      if (secondParameter(column)) column = std::clamp(column, 1, width_);
      col_ = column;
      row_ = std::clamp(first, 1, kPageRows);
      break;
    }
    case 's':
      savedRow_ = row_;
      savedCol_ = col_;
      break;
    case 'u':
      row_ = savedRow_;
      col_ = savedCol_;
      break;
    case 'K':
      if (first == 0) erase(row_, col_, width_);
      if (first == 1) erase(row_, 1, col_);
      if (first == 2) erase(row_, 1, width_);
      break;
    case 'J': {
      // The page reaches down to the last row that holds anything.
      int last = used;
      while (last > 0 &&
             std::all_of(rows_[last - 1].begin(), rows_[last - 1].end(),
                         [](const Cell& x) { return x.state == Cell::State::untouched; }))
        --last;
      if (first == 0) {
        erase(row_, col_, width_);
        for (int r = row_ + 1; r <= last; ++r) erase(r, 1, width_);
      } else if (first == 1) {
        for (int r = 1; r < row_; ++r) erase(r, 1, width_);
        erase(row_, 1, col_);
      } else if (first == 2) {
        for (int r = 1; r <= last; ++r) erase(r, 1, width_);
        row_ = 1;
        col_ = 1;
      }
      break;
    }
    case 'L':  // insert lines at the cursor row, inside the scroll region
      if (row_ >= scrollTop_ && row_ <= scrollBottom_ && row_ <= used) {
        const int bottom = std::min(scrollBottom_, used + count);
        if (rowCount() < bottom) rows_.resize(bottom);
        for (int r = bottom; r >= row_; --r) {
          rows_[r - 1] = r - count >= row_ ? std::move(rows_[r - count - 1]) : std::vector<Cell>{};
        }
      }
      break;
    case 'M':  // delete lines at the cursor row, inside the scroll region
      if (row_ >= scrollTop_ && row_ <= scrollBottom_ && row_ <= used) {
        const int bottom = std::min(scrollBottom_, used);
        for (int r = row_; r <= bottom; ++r) {
          rows_[r - 1] =
              r + count <= bottom ? std::move(rows_[r + count - 1]) : std::vector<Cell>{};
        }
      }
      break;
    case '@':  // insert blank cells at the cursor
      if (row_ <= used && !rows_[row_ - 1].empty()) {
        auto& cells = rows_[row_ - 1];
        const int shift = std::min(count, width_ - col_ + 1);
        cells.insert(cells.begin() + (col_ - 1), static_cast<std::size_t>(shift), Cell{});
        cells.resize(width_);
      }
      break;
    case 'P':  // delete cells at the cursor
      if (row_ <= used && !rows_[row_ - 1].empty()) {
        auto& cells = rows_[row_ - 1];
        const int shift = std::min(count, width_ - col_ + 1);
        cells.erase(cells.begin() + (col_ - 1), cells.begin() + (col_ - 1 + shift));
        cells.resize(width_);
      }
      break;
    case 'r': {  // scroll region; the cursor goes home
      scrollTop_ = std::clamp(first, 1, kPageRows);
      int bottom = 0;
      if (!secondParameter(bottom) || bottom == 0) bottom = kPageRows;
      scrollBottom_ = std::min(bottom, kPageRows);
      if (scrollBottom_ < scrollTop_) {
        scrollTop_ = 1;
        scrollBottom_ = kPageRows;
      }
      row_ = 1;
      col_ = 1;
      break;
    }
    default: break;  // not a sequence of this screen
  }
}

std::string firstDifference(const ScreenRenderer& a, const ScreenRenderer& b, bool visual) {
  const int rows = std::max(a.rowCount(), b.rowCount());
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= a.width(); ++col) {
      const Cell x = a.cell(row, col);
      const Cell y = b.cell(row, col);
      if (visual ? lookOf(x) == lookOf(y) : x == y) continue;
      std::ostringstream message;
      auto describe = [&](const Cell& c) {
        const char* state[] = {"untouched", "drawn", "erased"};
        message << state[static_cast<int>(c.state)] << " char " << int{c.ch} << " fg "
                << int{c.foreground} << " bg " << int{c.background} << std::hex << " rgb "
                << c.foregroundRgb << " on " << c.backgroundRgb << std::dec;
      };
      message << "row " << row << " col " << col << ": ";
      describe(x);
      message << " vs ";
      describe(y);
      message << "\n"
              << dump(a, std::max(1, row - 2), row + 2) << "--- vs ---\n"
              << dump(b, std::max(1, row - 2), row + 2);
      return message.str();
    }
  }
  return {};
}

std::string dump(const ScreenRenderer& screen, int fromRow, int toRow) {
  std::string text;
  for (int row = fromRow; row <= toRow; ++row) {
    for (int col = 1; col <= screen.width(); ++col) {
      const Cell c = screen.cell(row, col);
      if (c.state == Cell::State::untouched) {
        text += '.';
      } else {
        text += c.ch >= 32 && c.ch < 127 ? static_cast<char>(c.ch) : '#';
      }
    }
    text += '\n';
  }
  return text;
}

}  // namespace kestralo::look
