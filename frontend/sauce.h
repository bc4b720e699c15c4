// Metadata records at the end of ANSI art files: a 128-byte record starting "SAUCE00", often
// with a "COMNT" comment block before it and a Ctrl-Z before both. The record is metadata,
// not drawing: it is kept verbatim (with its file size brought up to date) instead of being
// interpreted as text. It may also give the drawing's width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestralo {

inline constexpr std::size_t kSauceRecordSize = 128;
inline constexpr std::size_t kSauceCommentLineSize = 64;
inline constexpr std::size_t kSauceCommentHeaderSize = 5;  // "COMNT"
// The most bytes at the end of a file that can belong to the metadata: a full comment block
// of 255 lines, its header, the record and the Ctrl-Z before them.
inline constexpr std::size_t kSauceMaxMetadataSize =
    1 + kSauceCommentHeaderSize + 255 * kSauceCommentLineSize + kSauceRecordSize;
// The bytes at the end of a file that findSauce looks at: the most metadata, and room for a
// second record right before it.
inline constexpr std::size_t kSauceTailSize = kSauceMaxMetadataSize + kSauceRecordSize;

struct SauceLayout {
  std::uint64_t contentLength = 0;   // bytes before the metadata: the drawing
  std::uint64_t metadataLength = 0;  // 0 when the file carries no record
  // The drawing's width as the record gives it, also one wider than a drawing may be
  // (kMaxWidth); 0 for none.
  int width = 0;
  bool iceColours = false;  // the record sets the iCE flag: blink shows as a bright background
  // The record's kind (0 for none, as for a record of DataType None) and its iCE flag,
  // whatever the kind.
  int dataType = 0;
  int fileType = 0;
  bool iceFlag = false;
};

inline constexpr int kSauceBinaryText = 5;

// The width of a BIN picture: FileType x 2 of a BinaryText record, else 160.
int binaryTextWidth(const SauceLayout& layout);

// Finds the metadata of a file of `fileLength` bytes whose last bytes are `tail` (at most
// kSauceTailSize of them; fewer only when the file is shorter).
//
// The record gives the width when it describes a character file (DataType 1) of plain text,
// ANSI or ANSI animation (FileType 0, 1 or 2) and its TInfo1 is 8 or more. A record right
// before the metadata makes the width doubtful, so a file with two records gives none. The
// iCE flag is bit 0 of TFlags, read for the same kinds of files.
SauceLayout findSauce(std::uint64_t fileLength, std::string_view tail);

// The metadata of a picture that was no ANSI (an XBin or BIN file) written as ANSI of `width`
// columns and `height` rows: the input's `metadata` (findSauce's, with its comments; title,
// author, group and date kept) as a record of ANSI (DataType 1, FileType 1) with that width and
// height, the iCE flag as `iceColours` says and the standard font's name; a new record with
// those where `metadata` is empty. It starts with a Ctrl-Z, as a record after ANSI art does.
// Its FileSize is `fileSize`.
std::string ansiPictureRecord(std::string_view metadata, int width, int height, bool iceColours,
                              std::uint64_t fileSize);

// Sets the record's FileSize field (little-endian, at offset 90 of the record, which is the
// last 128 bytes of `metadata`) to `size`, or to the largest value it can hold.
void setSauceFileSize(std::string& metadata, std::uint64_t size);

}  // namespace kestralo
