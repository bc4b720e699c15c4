#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/emergency.h"

namespace kestralo::platform {

namespace {

constexpr char kEsc = '\x1b';

// Keys are looked for at most this often; the run asks once per chunk, far more often.
constexpr long long kPollIntervalNanoseconds = 10'000'000;
// How long the rest of an escape sequence may take to arrive after its ESC. A lone Escape
// takes effect after this wait.
constexpr int kSequenceWaitMilliseconds = 25;

long long monotonicNanoseconds() {
  struct timespec now;
#ifdef CLOCK_MONOTONIC_COARSE
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
  ::clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

std::size_t keyLength(std::string_view pending, bool complete) {
  if (pending.empty()) return 0;
  if (pending[0] != kEsc) return 1;
  if (pending.size() == 1) return complete ? 1 : 0;
  char second = pending[1];
  if (second == kEsc) return 1;
  if (second == 'O') {
    if (pending.size() >= 3) return 3;
    return complete ? 2 : 0;
  }
  if (second != '[') return 2;
  // Parameter and intermediate bytes lie in 0x20..0x3F, the final byte in 0x40..0x7E.
  for (std::size_t i = 2; i < pending.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(pending[i]);
    if (c >= 0x40 && c <= 0x7E) return i + 1;
    if (c < 0x20 || c > 0x3F) return i;  // broken off: the sequence ends before this byte
  }
  return complete ? pending.size() : 0;
}

void TerminalKeyboard::start() {
  if (active_ || !::isatty(STDIN_FILENO)) return;
  // A job in the background must not touch the terminal: it would be stopped for it.
  if (::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return;
  struct termios original;
  if (::tcgetattr(STDIN_FILENO, &original) != 0) return;
  struct termios raw = original;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  emergency::rememberTerminalMode(original, raw);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    emergency::forgetTerminalMode();
    return;
  }
  active_ = true;
}

TerminalKeyboard::~TerminalKeyboard() {
  stop();
}

void TerminalKeyboard::stop() {
  if (!active_) return;
  emergency::restoreTerminalMode();
  emergency::forgetTerminalMode();
  active_ = false;
  pending_.clear();
}

bool TerminalKeyboard::fill(int waitMilliseconds) {
  if (waitMilliseconds > 0) {
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&input, 1, waitMilliseconds);
    if (ready <= 0) return false;
  }
  char bytes[64];
  // VMIN and VTIME are 0: the read returns at once with what is waiting.
  ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
  if (got <= 0) return false;
  pending_.append(bytes, static_cast<std::size_t>(got));
  return true;
}

std::string TerminalKeyboard::readKey() {
  if (!active_) return {};
  if (pending_.empty()) {
    long long now = monotonicNanoseconds();
    if (now - lastPollNanoseconds_ < kPollIntervalNanoseconds) return {};
    lastPollNanoseconds_ = now;
    if (!fill(0)) return {};
  }
  std::size_t length = keyLength(pending_, false);
  while (length == 0 && fill(kSequenceWaitMilliseconds)) length = keyLength(pending_, false);
  if (length == 0) length = keyLength(pending_, true);
  std::string key = pending_.substr(0, length);
  pending_.erase(0, length);
  return key;
}

}  // namespace kestralo::platform
