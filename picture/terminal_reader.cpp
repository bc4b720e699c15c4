#include "picture/terminal_reader.h"

#include <algorithm>
#include <array>

#include "picture/display_target.h"

namespace kestralo {
namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kEndOfFile = 0x1A;  // Ctrl-Z ends the drawing, as for CP437 files
constexpr char32_t kReplacement = 0xFFFD;
// Rows below the lowest one drawn on that a cursor may reach: a picture is not that tall.
constexpr int kMaxRows = 1 << 20;

// The characters CP437 bytes show, as the UTF-8 target writes them.
const std::array<char32_t, 256>& cp437Characters() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> characters{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
      const GlyphBytes& glyph = kUtf8Glyphs[byte];
      const auto lead = static_cast<unsigned char>(glyph.bytes[0]);
      char32_t c = glyph.length == 1 ? lead : lead & (0x7F >> glyph.length);
      for (int k = 1; k < glyph.length; ++k)
        c = c << 6 | (static_cast<unsigned char>(glyph.bytes[k]) & 0x3F);
      characters[byte] = c;
    }
    return characters;
  }();
  return table;
}

constexpr TerminalColour sixteen(int colour) {
  return kSixteenKind | static_cast<TerminalColour>(colour);
}

// A colour of the 256 as the input gave it: the first 16 are the 16 colours, which xterm
// shows alike.
constexpr TerminalColour paletteColour(int index) {
  return index < 16 ? sixteen(index) : kPaletteKind | static_cast<TerminalColour>(index & 0xFF);
}

constexpr TerminalColour rgbColour(int r, int g, int b) {
  return kRgbKind | static_cast<TerminalColour>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
}

// What each plain SGR parameter (0-107) does: attributes set and cleared. Colours, 0 and the
// extended colours are handled apart.
struct AttributeChange {
  std::uint16_t set, clear;
};
constexpr std::array<AttributeChange, 108> attributeChanges() {
  std::array<AttributeChange, 108> table{};
  table[1] = {kBold, 0};
  table[2] = {kDim, 0};
  table[3] = {kItalic, 0};
  table[4] = {kUnderline, kDoubleUnderline};
  table[5] = {kBlink, 0};
  table[6] = {kBlink, 0};
  table[7] = {kReverse, 0};
  table[8] = {kHidden, 0};
  table[9] = {kStrike, 0};
  table[21] = {kDoubleUnderline, kUnderline};
  table[22] = {0, kBold | kDim};
  table[23] = {0, kItalic};
  table[24] = {0, kUnderline | kDoubleUnderline};
  table[25] = {0, kBlink};
  table[27] = {0, kReverse};
  table[28] = {0, kHidden};
  table[29] = {0, kStrike};
  table[53] = {kOverline, 0};
  table[55] = {0, kOverline};
  return table;
}
constexpr std::array<AttributeChange, 108> kAttributeChanges = attributeChanges();

}  // namespace

TerminalReader::TerminalReader(const TerminalReaderSettings& settings)
    : settings_(settings),
      width_(settings.width > 0 ? std::min(settings.width, kMaxTerminalWidth) : kMaxTerminalWidth) {
}

void TerminalReader::feed(std::string_view chunk) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
  const std::size_t size = chunk.size();
  const std::array<char32_t, 256>& cp437 = cp437Characters();
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char byte = bytes[i];
    switch (state_) {
      case State::ground:
        if (byte >= 0x20 && byte < 0x7F) {
          print(byte);
        } else if (byte < 0x20 || byte == 0x7F) {
          control(byte);
        } else if (!settings_.utf8) {
          print(cp437[byte]);
        } else if (byte >= 0xC2 && byte <= 0xF4) {
          pending_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
          least_ = pending_ == 3 ? 0x10000 : pending_ == 2 ? 0x800 : 0x80;
          character_ = byte & (0x3F >> pending_);
          state_ = State::utf8;
        } else {
          ++replacements_;
          print(kReplacement);
        }
        break;
      case State::utf8:
        if ((byte & 0xC0) != 0x80) {
          // The character breaks off: it shows as U+FFFD, and the byte is read anew.
          ++replacements_;
          state_ = State::ground;
          print(kReplacement);
          --i;
          break;
        }
        character_ = character_ << 6 | (byte & 0x3F);
        if (--pending_ == 0) {
          state_ = State::ground;
          const bool valid = character_ >= least_ && character_ <= 0x10FFFF &&
                             (character_ < 0xD800 || character_ > 0xDFFF);
          if (!valid) ++replacements_;
          // C1 controls set no cell.
          if (!valid || character_ >= 0xA0) print(valid ? character_ : kReplacement);
        }
        break;
      case State::escape:
        if (byte >= 0x80) {
          // No terminal reads ESC and a byte of a character: the ESC is dropped, and the
          // byte read anew as text.
          sequence_.clear();
          state_ = State::ground;
          --i;
          break;
        }
        sequence_ += static_cast<char>(byte);
        if (byte == '[') {
          state_ = State::csi;
          parameterCount_ = 0;
          private_ = false;
          parameters_[0] = -1;
          subParameter_[0] = false;
        } else if (byte == ']' || byte == 'P' || byte == '^' || byte == '_' || byte == 'X') {
          state_ = State::string;
        } else if (byte >= 0x20 && byte <= 0x2F) {
          state_ = State::intermediate;
        } else if (byte == kEscape) {
          sequence_.assign(1, static_cast<char>(kEscape));
        } else if (byte < 0x20) {
          sequence_.pop_back();
          control(byte);
        } else {
          state_ = State::ground;
          escapeFinal(byte);
        }
        break;
      case State::intermediate:
        sequence_ += static_cast<char>(byte);
        if (byte >= 0x30 && byte <= 0x7E) {
          state_ = State::ground;
          keepSequence();
        }
        break;
      case State::csi:
        sequence_ += static_cast<char>(byte);
        if (byte >= '0' && byte <= '9') {
          if (parameterCount_ == 0) parameterCount_ = 1;
          int& value = parameters_[parameterCount_ - 1];
          value = std::min((value < 0 ? 0 : value) * 10 + (byte - '0'), 99999);
        } else if (byte == ';' || byte == ':') {
          if (parameterCount_ == 0) parameterCount_ = 1;
          if (parameterCount_ < kMaxParameters) {
            parameters_[parameterCount_] = -1;
            subParameter_[parameterCount_] = byte == ':';
            ++parameterCount_;
          }
        } else if (byte >= 0x3C && byte <= 0x3F) {
          private_ = true;
        } else if (byte >= 0x20 && byte <= 0x2F) {
          private_ = true;  // an intermediate byte: no sequence this reader acts on
        } else if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::ground;
          csiFinal(byte);
        } else if (byte == kEscape) {
          sequence_.assign(1, static_cast<char>(kEscape));
          state_ = State::escape;
        } else if (byte < 0x20) {
          sequence_.pop_back();
          control(byte);  // a control within a sequence acts and the sequence goes on
        } else {
          state_ = State::ground;  // a byte that ends the sequence without a meaning
          sequence_.clear();
        }
        break;
      case State::string:
        sequence_ += static_cast<char>(byte);
        if (byte == 0x07) {
          state_ = State::ground;
          keepSequence();
        } else if (byte == kEscape) {
          state_ = State::stringEscape;
        }
        break;
      case State::stringEscape:
        sequence_ += static_cast<char>(byte);
        if (byte == '\\') {
          state_ = State::ground;
          keepSequence();
        } else if (byte != kEscape) {
          state_ = State::string;
        }
        break;
      case State::ended: return;
    }
  }
}

void TerminalReader::finish() {
  if (state_ == State::utf8) {
    ++replacements_;
    state_ = State::ground;
    print(kReplacement);
  }
  state_ = State::ended;
  screen_.width = settings_.width > 0 ? width_ : std::max(widest_, 1);
  if (!drawn_) still_ = false;
}

void TerminalReader::control(unsigned char byte) {
  switch (byte) {
    case '\r':  // carriage return
      col_ = 0;
      pendingWrap_ = false;
      break;
    case '\n':  // line feed: a terminal that `cat` writes to gets CR LF
      if (row_ + 1 < kMaxRows) {
        ++row_;
      } else {
        still_ = false;
      }
      col_ = 0;
      pendingWrap_ = false;
      break;
    case '\b':  // backspace
      if (pendingWrap_) {
        pendingWrap_ = false;
      } else if (col_ > 0) {
        --col_;
      }
      break;
    case '\t':  // tab: the next multiple of 8
      if (!pendingWrap_) col_ = std::min((col_ / 8 + 1) * 8, width_ - 1);
      break;
    case kEscape:
      sequence_.assign(1, static_cast<char>(kEscape));
      state_ = State::escape;
      break;
    case kEndOfFile: state_ = State::ended; break;
    default: break;  // other controls set no cell
  }
}

TerminalArtRow& TerminalReader::rowAt(int row) {
  if (static_cast<std::size_t>(row) >= screen_.rows.size())
    screen_.rows.resize(static_cast<std::size_t>(row) + 1);
  return screen_.rows[static_cast<std::size_t>(row)];
}

TerminalArtCell& TerminalReader::cellAt(int row, int col) {
  TerminalArtRow& r = rowAt(row);
  if (static_cast<std::size_t>(col) >= r.cells.size()) {
    TerminalArtCell blank;
    blank.pen.background = r.tailBackground;
    r.cells.resize(static_cast<std::size_t>(col) + 1, blank);
  }
  return r.cells[static_cast<std::size_t>(col)];
}

void TerminalReader::touchRow(int row) {
  if (row < lowestRow_) still_ = false;
  lowestRow_ = std::max(lowestRow_, row);
}

void TerminalReader::print(char32_t character) {
  const int width = characterWidth(character);
  if (width == 0) {
    // A combining mark joins the character before the cursor.
    int col = pendingWrap_ ? col_ : col_ - 1;
    if (col < 0) return;
    if (col > 0 && cellAt(row_, col).character == kWideRightHalf) --col;
    TerminalArtCell& cell = cellAt(row_, col);
    if (cell.marks == 0) {
      screen_.marks.emplace_back();
      cell.marks = static_cast<std::uint32_t>(screen_.marks.size());
    }
    screen_.marks[cell.marks - 1] += character;
    return;
  }
  if (pendingWrap_ || (width == 2 && col_ == width_ - 1)) {
    // The wrap: it waits on the last column until the next character comes. A wide character
    // that does not fit in the last column goes to the next row too.
    if (row_ + 1 >= kMaxRows) {
      still_ = false;
      return;
    }
    ++row_;
    col_ = 0;
    pendingWrap_ = false;
    if (width > width_) return;
  }
  touchRow(row_);
  drawn_ = true;
  cellAt(row_, col_ + width - 1);
  std::vector<TerminalArtCell>& cells = screen_.rows[static_cast<std::size_t>(row_)].cells;
  const auto col = static_cast<std::size_t>(col_);
  // A wide character loses both halves when one of them is written over: the other becomes a
  // blank in the terminal's own colours, as tmux leaves it.
  if (cells[col].character == kWideRightHalf && col > 0) cells[col - 1] = TerminalArtCell{};
  const std::size_t after = col + static_cast<std::size_t>(width);
  if (after < cells.size() && cells[after].character == kWideRightHalf)
    cells[after] = TerminalArtCell{};
  cells[col] = TerminalArtCell{character, 0, pen_};
  if (width == 2) cells[col + 1] = TerminalArtCell{kWideRightHalf, 0, pen_};
  col_ += width;
  widest_ = std::max(widest_, col_);
  if (col_ >= width_) {
    col_ = width_ - 1;
    pendingWrap_ = true;
  }
}

void TerminalReader::erase(int row, int from, int to) {
  to = std::min(to, width_);
  if (from >= to) return;
  touchRow(row);
  TerminalArtRow& r = rowAt(row);
  // Cells past those written already show the row's tail; the erase changes them only when
  // its background differs.
  const auto known = static_cast<int>(r.cells.size());
  if (from >= known && r.tailBackground == pen_.background) return;
  TerminalArtCell blank;
  blank.pen.background = pen_.background;
  if (pen_.background != kDefaultColour) drawn_ = true;
  for (int col = from; col < to; ++col) cellAt(row, col) = blank;
  widest_ = std::max(widest_, to);
}

void TerminalReader::eraseToEnd(int row, int from) {
  touchRow(row);
  TerminalArtRow& r = rowAt(row);
  if (static_cast<std::size_t>(from) < r.cells.size())
    r.cells.resize(static_cast<std::size_t>(from));
  if (pen_.background != kDefaultColour) drawn_ = true;
  r.tailBackground = pen_.background;
}

int TerminalReader::parameter(std::size_t index, int fallback) const {
  if (index >= parameterCount_ || parameters_[index] <= 0) return fallback;
  return parameters_[index];
}

void TerminalReader::keepSequence() {
  // A string of CP437 bytes (a title, say) is not kept: its bytes of 128 on are no UTF-8.
  const bool plainBytes = std::none_of(sequence_.begin(), sequence_.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  });
  if (settings_.keepSequences && (settings_.utf8 || plainBytes)) kept_ += sequence_;
  sequence_.clear();
}

void TerminalReader::escapeFinal(unsigned char byte) {
  switch (byte) {
    case '7':  // save the cursor
      saved_ = {row_, col_, pen_};
      sequence_.clear();
      return;
    case '8':  // restore the cursor
      row_ = saved_.row;
      col_ = saved_.col;
      pen_ = saved_.pen;
      pendingWrap_ = false;
      sequence_.clear();
      return;
    case 'D':  // index
    case 'E':  // next line
      row_ = std::min(row_ + 1, kMaxRows - 1);
      if (byte == 'E') col_ = 0;
      pendingWrap_ = false;
      sequence_.clear();
      return;
    case 'M':  // reverse index
      row_ = std::max(row_ - 1, 0);
      pendingWrap_ = false;
      sequence_.clear();
      return;
    case 'c':  // full reset: the screen is cleared
      if (drawn_) still_ = false;
      pen_ = {};
      sequence_.clear();
      return;
    default: keepSequence(); return;
  }
}

void TerminalReader::csiFinal(unsigned char byte) {
  if (private_) {
    keepSequence();  // modes such as "?25l"
    return;
  }
  const int n = parameter(0, 1);
  const int lastCol = width_ - 1;
  // While the wrap waits, tmux keeps the cursor past the last column: moves back count from
  // there, and erasing from the cursor on erases nothing.
  const int cursorCol = pendingWrap_ ? width_ : col_;
  auto moveTo = [&](int row, int col) {
    row_ = std::clamp(row, 0, kMaxRows - 1);
    col_ = std::clamp(col, 0, lastCol);
    pendingWrap_ = false;
  };
  switch (byte) {
    case 'A': moveTo(row_ - n, col_); break;       // cursor up
    case 'B': moveTo(row_ + n, col_); break;       // cursor down
    case 'C': moveTo(row_, col_ + n); break;       // cursor forward
    case 'D': moveTo(row_, cursorCol - n); break;  // cursor back
    case 'E': moveTo(row_ + n, 0); break;          // cursor to a next line
    case 'F': moveTo(row_ - n, 0); break;          // cursor to a previous line
    case 'G': moveTo(row_, n - 1); break;          // cursor to a column
    case 'd': moveTo(n - 1, col_); break;          // cursor to a row
    case 'H':                                      // cursor position
    case 'f': moveTo(n - 1, parameter(1, 1) - 1); break;
    case 'J':  // erase in display
      switch (parameter(0, 0)) {
        case 0:
          eraseToEnd(row_, cursorCol);
          if (pen_.background != kDefaultColour) still_ = false;  // the rows below to the end
          for (std::size_t r = static_cast<std::size_t>(row_) + 1; r < screen_.rows.size(); ++r) {
            if (!screen_.rows[r].cells.empty()) still_ = false;
          }
          break;
        case 3: break;  // the scrollback
        default:
          if (drawn_ || pen_.background != kDefaultColour) still_ = false;
          break;
      }
      break;
    case 'K':  // erase in line
      switch (parameter(0, 0)) {
        case 0: eraseToEnd(row_, cursorCol); break;
        case 1: erase(row_, 0, col_ + 1); break;
        default: eraseToEnd(row_, 0); break;
      }
      break;
    case 'X': erase(row_, cursorCol, cursorCol + n); break;  // erase characters
    case 's': saved_ = {row_, col_, pen_}; break;            // save the cursor
    case 'u':                                                // restore the cursor
      moveTo(saved_.row, saved_.col);
      pen_ = saved_.pen;
      break;
    case 'm': selectGraphics(); break;
    case '@':  // insert characters
    case 'L':  // insert lines
    case 'M':  // delete lines
    case 'P':  // delete characters
    case 'S':  // scroll up
    case 'T':  // scroll down
    case 'b':  // repeat
    case 'r':  // scroll region
      still_ = false;
      break;
    default: keepSequence(); return;
  }
  sequence_.clear();
}

void TerminalReader::selectGraphics() {
  if (parameterCount_ == 0) {
    pen_ = {};
    return;
  }
  for (std::size_t i = 0; i < parameterCount_; ++i) {
    const int value = parameters_[i] < 0 ? 0 : parameters_[i];
    // The parameters that belong to this one: its ':' sub-parameters.
    std::size_t end = i + 1;
    while (end < parameterCount_ && subParameter_[end]) ++end;
    auto at = [&](std::size_t k) { return parameters_[k] < 0 ? 0 : parameters_[k]; };
    if (value == 38 || value == 48 || value == 58) {
      TerminalColour colour = kDefaultColour;
      bool valid = false;
      if (end > i + 1) {
        // The ':' form: 38:5:N, 38:2:R:G:B or 38:2:SPACE:R:G:B.
        const std::size_t count = end - i - 1;
        if (at(i + 1) == 5 && count >= 2) {
          colour = paletteColour(at(i + 2));
          valid = true;
        } else if (at(i + 1) == 2 && count >= 4) {
          const std::size_t first = count >= 5 ? i + 3 : i + 2;
          colour = rgbColour(at(first), at(first + 1), at(first + 2));
          valid = true;
        }
      } else if (i + 2 < parameterCount_ && at(i + 1) == 5) {
        colour = paletteColour(at(i + 2));
        valid = true;
        end = i + 3;
      } else if (i + 4 < parameterCount_ && at(i + 1) == 2) {
        colour = rgbColour(at(i + 2), at(i + 3), at(i + 4));
        valid = true;
        end = i + 5;
      } else {
        end = parameterCount_;  // a broken colour ends the list
      }
      if (valid && value == 38) pen_.foreground = colour;
      if (valid && value == 48) pen_.background = colour;
    } else if (value == 0) {
      pen_ = {};
    } else if (value >= 30 && value <= 37) {
      pen_.foreground = sixteen(value - 30);
    } else if (value >= 90 && value <= 97) {
      pen_.foreground = sixteen(value - 90 + 8);
    } else if (value >= 40 && value <= 47) {
      pen_.background = sixteen(value - 40);
    } else if (value >= 100 && value <= 107) {
      pen_.background = sixteen(value - 100 + 8);
    } else if (value == 39) {
      pen_.foreground = kDefaultColour;
    } else if (value == 49) {
      pen_.background = kDefaultColour;
    } else if (value == 4 && end > i + 1) {
      // 4:0 no underline, 4:2 double, the other styles as a single line.
      const int style = at(i + 1);
      pen_.attributes &= static_cast<std::uint16_t>(~(kUnderline | kDoubleUnderline));
      if (style == 2) pen_.attributes |= kDoubleUnderline;
      if (style != 0 && style != 2) pen_.attributes |= kUnderline;
    } else if (value < static_cast<int>(kAttributeChanges.size())) {
      const AttributeChange change = kAttributeChanges[static_cast<std::size_t>(value)];
      pen_.attributes = static_cast<std::uint16_t>((pen_.attributes & ~change.clear) | change.set);
    }
    i = end - 1;
  }
}

}  // namespace kestralo
