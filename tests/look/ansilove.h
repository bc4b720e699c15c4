// The outside judge: ansilove, the renderer of the art scene, run as a separate program. It
// renders streams to PNG files with fixed options; a PNG is read back into pixels so that two
// streams can be compared cell by cell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestralo::look {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

// Glyph cells of the font the judge renders with (its 80x25 PC font, 8 pixel columns).
inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

class Ansilove {
 public:
  // The judge when it can run here: the program found on PATH (or named by KESTRALO_ANSILOVE)
  // and a PNG reader compiled in. Otherwise nothing, and `whyAbsent` says what is missing.
  static std::optional<Ansilove> find(std::string& whyAbsent);

  Ansilove(Ansilove&&) noexcept;
  Ansilove& operator=(Ansilove&&) noexcept;
  ~Ansilove();

  // Renders each stream as ANSI art of `columns` columns with the default font, without iCE
  // colours and without reading any SAUCE record, so that all streams are drawn under the same
  // options; two programs run at a time. `pngs` receives the PNG files' bytes in the order of
  // `streams`. False when a run fails; `error` then says why.
  bool render(const std::vector<std::string_view>& streams, int columns,
              std::vector<std::string>& pngs, std::string& error) const;

  // How a file is drawn: as which type ("ans", "xb", "bin"), at how many columns (ANSI and
  // BIN only), with iCE colours (blink as a bright background) or not.
  struct Drawing {
    std::string_view bytes;
    std::string type = "ans";
    int columns = 80;
    bool iceColours = false;
  };
  // The same for files of any type, each under its own options.
  bool render(const std::vector<Drawing>& drawings, std::vector<std::string>& pngs,
              std::string& error) const;

 private:
  Ansilove(std::string program, std::filesystem::path scratch);
  void removeScratch();

  std::string program_;
  std::filesystem::path scratch_;  // a private folder for the files handed to the program
};

// Decodes a PNG file's bytes into RGB pixels; nothing when they are not a readable PNG.
std::optional<Image> decodePng(const std::string& png, std::string& error);

// Where two images first differ, as "row R col C" of glyph cells (1-based) with the pixel
// colours, or a note on differing sizes; empty when they are equal. With `blankRowsMatch` the
// rows that only the taller image has count as equal when they are black: the judge's picture
// ends with the last row that holds a character, and a blank row drawn is as black as none.
std::string firstImageDifference(const Image& a, const Image& b, bool blankRowsMatch);

}  // namespace kestralo::look
