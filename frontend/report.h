// The texts the conversion run shows: names, progress and the report line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace kestralo {

// The output of an input: the bytes before the first "." followed by ".NEW".
std::string outputNameFor(std::string_view name);

// A name as it may be shown: control bytes (below 32, and 127), bytes that are not part of a
// well-formed UTF-8 character, and UTF-8 control characters appear as "?", so a file name
// cannot send sequences to the terminal.
std::string printableName(std::string_view name);

// The share of the input read so far in the form "###.#%": rounded to one decimal,
// right-aligned in five characters, then "%".
std::string progressText(std::int64_t bytesRead, std::int64_t oldSize);

// The report line of a converted file, written over the "Optimizing..." line from its
// column 1: the name, then its fields at columns 15, 40, 52 and 64 (a field that is already
// past its column starts a new line), and the line end.
void printReport(platform::Console& console, std::string_view name, std::string_view outputName,
                 std::int64_t oldSize, std::int64_t newSize);

}  // namespace kestralo
