#include "frontend/binary_formats.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace kestralo {

namespace {

using namespace std::string_view_literals;

// Bytes that a format places at an offset of its files.
struct Mark {
  std::size_t offset = 0;
  std::string_view bytes;
};

// A format is told by one mark, or by two where the first alone could begin a text. Only
// signatures that no drawing begins with are listed: magic words with control bytes or NULs
// in or after them, and runs of bytes 128-255 that no row of CP437 glyphs begins with.
// Two-byte signatures that a text can begin with (BMP's "BM", DOS programs' "MZ") are left
// out.
struct Signature {
  std::string_view format;
  Mark first;
  Mark second{};
};

constexpr Signature kSignatures[] = {
    {"PNG image", {0, "\x89PNG\r\n\x1a\n"sv}},
    {"JPEG image", {0, "\xFF\xD8\xFF"sv}},
    {"GIF image", {0, "GIF87a"sv}},
    {"GIF image", {0, "GIF89a"sv}},
    {"TIFF image", {0, "II*\0"sv}},
    {"TIFF image", {0, "MM\0*"sv}},
    {"WebP image", {0, "RIFF"sv}, {8, "WEBP"sv}},
    {"ZIP archive", {0, "PK\x03\x04"sv}},
    {"ZIP archive", {0, "PK\x05\x06"sv}},  // an empty one
    {"ZIP archive", {0, "PK\x07\x08"sv}},  // one of several parts
    {"RAR archive", {0, "Rar!\x1a\x07"sv}},
    {"7z archive", {0, "7z\xBC\xAF\x27\x1C"sv}},
    {"LHA archive", {2, "-lh"sv}, {6, "-"sv}},
    {"CAB archive", {0, "MSCF\0\0\0\0"sv}},
    {"tar archive", {257, "ustar\0"sv}},
    {"tar archive", {257, "ustar  \0"sv}},
    {"gzip data", {0, "\x1F\x8B\x08"sv}},
    {"bzip2 data", {0, "BZh"sv}, {4, "1AY&SY"sv}},
    {"bzip2 data", {0, "BZh"sv}, {4, "\x17\x72\x45\x38\x50\x90"sv}},  // an empty one
    {"xz data", {0, "\xFD\x37zXZ\0"sv}},                              // FD, "7zXZ", NUL
    {"zstd data", {0, "\x28\xB5\x2F\xFD"sv}},
    {"lzip data", {0, "LZIP\x01"sv}},
    {"ELF program", {0, "\x7F\x45LF"sv}},  // DEL, "ELF"
    {"PDF document", {0, "%PDF-"sv}},
    {"Office document", {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv}},
    // An ID3 tag of version 2.2, 2.3 or 2.4 in front of the sound.
    {"MP3 audio", {0, "ID3\x02"sv}},
    {"MP3 audio", {0, "ID3\x03"sv}},
    {"MP3 audio", {0, "ID3\x04"sv}},
    {"WAV audio", {0, "RIFF"sv}, {8, "WAVE"sv}},
    {"AVI video", {0, "RIFF"sv}, {8, "AVI "sv}},
    {"MIDI music", {0, "MThd\0\0\0\x06"sv}},
    {"MIDI music", {0, "RIFF"sv}, {8, "RMID"sv}},
    {"Ogg media", {0, "OggS\0"sv}},
    {"FLAC audio", {0, "fLaC\0\0\0\x22"sv}},
    {"FLAC audio", {0, "fLaC\x80\0\0\x22"sv}},
};

constexpr bool withinSignatureBytes() {
  for (const Signature& signature : kSignatures) {
    for (const Mark& mark : {signature.first, signature.second}) {
      if (mark.offset + mark.bytes.size() > kSignatureBytes) return false;
    }
  }
  return true;
}
static_assert(withinSignatureBytes(), "a signature looks past kSignatureBytes");

bool carries(std::string_view bytes, const Mark& mark) {
  return bytes.size() >= mark.offset + mark.bytes.size() &&
         bytes.substr(mark.offset, mark.bytes.size()) == mark.bytes;
}

}  // namespace

std::string_view binaryFormatOf(std::string_view firstBytes) {
  const auto found =
      std::find_if(std::begin(kSignatures), std::end(kSignatures), [&](const Signature& signature) {
        return carries(firstBytes, signature.first) && carries(firstBytes, signature.second);
      });
  return found == std::end(kSignatures) ? std::string_view() : found->format;
}

std::string_view binaryFormatOfFile(platform::Files& files, int handle) {
  std::string firstBytes(kSignatureBytes, '\0');
  const std::int64_t got = files.readAt(handle, 0, firstBytes.data(), firstBytes.size());
  if (got <= 0) return {};
  firstBytes.resize(static_cast<std::size_t>(got));
  return binaryFormatOf(firstBytes);
}

}  // namespace kestralo
