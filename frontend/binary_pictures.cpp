/*
 * Recognises inputs that store a picture as cells and converts them for a display target.
 * binaryPictureKindOf chooses the kind, which in turn chooses the reader in convertBinaryPicture;
 * the picture read is then written for the target, with a new record where the target keeps one. A
 * fault ends the conversion early with only skipReason filled, so callers have to test that first.
 */
#include "frontend/binary_pictures.h"

#include "ansi/colours.h"
#include "picture/binary_picture.h"

namespace kestralo {

namespace {

bool endsInBin(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view end = name.substr(name.size() - 4);
  // Setting bit 0x20 turns a capital into its small letter ('B' 0x42 becomes 'b' 0x62), so any mix
  // of cases matches.
  return end[0] == '.' && (end[1] | 0x20) == 'b' && (end[2] | 0x20) == 'i' &&
         (end[3] | 0x20) == 'n';
}

// What the skip line tells of a fault.
std::string faultReason(BinaryPictureFault fault, const BinaryPicture& picture) {
  if (fault == BinaryPictureFault::tooWide) {
    // Needs the reader to have stored the width in the picture before it reported the fault.
    return std::to_string(picture.width) + " columns wide, at most " + std::to_string(kMaxWidth);
  }
  return std::string(faultText(fault));
}

// What the output could not carry of the picture, or empty.
std::string noteOf(const BinaryPictureOutput& output) {
  std::string note;
  if (output.ownFont) note = "its own font is not kept";
  if (output.standInGlyphs > 0) {
    if (!note.empty()) note += "; ";
    note += std::to_string(output.standInGlyphs) +
            (output.standInGlyphs == 1 ? " control glyph" : " control glyphs") +
            " shown by a stand-in";
  }
  return note;
}

}  // namespace

BinaryPictureKind binaryPictureKindOf(std::string_view name, std::string_view firstBytes,
                                      const SauceLayout& layout) {
  if (firstBytes.starts_with("XBIN\x1a")) return BinaryPictureKind::xbin;
  // Any metadata overrules the name: a ".BIN" file whose record gives another data type is no
  // picture.
  if (layout.metadataLength > 0) {
    return layout.dataType == kSauceBinaryText ? BinaryPictureKind::bin : BinaryPictureKind::none;
  }
  return endsInBin(name) ? BinaryPictureKind::bin : BinaryPictureKind::none;
}

std::string_view binaryPictureName(BinaryPictureKind kind) {
  return kind == BinaryPictureKind::xbin ? "XBin picture" : "BIN picture";
}

BinaryPictureConversion convertBinaryPicture(std::string_view content, std::string_view metadata,
                                             const SauceLayout& layout, BinaryPictureKind kind,
                                             const DisplayTarget& target) {
  BinaryPictureConversion conversion;
  BinaryPicture picture;
  // The size is checked first, so no reader runs on content above the limit. Any kind but xbin is
  // read as BIN, so callers have to rule out none.
  const BinaryPictureFault fault =
      content.size() > kMaxBinaryPictureBytes ? BinaryPictureFault::tooLarge
      : kind == BinaryPictureKind::xbin
          ? readXBin(content, picture)
          : readBin(content, binaryTextWidth(layout),
                    layout.dataType == kSauceBinaryText && layout.iceFlag, picture);
  if (fault != BinaryPictureFault::none) {
    conversion.skipReason =
        std::string(binaryPictureName(kind)) + ", " + faultReason(fault, picture);
    return conversion;
  }
  BinaryPictureOutput output = writeBinaryPicture(picture, target);
  conversion.output = std::move(output.bytes);
  if (target.keepsRecord) {
    // The size passed is that of the picture's bytes alone, as the argument is evaluated before
    // the record is appended.
    conversion.output += ansiPictureRecord(metadata, picture.width, picture.height,
                                           picture.iceColours, conversion.output.size());
  }
  conversion.note = noteOf(output);
  conversion.width = picture.width;
  conversion.iceColours = picture.iceColours;
  return conversion;
}

}  // namespace kestralo
