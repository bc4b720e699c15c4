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

// The other way round, for failure messages: ESC as "ESC", other bytes outside the printable
// ASCII range as "\xhh".
inline std::string printable(std::string_view bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c == 27) {
      shown += "ESC";
    } else if (c < 32 || c > 126) {
      shown += "\\x";
      shown += "0123456789abcdef"[c >> 4];
      shown += "0123456789abcdef"[c & 15];
    } else {
      shown.push_back(static_cast<char>(c));
    }
  }
  return shown;
}

}  // namespace kestralo::testing
