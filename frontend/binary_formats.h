// Files that are no ANSI art: pictures, archives, sound and programs, told by the signature
// their first bytes carry. Art packs hold them beside the drawings, and a run over "*.*"
// skips them rather than writing their bytes out again as a drawing.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/files.h"

namespace kestralo {

// The most leading bytes of a file that any signature looks at.
inline constexpr std::size_t kSignatureBytes = 512;

// The name of the binary format whose signature `firstBytes` (the first bytes of a file, as
// many as it has up to kSignatureBytes) begins with ("PNG image"), or empty when none does.
std::string_view binaryFormatOf(std::string_view firstBytes);

// binaryFormatOf for an open file, read at its start without moving its position; empty also
// when the file cannot be read (the conversion then finds that out).
std::string_view binaryFormatOfFile(platform::Files& files, int handle);

}  // namespace kestralo
