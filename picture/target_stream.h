// The stream output of an input that is not a still picture, as a UTF-8 target writes it: its
// glyphs in UTF-8 (BEL and FF among them, as the viewers draw them) and its colours in the
// target's forms (terminal_pen.h). Cursor moves and the
// other sequences stay as they are; a "t" sequence other than the two true-colour ones, which
// a terminal of today takes for a window operation, is dropped, as is a sequence cut off by a
// byte that is no final byte. ESC before a byte of 128 or more is dropped, the byte a glyph:
// the output is valid UTF-8 whatever the stream. The sequences may be split
// between the parts given.
#pragma once

#include <string>
#include <string_view>

#include "ansi/colours.h"
#include "picture/display_target.h"
#include "picture/terminal_pen.h"

namespace kestralo {

class TargetStream {
 public:
  TargetStream(const DisplayTarget& target, bool iceColours);

  // Appends `bytes`, the next part of a stream written for DOS, as the target writes it.
  void translate(std::string_view bytes, std::string& out);

 private:
  enum class State { text, escape, sequence };

  void sequence(char final, std::string& out);
  void colours();
  bool trueColour();
  void writePen(std::string& out);

  const DisplayTarget& target_;
  bool iceColours_;
  State state_ = State::text;
  std::string parameters_;
  TextAttribute attribute_ = 7;
  RgbColour foreground_ = kNoRgb;
  RgbColour background_ = kNoRgb;
  bool penKnown_ = false;
  TerminalPen pen_;
};

}  // namespace kestralo
