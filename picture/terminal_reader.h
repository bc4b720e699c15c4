// The reading of terminal art as xterm and tmux read what `cat` sends them: the bytes of a
// drawing, fed in chunks of any size, drawn into a TerminalArtScreen. It lives beside the screen
// it fills rather than in engine/: the engine's interpreter reads CP437 drawings by DOS rules
// for its stream output, while this reader shares nothing with it but the SGR vocabulary, and
// its only product is a final screen for the picture writers.
//
// The reader keeps all its state in the object, so a chunk may end anywhere, also within a
// UTF-8 character or an escape sequence. It watches as it goes whether the drawing is a still
// picture: one that never draws on a row above the lowest row it has drawn on, never clears
// the screen after its first visible cell, and uses no sequence that moves cells (insert,
// delete, scroll). Any other drawing is an animation, to be written as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "picture/terminal_screen.h"

namespace kestralo {

// The widest picture the reader takes when no width is given.
inline constexpr int kMaxTerminalWidth = 4096;

struct TerminalReaderSettings {
  int width = 0;               // columns; 0: the widest row, up to kMaxTerminalWidth
  bool utf8 = true;            // the bytes are UTF-8; else each byte is its CP437 glyph
  bool keepSequences = false;  // sequences that set no cell are kept (keptSequences)
};

class TerminalReader {
 public:
  explicit TerminalReader(const TerminalReaderSettings& settings);

  void feed(std::string_view chunk);
  // The end of the drawing: the screen takes its width.
  void finish();

  // Whether the drawing is a still picture as far as it has been read.
  bool still() const { return still_; }
  // The screen as far as the drawing has been read; after finish, with its width.
  const TerminalArtScreen& screen() const { return screen_; }
  TerminalArtScreen& screen() { return screen_; }
  // The characters that were no UTF-8, shown as U+FFFD.
  std::size_t replacements() const { return replacements_; }
  // With keepSequences: the sequences that set no cell, in their order.
  const std::string& keptSequences() const { return kept_; }

 private:
  enum class State : std::uint8_t {
    ground,
    utf8,          // within a character: `pending_` more bytes
    escape,        // after ESC
    intermediate,  // ESC and bytes 0x20-0x2F: a final byte ends it
    csi,           // ESC [ and its parameters
    string,        // an OSC, DCS, PM or APC string, ended by BEL or ST
    stringEscape,  // ESC within a string: "\" ends it
    ended,         // after Ctrl-Z
  };

  void control(unsigned char byte);
  void print(char32_t character);
  void escapeFinal(unsigned char byte);
  void csiFinal(unsigned char byte);
  void selectGraphics();
  void keepSequence();

  // Cursor movement and the cells of the model.
  TerminalArtRow& rowAt(int row);
  TerminalArtCell& cellAt(int row, int col);
  void touchRow(int row);                 // drawing on a row: a still picture never goes back up
  void erase(int row, int from, int to);  // cells [from, to) in the background in force
  void eraseToEnd(int row, int from);
  int parameter(std::size_t index, int fallback) const;

  TerminalReaderSettings settings_;
  TerminalArtScreen screen_;
  int width_;
  State state_ = State::ground;

  int row_ = 0, col_ = 0;
  bool pendingWrap_ = false;
  TerminalArtPen pen_;
  struct Saved {
    int row = 0, col = 0;
    TerminalArtPen pen;
  } saved_;

  // Within a character.
  char32_t character_ = 0;
  int pending_ = 0;
  char32_t least_ = 0;  // the smallest code point of the character's length

  // Within a sequence: its bytes so far, and for a CSI its parameters.
  std::string sequence_;
  static constexpr std::size_t kMaxParameters = 32;
  int parameters_[kMaxParameters] = {};
  bool subParameter_[kMaxParameters] = {};  // preceded by ':'
  std::size_t parameterCount_ = 0;
  bool private_ = false;  // a byte 0x3C-0x3F among the parameters

  bool still_ = true;
  bool drawn_ = false;  // something shows
  int lowestRow_ = 0;
  int widest_ = 0;
  std::size_t replacements_ = 0;
  std::string kept_;
};

}  // namespace kestralo
