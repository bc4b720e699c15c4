// Keyboard: one key at a time, without waiting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestralo::platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Keys are read from start() to stop(), which also set up and give back the terminal.
  virtual void start() {}
  virtual void stop() {}
  // The next key that is waiting, or an empty string when none is. A key is the bytes it
  // sends: one byte for a character key (Escape 27, Ctrl-C 3), the whole sequence for a key
  // that sends an escape sequence (arrows, function keys).
  virtual std::string readKey() = 0;
};

// A keyboard that never has a key: used when standard input is not the user's terminal.
class NoKeyboard final : public Keyboard {
 public:
  std::string readKey() override { return {}; }
};

// The length of the first key in `pending`, which starts with the bytes of a key. Returns 0
// when the bytes so far could be the start of a longer key and more may still arrive
// (`complete` false); with `complete` true, what has arrived is taken as it stands.
//
// A lone ESC is the Escape key. ESC "[" starts a control sequence (parameters and
// intermediates, then one final byte), ESC "O" takes one more byte, ESC and another byte is
// that byte typed with Alt. An ESC right after an ESC does not continue it: the first one
// is the Escape key.
std::size_t keyLength(std::string_view pending, bool complete);

// The keyboard of the terminal on standard input. From start() on, the terminal is in
// non-canonical mode without echo and without signal keys, so Ctrl-C arrives as the byte 3;
// the terminal's own mode comes back with stop() or the destructor, and also when a signal
// ends the program. When standard input is no terminal, or the program runs in the
// background, it leaves the terminal alone and reads nothing.
class TerminalKeyboard final : public Keyboard {
 public:
  TerminalKeyboard() = default;
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  void start() override;
  void stop() override;
  bool active() const { return active_; }
  std::string readKey() override;

 private:
  bool fill(int waitMilliseconds);

  bool active_ = false;
  std::string pending_;
  long long lastPollNanoseconds_ = 0;
};

}  // namespace kestralo::platform
