#include "frontend/binary_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestralo {
namespace {

using namespace std::string_view_literals;

// The first bytes of real files of each kind, as their programs write them.
TEST(BinaryFormats, AreToldByTheirFirstBytes) {
  const struct {
    std::string_view bytes;
    std::string_view format;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, "PNG image"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"sv, "JPEG image"},
      {"GIF89a\x50\0"sv, "GIF image"},
      {"RIFF\x24\x08\0\0WEBPVP8 "sv, "WebP image"},
      {"PK\x03\x04\x14\0\0\0\x08\0"sv, "ZIP archive"},
      {"Rar!\x1a\x07\x01\0"sv, "RAR archive"},
      {"7z\xBC\xAF\x27\x1C\0\x04"sv, "7z archive"},
      {"\x1F\x8B\x08\0\0\0\0\0"sv, "gzip data"},
      {"BZh91AY&SY\x12\x34"sv, "bzip2 data"},
      {"\xFD\x37zXZ\0\0\x04"sv, "xz data"},
      {"\x7F\x45LF\x02\x01\x01"sv, "ELF program"},
      {"%PDF-1.7\n"sv, "PDF document"},
      {"ID3\x03\0\0\0\0\x1f\x76TIT2"sv, "MP3 audio"},
      {"RIFF\x24\x08\0\0WAVEfmt "sv, "WAV audio"},
      {"\x1a\x0b-lh5-\x10\0"sv, "LHA archive"},
      {"MThd\0\0\0\x06\0\x01"sv, "MIDI music"},
  };
  for (const auto& c : cases) EXPECT_EQ(binaryFormatOf(c.bytes), c.format) << c.format;

  std::string tar(512, '\0');
  tar.replace(0, 9, "notes.txt");
  tar.replace(257, 8, "ustar\0\x30\x30"sv);  // "ustar", NUL, "00"
  EXPECT_EQ(binaryFormatOf(tar), "tar archive");
  // An XBin is a picture that /Z converts (binary_pictures.h), no format to skip.
  EXPECT_EQ(binaryFormatOf("XBIN\x1a\x50\0\x19\0\x10\x0e"sv), "");
}

// Drawings and texts that begin like a signature, and signatures cut short.
TEST(BinaryFormats, NoTextIsTakenForOne) {
  // Several share a real prefix but lack what must follow: RIFFRAFF has no WEBP or WAVE at offset
  // 8, and PK is followed by CR LF instead of the bytes 3 and 4.
  const std::string_view texts[] = {
      ""sv,
      "\x1b[0;1;33mPKZIP 2.04g by the PK crew"sv,
      "PK\r\n"sv,
      "RIFFRAFF and friends present\r\n"sv,
      "BZh9 is how a bzip2 file begins"sv,
      "ID3 tags in mp3 files\r\n"sv,
      "GIF8"sv,
      "\x89PNG"sv,
      "%PDF"sv,
      "\xDB\xDB\xB2\xB1\xB0 \xDC\xDF"sv,  // blocks and shades of CP437
      "\xFF\xFF\xFF  blanks first"sv,
  };
  for (std::string_view text : texts) EXPECT_EQ(binaryFormatOf(text), "") << text;
}

}  // namespace
}  // namespace kestralo
