#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>

namespace kestralo::platform {
namespace {

TEST(KeyLength, SplitsWaitingBytesIntoKeys) {
  struct Case {
    std::string pending;
    bool complete;
    std::size_t length;
  };
  const Case cases[] = {
      {"", true, 0},
      {"x", false, 1},
      {"\x03", false, 1},       // Ctrl-C
      {"\x1b", true, 1},        // a lone Escape, once nothing more arrives
      {"\x1b", false, 0},       // ... but it may still be the start of a sequence
      {"\x1b[A", false, 3},     // arrow
      {"\x1b[15~x", false, 5},  // function key, then another key
      {"\x1b[1;5C", false, 6},  // Ctrl-arrow
      {"\x1b[1;5", false, 0},   // incomplete
      {"\x1b[1;5", true, 5},    // taken as it stands when nothing more arrives
      {"\x1bOP", false, 3},     // F1 in application mode
      {"\x1bO", false, 0},
      {"\x1bx", false, 2},       // Alt-x
      {"\x1b\x1b[A", false, 1},  // Escape, then an arrow
      {"\x1b[\x03", false, 2},   // a broken sequence does not swallow Ctrl-C
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyLength(c.pending, c.complete), c.length)
        << "pending of " << c.pending.size() << " bytes, complete " << c.complete;
  }
}

}  // namespace
}  // namespace kestralo::platform
