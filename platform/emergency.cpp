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
static_assert(std::atomic<int>::is_always_lock_free);
using SlotName = char[kCapacity];

// The slots in use: a table that is replaced by a larger one only while no slot holds a
// name, so that a handler sees either table whole. Tables that are replaced stay allocated.
// The states lie apart from the names, whose memory is touched only when a slot is used.
struct SlotTable {
  int count;
  std::atomic<int>* states;
  SlotName* names;
  SlotTable* replaced;  // the table before, kept
};
std::atomic<int> firstStates[4];
SlotName firstNames[4];
SlotTable firstTable{4, firstStates, firstNames, nullptr};
std::atomic<SlotTable*> slotTable{&firstTable};
static_assert(std::atomic<SlotTable*>::is_always_lock_free);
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

void reservePartialOutputs(int count) {
  if (count <= slotTable.load()->count) return;
  const auto slots = static_cast<std::size_t>(count);
  auto* table =
      new SlotTable{count, new std::atomic<int>[slots], new SlotName[slots], slotTable.load()};
  for (std::size_t slot = 0; slot < slots; ++slot) table->states[slot].store(kFree);
  slotTable.store(table);
}

int rememberPartialOutput(std::string_view name) {
  if (name.size() >= kCapacity) return -1;
  SlotTable& table = *slotTable.load();
  for (int slot = 0; slot < table.count; ++slot) {
    int expected = kFree;
    if (!table.states[slot].compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(table.names[slot], name.data(), name.size());
    table.names[slot][name.size()] = '\0';
    table.states[slot].store(kHolding);
    return slot;
  }
  return -1;
}

void forgetPartialOutput(int slot) {
  SlotTable& table = *slotTable.load();
  if (slot >= 0 && slot < table.count) table.states[slot].store(kFree);
}

void suspend() {
  restoreTerminalMode();
  if (resetLength > 0) {
    ssize_t ignored = ::write(STDOUT_FILENO, resetBytes, static_cast<std::size_t>(resetLength));
    (void)ignored;
  }
}

void cleanUp() {
  const SlotTable& table = *slotTable.load();
  for (int slot = 0; slot < table.count; ++slot) {
    if (table.states[slot].load() == kHolding) ::unlink(table.names[slot]);
  }
  suspend();
}

}  // namespace kestralo::platform::emergency
