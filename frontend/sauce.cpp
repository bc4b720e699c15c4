/*
 * Finds the SAUCE record that may close a drawing and writes the one that closes an output.
 * findSauce works backwards from the end of the file over record, comment block and Ctrl-Z, and
 * gives the lengths of content and metadata with the record's fields. ansiPictureRecord reuses
 * such metadata or builds it anew, then has setSauceFileSize fill in the size.
 */
#include "frontend/sauce.h"

#include <algorithm>

#include "engine/screen_model.h"

namespace kestralo {
namespace {

// Offsets count from the record's first byte, so code holding a longer string first finds where
// its last kSauceRecordSize bytes begin.
constexpr std::size_t kFileSizeOffset = 90;
constexpr std::size_t kDataTypeOffset = 94;
constexpr std::size_t kFileTypeOffset = 95;
constexpr std::size_t kTInfo1Offset = 96;
constexpr std::size_t kTInfo2Offset = 98;
constexpr std::size_t kTInfoSOffset = 106;
constexpr std::size_t kTInfoSSize = 22;
constexpr std::size_t kCommentCountOffset = 104;
constexpr std::size_t kFlagsOffset = 105;
constexpr unsigned char kIceColoursFlag = 1;
constexpr char kEndOfFile = 26;

constexpr unsigned char kCharacterData = 1;
constexpr unsigned char kLastTextFileType = 2;  // 0 plain text, 1 ANSI, 2 ANSI animation

bool isRecord(std::string_view bytes) {
  return bytes.size() >= kSauceRecordSize && bytes.substr(0, 7) == "SAUCE00";
}

// The width the record gives, or 0.
int recordWidth(std::string_view record) {
  // Unsigned, since a byte above 127 could otherwise turn negative and spoil the comparisons and
  // the width.
  const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(record[offset]); };
  if (byte(kDataTypeOffset) != kCharacterData || byte(kFileTypeOffset) > kLastTextFileType)
    return 0;
  // Low byte first: 0x2C, 0x01 gives 44 + 256 = 300.
  const int width = byte(kTInfo1Offset) | byte(kTInfo1Offset + 1) << 8;
  return width >= kMinWidth ? width : 0;
}

bool recordIceColours(std::string_view record) {
  const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(record[offset]); };
  return byte(kDataTypeOffset) == kCharacterData && byte(kFileTypeOffset) <= kLastTextFileType &&
         (byte(kFlagsOffset) & kIceColoursFlag) != 0;
}

}  // namespace

// `tail` must be the file's last bytes. A comment block that starts before it goes unrecognised
// and stays content.
SauceLayout findSauce(std::uint64_t fileLength, std::string_view tail) {
  SauceLayout layout{fileLength, 0};
  if (fileLength < kSauceRecordSize || tail.size() < kSauceRecordSize) return layout;
  const std::string_view record = tail.substr(tail.size() - kSauceRecordSize);
  if (!isRecord(record)) return layout;

  std::size_t metadata = kSauceRecordSize;
  const auto comments = static_cast<unsigned char>(record[kCommentCountOffset]);
  const std::size_t block = kSauceCommentHeaderSize + kSauceCommentLineSize * comments;
  // The count alone proves nothing: the block must fit in the tail and start with its mark, or its
  // bytes stay content.
  if (comments > 0 && tail.size() >= metadata + block &&
      tail.substr(tail.size() - metadata - block, kSauceCommentHeaderSize) == "COMNT")
    metadata += block;
  // Takes one Ctrl-Z; further ones before it stay content.
  if (tail.size() > metadata && tail[tail.size() - metadata - 1] == kEndOfFile) ++metadata;

  layout.metadataLength = metadata;
  layout.contentLength = fileLength - metadata;
  // With another record directly in front, width and iceColours keep their defaults, while the raw
  // fields below are still filled.
  const bool secondRecord = tail.size() >= metadata + kSauceRecordSize &&
                            isRecord(tail.substr(tail.size() - metadata - kSauceRecordSize));
  if (!secondRecord) {
    layout.width = recordWidth(record);
    layout.iceColours = recordIceColours(record);
  }
  layout.dataType = static_cast<unsigned char>(record[kDataTypeOffset]);
  layout.fileType = static_cast<unsigned char>(record[kFileTypeOffset]);
  layout.iceFlag = (static_cast<unsigned char>(record[kFlagsOffset]) & kIceColoursFlag) != 0;
  return layout;
}

// Binary text keeps half its width in the file type: 80 means 160 columns, and 0 gives 0.
int binaryTextWidth(const SauceLayout& layout) {
  constexpr int kCustomaryWidth = 160;
  return layout.dataType == kSauceBinaryText ? 2 * layout.fileType : kCustomaryWidth;
}

std::string ansiPictureRecord(std::string_view metadata, int width, int height, bool iceColours,
                              std::uint64_t fileSize) {
  std::string record;
  if (metadata.size() >= kSauceRecordSize) {
    // The viewers cut off the byte in front of the record as the Ctrl-Z that ends the
    // drawing, which a picture's output never ends with.
    record = metadata;
    if (record.front() != kEndOfFile) record.insert(record.begin(), kEndOfFile);
  } else {
    // Ctrl-Z, then "SAUCE" "00" and blank title, author, group and date.
    record = std::string(1, kEndOfFile) + "SAUCE00" + std::string(35 + 20 + 20 + 8, ' ');
    // The text so far fills 7 + 83 = 90 record bytes, just up to the file size field; the rest
    // starts as zeros.
    record.resize(1 + kSauceRecordSize, '\0');
  }
  // Counted from the end, as a Ctrl-Z and perhaps comments stand in front.
  const std::size_t at = record.size() - kSauceRecordSize;
  const auto word = [&](std::size_t offset, int value) {
    record[at + offset] = static_cast<char>(value & 0xFF);
    record[at + offset + 1] = static_cast<char>((value >> 8) & 0xFF);
  };
  record[at + kDataTypeOffset] = static_cast<char>(kCharacterData);
  record[at + kFileTypeOffset] = 1;  // ANSI
  word(kTInfo1Offset, width);
  word(kTInfo2Offset, height);
  word(kTInfo2Offset + 2, 0);
  word(kTInfo2Offset + 4, 0);
  // Replaces the whole byte, so other flags of a reused record are cleared.
  record[at + kFlagsOffset] = static_cast<char>(iceColours ? kIceColoursFlag : 0);
  constexpr std::string_view kStandardFont = "IBM VGA";
  // Zeroes the field first, so no end of a longer old font name survives.
  record.replace(at + kTInfoSOffset, kTInfoSSize, kTInfoSSize, '\0');
  record.replace(at + kTInfoSOffset, kStandardFont.size(), kStandardFont);
  setSauceFileSize(record, fileSize);
  return record;
}

void setSauceFileSize(std::string& metadata, std::uint64_t size) {
  if (metadata.size() < kSauceRecordSize) return;
  const std::size_t field = metadata.size() - kSauceRecordSize + kFileSizeOffset;
  // The field has four bytes: a larger size is stored as the maximum instead of wrapping round.
  const std::uint64_t value = std::min<std::uint64_t>(size, 0xFFFFFFFFu);
  for (int i = 0; i < 4; ++i) metadata[field + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace kestralo
