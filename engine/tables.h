// The code tables of the interpreter: the control bytes that end a run of text and the bytes
// of an escape sequence. They are fixed, so they are built at compile time.
#pragma once

#include <array>
#include <string_view>

#include "ansi/sgr_codes.h"

namespace kestralo {

// BEL, BS, HT, LF, FF, CR, ESC: the bytes that end a run of text.
inline constexpr std::string_view ControlSet = "\x07\x08\x09\x0A\x0C\x0D\x1B";

inline constexpr std::array<bool, 256> kIsControl = [] {
  std::array<bool, 256> table{};
  for (char c : ControlSet) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

constexpr bool isControlByte(unsigned char c) {
  return kIsControl[c];
}

// The bytes of a bracketed escape sequence, by their position in this list: positions 18 to
// 29 (";", "?", digits) are parameter bytes; every other byte, also one not in the list,
// ends the sequence as its final byte.
inline constexpr std::string_view kFinalBytes = "mABCDHfsuKJLM@Pnr;?0123456789";
inline constexpr std::size_t kFirstParameterPosition = 18;

inline constexpr std::array<bool, 256> kIsParameter = [] {
  std::array<bool, 256> table{};
  for (std::size_t i = kFirstParameterPosition - 1; i < kFinalBytes.size(); ++i)
    table[static_cast<unsigned char>(kFinalBytes[i])] = true;
  return table;
}();

constexpr bool isParameterByte(unsigned char c) {
  return kIsParameter[c];
}

}  // namespace kestralo
