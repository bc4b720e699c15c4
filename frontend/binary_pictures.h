// The pictures stored as cells (XBin and BIN files, picture/binary_picture.h) as an input
// meets the conversion: which inputs they are, and their conversion to the ANSI (or UTF-8)
// of a display target, with the SAUCE record that tells a viewer their width.
#pragma once

#include <string>
#include <string_view>

#include "frontend/sauce.h"
#include "picture/display_target.h"

namespace kestralo {

enum class BinaryPictureKind { none, xbin, bin };

// The first bytes of an input that binaryPictureKindOf looks at.
inline constexpr std::size_t kBinaryPictureSignatureBytes = 5;

// The kind of an input whose first bytes are `firstBytes` and whose metadata is `layout`: an
// XBin by its signature; a BIN when its SAUCE record says BinaryText, or when it has a name
// (`name`, empty for an input without one), that name ends in ".BIN" (any case) and the input
// has no record of another kind.
BinaryPictureKind binaryPictureKindOf(std::string_view name, std::string_view firstBytes,
                                      const SauceLayout& layout);

// "XBin picture", "BIN picture".
std::string_view binaryPictureName(BinaryPictureKind kind);

struct BinaryPictureConversion {
  // Why the picture is not converted ("XBin picture, cut short in its cells"); empty when it
  // is. Nothing of a picture that is not converted is written.
  std::string skipReason;
  std::string output;  // the target's output and, where the target keeps one, its SAUCE record
  // What the output could not carry, for the report line ("its own font is not kept"); empty
  // when it carries everything.
  std::string note;
  int width = 0;
  bool iceColours = false;
};

// Converts a picture of `kind` for `target`: `content` is the input before its metadata,
// `metadata` the metadata (findSauce's, empty for none) and `layout` what findSauce found.
BinaryPictureConversion convertBinaryPicture(std::string_view content, std::string_view metadata,
                                             const SauceLayout& layout, BinaryPictureKind kind,
                                             const DisplayTarget& target);

}  // namespace kestralo
