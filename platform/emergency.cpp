#include "platform/emergency.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace kestralo::platform::emergency {

namespace {

constexpr std::size_t kCapacity = 4096;

// Each record is filled while its flag is clear and only then marked valid, so a handler
// that interrupts an update sees either the old state or none.
volatile std::sig_atomic_t terminalValid = 0;
struct termios terminalMode;
struct termios runTerminalMode;

volatile std::sig_atomic_t resetLength = 0;
char resetBytes[64];

volatile std::sig_atomic_t outputValid = 0;
char outputName[kCapacity];

}  // namespace

void rememberTerminalMode(const struct termios& mode, const struct termios& runMode) {
  terminalValid = 0;
  terminalMode = mode;
  runTerminalMode = runMode;
  terminalValid = 1;
}

void forgetTerminalMode() {
  terminalValid = 0;
}

void restoreTerminalMode() {
  if (!terminalValid) return;
  while (::tcsetattr(STDIN_FILENO, TCSANOW, &terminalMode) != 0 && errno == EINTR) {
  }
}

void reapplyRunMode() {
  if (!terminalValid || ::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return;
  while (::tcsetattr(STDIN_FILENO, TCSANOW, &runTerminalMode) != 0 && errno == EINTR) {
  }
}

void rememberConsoleReset(std::string_view bytes) {
  resetLength = 0;
  if (bytes.size() > sizeof resetBytes) return;
  std::memcpy(resetBytes, bytes.data(), bytes.size());
  resetLength = static_cast<std::sig_atomic_t>(bytes.size());
}

void rememberPartialOutput(std::string_view name) {
  outputValid = 0;
  if (name.size() >= kCapacity) return;
  std::memcpy(outputName, name.data(), name.size());
  outputName[name.size()] = '\0';
  outputValid = 1;
}

void forgetPartialOutput() {
  outputValid = 0;
}

void suspend() {
  restoreTerminalMode();
  if (resetLength > 0) {
    ssize_t ignored = ::write(STDOUT_FILENO, resetBytes, static_cast<std::size_t>(resetLength));
    (void)ignored;
  }
}

void cleanUp() {
  if (outputValid) ::unlink(outputName);
  suspend();
}

}  // namespace kestralo::platform::emergency
