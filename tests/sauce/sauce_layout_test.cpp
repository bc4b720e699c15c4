/*
 * Checks where a file's drawing ends and its SAUCE metadata begins, using byte strings built in
 * memory. Small builders make a record and a comment block, which are joined to a drawing, and the
 * lengths found are compared with hand-counted ones. The size field is then overwritten in place
 * and read back.
 */
#include <gtest/gtest.h>

#include "frontend/sauce.h"

namespace kestralo {
namespace {

std::string record(unsigned char comments) {
  std::string bytes = "SAUCE00";
  bytes.resize(kSauceRecordSize, ' ');
  // Set independently of any comment block, so a case can make the two disagree.
  bytes[104] = static_cast<char>(comments);
  return bytes;
}

std::string commentBlock(int lines) {
  return "COMNT" + std::string(kSauceCommentLineSize * lines, 'c');
}

struct LayoutCase {
  const char* name;
  std::string file;
  std::uint64_t metadataLength;
};

TEST(SauceLayout, FindsTheMetadata) {
  const std::string art = "\x1b[0;1;33mART\r\n";
  // A block counts only if its size matches the record: one line gives 5 + 64 = 69 bytes, but a
  // count of 2 needs 133, so the block stays content.
  const LayoutCase cases[] = {
      {"record, comments and Ctrl-Z", art + "\x1a" + commentBlock(2) + record(2),
       1 + 5 + 128 + 128},
      {"record alone", art + record(0), 128},
      {"record and Ctrl-Z", art + "\x1a" + record(0), 129},
      {"comment count without a block", art + "\x1a" + record(3), 129},
      {"block of another size", art + commentBlock(1) + record(2), 128},
      {"record is the whole file", record(0), 128},
      {"record in the middle", art + record(0) + art, 0},
      {"127 bytes ending in part of a record", std::string(120, 'x') + "SAUCE00", 0},
      {"no record", art, 0},
      {"Ctrl-Z without a record", art + "\x1a", 0},
  };
  for (const auto& c : cases) {
    const SauceLayout layout = findSauce(c.file.size(), c.file);
    EXPECT_EQ(layout.metadataLength, c.metadataLength) << c.name;
    EXPECT_EQ(layout.contentLength, c.file.size() - c.metadataLength) << c.name;
  }
}

// Only the file's last bytes are handed over for a large file.
TEST(SauceLayout, WorksOnTheTailOfALargeFile) {
  // The largest one-byte count: 1 + 5 + 255 * 64 + 128 = 16454 bytes.
  const std::string tail = "\x1a" + commentBlock(255) + record(255);
  ASSERT_EQ(tail.size(), kSauceMaxMetadataSize);
  const SauceLayout layout = findSauce(1'000'000, tail);
  EXPECT_EQ(layout.metadataLength, kSauceMaxMetadataSize);
  EXPECT_EQ(layout.contentLength, 1'000'000 - kSauceMaxMetadataSize);
}

TEST(SauceLayout, FileSizeIsLittleEndian) {
  std::string metadata = "\x1a" + record(0);
  // No byte of this value is zero, which would end the expected literal early.
  setSauceFileSize(metadata, 0x01020304);
  EXPECT_EQ(metadata.substr(1 + 90, 4), "\x04\x03\x02\x01");
  // 2^32 needs a fifth byte, so the field saturates instead of wrapping to 0.
  setSauceFileSize(metadata, 0x1'0000'0000ull);
  EXPECT_EQ(metadata.substr(1 + 90, 4), "\xff\xff\xff\xff");
  EXPECT_EQ(metadata.size(), 129u);
}

}  // namespace
}  // namespace kestralo
