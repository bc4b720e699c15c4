#include "picture/target_stream.h"

#include <cstddef>
#include <vector>

#include "ansi/sgr_codes.h"

namespace kestralo {
namespace {

constexpr char kEsc = 27;

// The control bytes a terminal acts on; every other byte is a glyph. BEL and FF are glyphs
// too, as the art viewers draw them (a bullet and the female sign): a terminal would ring at
// the one and take the other for a line feed.
constexpr bool isControl(unsigned char c) {
  return c == 8 || c == 9 || c == 10 || c == 13;
}

// The parameters of a sequence as numbers; an empty one reads as 0.
std::vector<int> numbers(std::string_view parameters) {
  std::vector<int> values{0};
  for (char c : parameters) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9' && values.back() < 100000) {
      values.back() = values.back() * 10 + (c - '0');
    }
  }
  return values;
}

}  // namespace

TargetStream::TargetStream(const DisplayTarget& target, bool iceColours)
    : target_(target), iceColours_(iceColours) {}

void TargetStream::translate(std::string_view bytes, std::string& out) {
  const std::array<GlyphBytes, 256>& glyphs = glyphTable(target_.glyphs);
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    switch (state_) {
      case State::text:
        if (c == kEsc) {
          state_ = State::escape;
        } else if (isControl(c)) {
          out += byte;
        } else {
          out.append(glyphs[c].view());
        }
        break;
      case State::escape:
        if (c == '[') {
          state_ = State::sequence;
          parameters_.clear();
        } else if (c < 0x80) {
          out += kEsc;
          out += byte;
          state_ = State::text;
        } else {
          // No terminal reads ESC and a byte that UTF-8 would have to write as more.
          out.append(glyphs[c].view());
          state_ = State::text;
        }
        break;
      case State::sequence:
        if (c >= 0x20 && c <= 0x3F) {
          parameters_ += byte;
        } else {
          sequence(byte, out);
          state_ = State::text;
        }
        break;
    }
  }
}

void TargetStream::sequence(char final, std::string& out) {
  // A sequence must end in a final byte of its own (0x40-0x7E); one cut off by another byte is
  // none and is dropped.
  const auto byte = static_cast<unsigned char>(final);
  if (byte < 0x40 || byte > 0x7E) return;
  if (final == 'm') {
    colours();
    writePen(out);
    return;
  }
  if (final == 't') {
    if (trueColour()) writePen(out);
    return;
  }
  out += kEsc;
  out += '[';
  out += parameters_;
  out += final;
}

// SGR as DOS reads it: 0, 1, 5, 30-37 and 40-47; 0 ends both RGB colours, 1 and 30-37 the
// foreground's, 5 and 40-47 the background's.
void TargetStream::colours() {
  for (const int value : numbers(parameters_)) {
    if (value == 0) {
      attribute_ = 7;
      foreground_ = background_ = kNoRgb;
    } else if (value == 1) {
      attribute_ |= 8;
      foreground_ = kNoRgb;
    } else if (value == 5) {
      attribute_ |= 0x80;
      background_ = kNoRgb;
    } else if (value >= 30 && value <= 37) {
      attribute_ = (attribute_ & ~7) | ColorMap[static_cast<std::size_t>(value - 30)];
      foreground_ = kNoRgb;
    } else if (value >= 40 && value <= 47) {
      attribute_ = (attribute_ & ~0x70) | ColorMap[static_cast<std::size_t>(value - 40)] << 4;
      background_ = kNoRgb;
    }
  }
}

// "ESC[0;R;G;Bt" sets the background's RGB colour, "ESC[1;R;G;Bt" the foreground's.
bool TargetStream::trueColour() {
  const std::vector<int> values = numbers(parameters_);
  if (values.size() != 4 || values[0] > 1) return false;
  for (std::size_t i = 1; i < 4; ++i) {
    if (values[i] > 255) return false;
  }
  const auto rgb = static_cast<RgbColour>(values[1] << 16 | values[2] << 8 | values[3]);
  (values[0] == 1 ? foreground_ : background_) = rgb;
  return true;
}

void TargetStream::writePen(std::string& out) {
  const TerminalPen pen = penOf(target_.colours, iceColours_, attribute_, foreground_, background_);
  writePenChange(target_.colours, penKnown_ ? &pen_ : nullptr, pen, out);
  pen_ = pen;
  penKnown_ = true;
}

}  // namespace kestralo
