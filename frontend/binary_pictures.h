// The pictures stored as cells (XBin and BIN files, picture/binary_picture.h) as the run meets
// them: which files they are, and their conversion to the ANSI (or UTF-8) of a display target,
// with the SAUCE record that tells a viewer their width.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/sauce.h"
#include "picture/binary_picture.h"
#include "picture/display_target.h"
#include "platform/files.h"

namespace kestralo {

enum class BinaryPictureKind { none, xbin, bin };

// The kind of a file named `name` whose first bytes are `firstBytes` and whose metadata is
// `layout`: an XBin by its signature; a BIN when its SAUCE record says BinaryText, or when its
// name ends in ".BIN" (any case) and it has no record of another kind.
BinaryPictureKind binaryPictureKindOf(std::string_view name, std::string_view firstBytes,
                                      const SauceLayout& layout);

// binaryPictureKindOf for an open file, read without moving its position; none also when it
// cannot be read (the conversion then finds that out).
BinaryPictureKind binaryPictureKindOfFile(platform::Files& files, int handle,
                                          std::string_view name);

// "XBin picture", "BIN picture".
std::string_view binaryPictureName(BinaryPictureKind kind);

struct BinaryPictureConversion {
  BinaryPictureFault fault = BinaryPictureFault::none;
  std::string output;  // the target's output and, where the target keeps one, its SAUCE record
  // What the output could not carry, for the report line ("its own font is not kept"); empty
  // when it carries everything.
  std::string note;
};

// Converts a whole file of `kind` (its bytes, metadata included) for `target`.
BinaryPictureConversion convertBinaryPicture(std::string_view file, BinaryPictureKind kind,
                                             const DisplayTarget& target);

}  // namespace kestralo
