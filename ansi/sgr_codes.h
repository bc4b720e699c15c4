// The SGR vocabulary of ANSI art: PC colour order against ANSI colour order, and the
// parameter fragments that set colours, intensity and blink. They are fixed, so they are
// built at compile time.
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

}  // namespace kestralo
