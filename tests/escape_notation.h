// Byte streams written readably in tests: "ESC" in a literal stands for the byte 27. Free of
// the engine, so that the look checks' own renderer can use it too.
#pragma once

#include <string>
#include <string_view>

namespace kestralo::testing {

inline std::string esc(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 3) == "ESC") {
      bytes.push_back('\x1b');
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

}  // namespace kestralo::testing
