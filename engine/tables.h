// The code tables of the engine: colour order, SGR fragments and the control bytes that end
// a run of text. They are fixed, so they are built at compile time.
#pragma once

#include <array>
#include <string_view>

namespace kestralo {

// PC colour order <-> ANSI colour order. The table is its own inverse.
inline constexpr std::array<int, 8> ColorMap = {0, 4, 2, 6, 1, 5, 3, 7};

// SGR fragments by PC colour; each begins with ";" so that fragments can be joined.
inline constexpr std::array<std::string_view, 8> ForegroundCodes = {";30", ";34", ";32", ";36",
                                                                    ";31", ";35", ";33", ";37"};
inline constexpr std::array<std::string_view, 8> BackgroundCodes = {";40", ";44", ";42", ";46",
                                                                    ";41", ";45", ";43", ";47"};

// The fragment from an old to a new intensity/blink state. Index: old intensity
// + 2 * old blink + 4 * new intensity + 8 * new blink. Switching either off needs a reset.
inline constexpr std::array<std::string_view, 16> IntensityBlinkCodes = {
    "",   ";0",   ";0", ";0",   ";1",   "",   ";0;1", ";0;1",
    ";5", ";0;5", "",   ";0;5", ";1;5", ";5", ";1",   ""};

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
