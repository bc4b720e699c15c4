#include "frontend/binary_pictures.h"

#include <algorithm>

namespace kestralo {

namespace {

bool endsInBin(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view end = name.substr(name.size() - 4);
  return end[0] == '.' && (end[1] | 0x20) == 'b' && (end[2] | 0x20) == 'i' &&
         (end[3] | 0x20) == 'n';
}

}  // namespace

BinaryPictureKind binaryPictureKindOf(std::string_view name, std::string_view firstBytes,
                                      const SauceLayout& layout) {
  if (firstBytes.starts_with("XBIN\x1a")) return BinaryPictureKind::xbin;
  if (layout.metadataLength > 0) {
    return layout.dataType == kSauceBinaryText ? BinaryPictureKind::bin : BinaryPictureKind::none;
  }
  return endsInBin(name) ? BinaryPictureKind::bin : BinaryPictureKind::none;
}

BinaryPictureKind binaryPictureKindOfFile(platform::Files& files, int handle,
                                          std::string_view name) {
  const std::int64_t length = files.length(handle);
  if (length <= 0) return BinaryPictureKind::none;
  std::string firstBytes(5, '\0');
  const std::int64_t got = files.readAt(handle, 0, firstBytes.data(), firstBytes.size());
  firstBytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  // The record alone tells its kind.
  std::string record(std::min<std::size_t>(static_cast<std::size_t>(length), kSauceRecordSize),
                     '\0');
  if (files.readAt(handle, length - static_cast<std::int64_t>(record.size()), record.data(),
                   record.size()) != static_cast<std::int64_t>(record.size()))
    record.clear();
  return binaryPictureKindOf(name, firstBytes,
                             findSauce(static_cast<std::uint64_t>(length), record));
}

std::string_view binaryPictureName(BinaryPictureKind kind) {
  return kind == BinaryPictureKind::xbin ? "XBin picture" : "BIN picture";
}

BinaryPictureConversion convertBinaryPicture(std::string_view file, BinaryPictureKind kind,
                                             const DisplayTarget& target) {
  const SauceLayout layout =
      findSauce(file.size(), file.substr(file.size() - std::min(file.size(), kSauceTailSize)));
  const std::string_view content = file.substr(0, layout.contentLength);
  BinaryPictureConversion conversion;
  BinaryPicture picture;
  conversion.fault = kind == BinaryPictureKind::xbin
                         ? readXBin(content, picture)
                         : readBin(content, binaryTextWidth(layout),
                                   layout.dataType == kSauceBinaryText && layout.iceFlag, picture);
  if (conversion.fault != BinaryPictureFault::none) return conversion;
  BinaryPictureOutput output = writeBinaryPicture(picture, target);
  conversion.output = std::move(output.bytes);
  if (target.keepsRecord) {
    conversion.output +=
        ansiPictureRecord(file.substr(layout.contentLength), picture.width, picture.height,
                          picture.iceColours, conversion.output.size());
  }
  if (output.ownFont) conversion.note = "its own font is not kept";
  if (output.standInGlyphs > 0) {
    if (!conversion.note.empty()) conversion.note += "; ";
    conversion.note += std::to_string(output.standInGlyphs) +
                       (output.standInGlyphs == 1 ? " control glyph" : " control glyphs") +
                       " shown by a stand-in";
  }
  return conversion;
}

}  // namespace kestralo
