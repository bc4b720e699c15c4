#include "platform/emergency.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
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

// A slot is free, being filled by the thread that took it, or holding a name. Lock-free
// atomics may be read in a signal handler.
enum SlotState : int { kFree, kFilling, kHolding };
struct PartialOutput {
  std::atomic<int> state{kFree};
  char name[kCapacity];
};
static_assert(std::atomic<int>::is_always_lock_free);
// Pages of slots that are never used are never touched, so they take no memory.
PartialOutput partialOutputs[kPartialOutputSlots];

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

int rememberPartialOutput(std::string_view name) {
  if (name.size() >= kCapacity) return -1;
  for (int slot = 0; slot < kPartialOutputSlots; ++slot) {
    PartialOutput& output = partialOutputs[slot];
    int expected = kFree;
    if (!output.state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(output.name, name.data(), name.size());
    output.name[name.size()] = '\0';
    output.state.store(kHolding);
    return slot;
  }
  return -1;
}

void forgetPartialOutput(int slot) {
  if (slot >= 0 && slot < kPartialOutputSlots) partialOutputs[slot].state.store(kFree);
}

void suspend() {
  restoreTerminalMode();
  if (resetLength > 0) {
    ssize_t ignored = ::write(STDOUT_FILENO, resetBytes, static_cast<std::size_t>(resetLength));
    (void)ignored;
  }
}

void cleanUp() {
  for (PartialOutput& output : partialOutputs) {
    if (output.state.load() == kHolding) ::unlink(output.name);
  }
  suspend();
}

}  // namespace kestralo::platform::emergency
