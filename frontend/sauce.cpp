#include "frontend/sauce.h"

#include <algorithm>

namespace kestralo {
namespace {

constexpr std::size_t kCommentCountOffset = 104;
constexpr std::size_t kFileSizeOffset = 90;
constexpr char kEndOfFile = 26;

}  // namespace

SauceLayout findSauce(std::uint64_t fileLength, std::string_view tail) {
  SauceLayout layout{fileLength, 0};
  if (fileLength < kSauceRecordSize || tail.size() < kSauceRecordSize) return layout;
  const std::string_view record = tail.substr(tail.size() - kSauceRecordSize);
  if (record.substr(0, 7) != "SAUCE00") return layout;

  std::size_t metadata = kSauceRecordSize;
  const auto comments = static_cast<unsigned char>(record[kCommentCountOffset]);
  const std::size_t block = kSauceCommentHeaderSize + kSauceCommentLineSize * comments;
  if (comments > 0 && tail.size() >= metadata + block &&
      tail.substr(tail.size() - metadata - block, kSauceCommentHeaderSize) == "COMNT")
    metadata += block;
  if (tail.size() > metadata && tail[tail.size() - metadata - 1] == kEndOfFile) ++metadata;

  layout.metadataLength = metadata;
  layout.contentLength = fileLength - metadata;
  return layout;
}

void setSauceFileSize(std::string& metadata, std::uint64_t size) {
  if (metadata.size() < kSauceRecordSize) return;
  const std::size_t field = metadata.size() - kSauceRecordSize + kFileSizeOffset;
  const std::uint64_t value = std::min<std::uint64_t>(size, 0xFFFFFFFFu);
  for (int i = 0; i < 4; ++i) metadata[field + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace kestralo
