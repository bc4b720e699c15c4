// The record of a picture stored as cells (XBin, BIN) written as ANSI.
#include <gtest/gtest.h>

#include <string>

#include "frontend/sauce.h"

namespace kestralo {
namespace {

unsigned byteOf(const std::string& record, std::size_t offset) {
  return static_cast<unsigned char>(record[record.size() - kSauceRecordSize + offset]);
}

unsigned wordOf(const std::string& record, std::size_t offset) {
  return byteOf(record, offset) | byteOf(record, offset + 1) << 8;
}

TEST(AnsiPictureRecord, TheInputsRecordAsAnsiOfThePicturesSize) {
  // A BinaryText record of 160 columns with a title, a comment and letter spacing.
  std::string input = "SAUCE00Gorilla";
  input.resize(kSauceRecordSize, ' ');
  input[94] = 5, input[95] = 80, input[104] = 1, input[105] = 0x03;
  const std::string metadata =
      "\x1a"
      "COMNT" +
      std::string(64, 'c') + input;
  const std::string record = ansiPictureRecord(metadata, 160, 89, false, 7000);
  ASSERT_EQ(record.size(), metadata.size());
  EXPECT_EQ(record.substr(0, 1 + 5 + 64), metadata.substr(0, 1 + 5 + 64));  // the comments
  EXPECT_EQ(record.substr(70, 14), "SAUCE00Gorilla");
  EXPECT_EQ(record.substr(70 + 7, 83), input.substr(7, 83));  // title, author, group, date
  EXPECT_EQ(wordOf(record, 90) | wordOf(record, 92) << 16, 7000u);
  EXPECT_EQ(byteOf(record, 94), 1u);
  EXPECT_EQ(byteOf(record, 95), 1u);
  EXPECT_EQ(wordOf(record, 96), 160u);
  EXPECT_EQ(wordOf(record, 98), 89u);
  EXPECT_EQ(byteOf(record, 104), 1u);
  EXPECT_EQ(byteOf(record, 105), 0u);
  EXPECT_EQ(record.substr(record.size() - 22), "IBM VGA" + std::string(15, '\0'));
  // The record is found as that of an ANSI drawing of its width and iCE flag.
  const std::string file = std::string(7000, 'x') + ansiPictureRecord(metadata, 132, 2, true, 7000);
  const SauceLayout layout = findSauce(file.size(), file);
  EXPECT_EQ(layout.contentLength, 7000u);
  EXPECT_EQ(layout.width, 132);
  EXPECT_TRUE(layout.iceColours);
}

TEST(AnsiPictureRecord, ANewOneWhereTheInputHasNone) {
  const std::string file = std::string(300, 'x') + ansiPictureRecord("", 200, 55, true, 300);
  ASSERT_EQ(file.size(), 300 + 1 + kSauceRecordSize);
  EXPECT_EQ(file.substr(300, 8), "\x1aSAUCE00");
  const SauceLayout layout = findSauce(file.size(), file);
  EXPECT_EQ(layout.contentLength, 300u);
  EXPECT_EQ(layout.width, 200);
  EXPECT_TRUE(layout.iceColours);
  EXPECT_EQ(wordOf(file, 98), 55u);
  EXPECT_EQ(wordOf(file, 90), 300u);
}

}  // namespace
}  // namespace kestralo
