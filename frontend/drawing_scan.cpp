#include "frontend/drawing_scan.h"

#include <algorithm>

namespace kestralo {
namespace {

constexpr char kCtrlZ = 26;
constexpr long long kColumnLimit = 1 << 20;  // far past the widest drawing a width can take

}  // namespace

void DrawingScan::scan(std::string_view bytes) {
  // Each byte is looked for with one pass of memchr, and only until it is found: a scan of a
  // drawing of CR LF line ends costs a few passes over its first block.
  carriageReturn_ = carriageReturn_ || bytes.find('\r') != std::string_view::npos;
  lineFeed_ = lineFeed_ || bytes.find('\n') != std::string_view::npos;
  if (pictureEnded_) return;
  const std::size_t end = bytes.find(kCtrlZ);
  const std::string_view picture = bytes.substr(0, end);
  facts_.viewerGlyphs = facts_.viewerGlyphs || picture.find('\x07') != std::string_view::npos ||
                        picture.find('\x0c') != std::string_view::npos;
  // The columns count only in a file with no CR at all.
  if (!carriageReturn_) countColumns(picture);
  facts_.pictureLength += picture.size();
  pictureEnded_ = end != std::string_view::npos;
}

// Columns as the cursor takes them along a row: a glyph one, TAB to the next multiple of 8,
// BS and ESC[nD back, ESC[nC forward; every other sequence none.
void DrawingScan::countColumns(std::string_view bytes) {
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    switch (state_) {
      case State::text:
        switch (c) {
          case 27: state_ = State::escape; break;
          case '\n':
            widest_ = std::max(widest_, column_);
            column_ = 0;
            break;
          case '\r': column_ = 0; break;
          case '\t': column_ = (column_ / 8 + 1) * 8; break;
          case '\b': column_ = std::max(0LL, column_ - 1); break;
          case 7:
          case 12: break;
          default: column_ = std::min(column_ + 1, kColumnLimit);
        }
        break;
      case State::escape:
        state_ = c == '[' ? State::sequence : State::text;
        number_ = 0;
        firstNumber_ = true;
        break;
      case State::sequence:
        if (c >= '0' && c <= '9') {
          if (firstNumber_) number_ = std::min(number_ * 10 + (c - '0'), 1 << 20);
        } else if (c == ';' || c == '?') {
          firstNumber_ = false;
        } else if (c >= 0x20 && c <= 0x3F) {
          // another parameter byte: the sequence goes on
        } else {
          const long long count = std::max(number_, 1);
          if (c == 'C') column_ = std::min(column_ + count, kColumnLimit);
          if (c == 'D') column_ = std::max(0LL, column_ - count);
          state_ = State::text;
        }
        break;
    }
  }
}

DrawingFacts DrawingScan::finish() {
  facts_.lineFeedsAlone = lineFeed_ && !carriageReturn_;
  if (facts_.lineFeedsAlone) {
    facts_.widestRow = static_cast<int>(std::max(widest_, column_));
  }
  return facts_;
}

}  // namespace kestralo
