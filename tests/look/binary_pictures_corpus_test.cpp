// The XBin and BIN pictures of real packs in ../shared/formats, written for dos and for utf8:
//   - dos: ansilove draws the output (at the picture's width, with iCE colours where the
//     picture has bright backgrounds) pixel for pixel as it draws the file itself. A file with
//     a font of its own is drawn without that font for the comparison, and its output tells
//     that the font is not kept; one whose font is the standard one tells nothing.
//   - utf8: tmux shows every cell's character and colours, and the cursor ends below the
//     picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ansilove.h"
#include "corpus.h"
#include "frontend/sauce.h"
#include "picture/binary_picture.h"
#include "tmux_screen.h"

namespace kestralo::look {
namespace {

using namespace std::string_literals;

struct FormatFile {
  std::string name;
  std::string bytes;
  std::string_view content;  // without the SAUCE metadata
  bool xbin = false;
  int width = 0;  // a BIN's
  bool iceColours = false;
};

std::vector<FormatFile> loadFormats() {
  const CorpusPlace place{"formats", "KESTRALO_FORMATS", KESTRALO_FORMATS_DIR};
  std::vector<FormatFile> files;
  const auto directory = corpusDirectory(place);
  if (!directory) return files;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(*directory)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".xb" || extension == ".bin") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    FormatFile& file = files.emplace_back();
    file.name = path.filename().string();
    std::ifstream in(path, std::ios::binary);
    file.bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (FormatFile& file : files) {
    const std::string_view bytes = file.bytes;
    const SauceLayout layout = findSauce(
        bytes.size(), bytes.substr(bytes.size() - std::min(bytes.size(), kSauceTailSize)));
    file.content = bytes.substr(0, layout.contentLength);
    file.xbin = file.name.ends_with(".xb");
    file.width = binaryTextWidth(layout);
    file.iceColours = layout.dataType == kSauceBinaryText && layout.iceFlag;
  }
  return files;
}

BinaryPicture read(const FormatFile& file) {
  BinaryPicture picture;
  const BinaryPictureFault fault =
      file.xbin ? readXBin(file.content, picture)
                : readBin(file.content, file.width, file.iceColours, picture);
  EXPECT_EQ(fault, BinaryPictureFault::none) << file.name << ": " << faultText(fault);
  return picture;
}

// An XBin as it is without its font: what the standard font shows of it.
std::string withoutFont(std::string_view xbin) {
  const auto flags = static_cast<unsigned char>(xbin[10]);
  if ((flags & 2) == 0) return std::string(xbin);
  const std::size_t fontAt = 11 + ((flags & 1) != 0 ? 48 : 0);
  const std::size_t height = xbin[9] == 0 ? 16 : static_cast<unsigned char>(xbin[9]);
  std::string bytes(xbin.substr(0, fontAt));
  bytes[9] = 16;
  bytes[10] = static_cast<char>(flags & ~2);
  bytes += xbin.substr(fontAt + 256 * height);
  return bytes;
}

#define REQUIRE_FORMATS(files)                                                           \
  if ((files).empty())                                                                   \
  GTEST_SKIP() << "no XBin or BIN files at ../shared/formats beside the project (or at " \
                  "$KESTRALO_FORMATS): the checks of the pictures of real packs did not run"

TEST(BinaryPicturesOfRealPacks, DosOutputsDrawAsTheFilesInAnsilove) {
  const std::vector<FormatFile> files = loadFormats();
  REQUIRE_FORMATS(files);
  std::string whyAbsent;
  const std::optional<Ansilove> ansilove = Ansilove::find(whyAbsent);
  if (!ansilove) GTEST_SKIP() << whyAbsent << ": the look against ansilove did not run";

  // Per file: ansilove's drawing of it, of it without its font (XBin), and of its output.
  std::vector<std::string> plain, outputs;
  std::vector<bool> ownFonts;
  for (const FormatFile& file : files) {
    BinaryPicture picture = read(file);
    const BinaryPictureOutput output = writeBinaryPicture(picture, kDosTarget);
    EXPECT_EQ(output.standInGlyphs, 0) << file.name;
    ownFonts.push_back(output.ownFont);
    plain.push_back(file.xbin ? withoutFont(file.content) : std::string(file.content));
    outputs.push_back(output.bytes);
  }
  std::vector<Ansilove::Drawing> drawings;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FormatFile& file = files[i];
    BinaryPicture picture = read(file);
    // ansilove draws an XBin with bright backgrounds whatever its non-blink flag.
    const bool iceColours = file.xbin || file.iceColours;
    drawings.push_back({file.content, file.xbin ? "xb" : "bin", file.width, iceColours});
    drawings.push_back({plain[i], file.xbin ? "xb" : "bin", file.width, iceColours});
    drawings.push_back({outputs[i], "ans", picture.width, iceColours});
  }
  std::vector<std::string> pngs;
  std::string error;
  ASSERT_TRUE(ansilove->render(drawings, pngs, error)) << error;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::optional<Image> images[3];
    for (std::size_t j = 0; j < 3; ++j) {
      images[j] = decodePng(pngs[3 * i + j], error);
      ASSERT_TRUE(images[j]) << files[i].name << ": " << error;
    }
    // A font is the picture's own when it shows the picture otherwise than the standard font.
    EXPECT_EQ(ownFonts[i], firstImageDifference(*images[0], *images[1], false) != "")
        << files[i].name;
    EXPECT_EQ(firstImageDifference(*images[1], *images[2], true), "") << files[i].name;
  }
}

// The standard font as ansilove draws it, read back from its drawing of every glyph, makes no
// font of a picture's own; with one pixel changed in a glyph it uses, it does.
TEST(BinaryPicturesOfRealPacks, TheStandardFontIsAnsilovesFont) {
  std::string whyAbsent;
  const std::optional<Ansilove> ansilove = Ansilove::find(whyAbsent);
  if (!ansilove) GTEST_SKIP() << whyAbsent << ": the standard font was not checked";
  // 16 x 16 cells, glyph g in white on black at row g / 16, column g % 16.
  std::string header = "XBIN\x1a\x10\x00\x10\x00\x10\x00"s;
  std::string cells;
  for (int glyph = 0; glyph < 256; ++glyph) cells += {static_cast<char>(glyph), '\x0f'};
  std::vector<std::string> pngs;
  std::string error;
  const std::string drawn = header + cells;
  ASSERT_TRUE(ansilove->render({{drawn, "xb"}}, pngs, error)) << error;
  const auto image = decodePng(pngs[0], error);
  ASSERT_TRUE(image) << error;
  ASSERT_EQ(image->width, 16 * kGlyphWidth);
  std::string font;
  for (int glyph = 0; glyph < 256; ++glyph) {
    for (int line = 0; line < kGlyphHeight; ++line) {
      unsigned bits = 0;
      for (int x = 0; x < kGlyphWidth; ++x) {
        const std::size_t at = 3 * (static_cast<std::size_t>(glyph / 16 * kGlyphHeight + line) *
                                        static_cast<std::size_t>(image->width) +
                                    static_cast<std::size_t>(glyph % 16 * kGlyphWidth + x));
        if (image->rgb[at] != 0) bits |= 0x80u >> x;
      }
      font += static_cast<char>(bits);
    }
  }
  header[10] = 2;
  BinaryPicture picture;
  ASSERT_EQ(readXBin(header + font + cells, picture), BinaryPictureFault::none);
  EXPECT_FALSE(picture.ownFont);
  font[16 * 'A' + 3] ^= 1;
  ASSERT_EQ(readXBin(header + font + cells, picture), BinaryPictureFault::none);
  EXPECT_TRUE(picture.ownFont);
}

// A cell of the picture as a terminal should show it.
TerminalCell expected(const FinalScreen& screen, const PictureCell& cell, bool iceColours) {
  TerminalCell shown;
  shown.character = decodeUtf8(kUtf8Glyphs[cell.glyph].view())[0];
  const int background = iceColours ? cell.attribute >> 4 : (cell.attribute >> 4) & 7;
  shown.blink = !iceColours && (cell.attribute & 0x80) != 0;
  shown.foreground = rgbColour(cell.foregroundRgb != 0 ? screen.rgbColours()[cell.foregroundRgb]
                                                       : kVgaPalette[cell.attribute & 15]);
  shown.background =
      rgbColour(cell.backgroundRgb != 0 ? screen.rgbColours()[cell.backgroundRgb]
                                        : kVgaPalette[static_cast<std::size_t>(background)]);
  return seen(shown, Palette::rgb);
}

TEST(BinaryPicturesOfRealPacks, Utf8OutputsShowTheirCellsInTmux) {
  const std::vector<FormatFile> files = loadFormats();
  REQUIRE_FORMATS(files);
  TmuxScreens tmux;
  if (!tmux.available()) GTEST_SKIP() << "tmux cannot be started: the judge in tmux did not run";
  std::vector<BinaryPicture> pictures;
  std::vector<TerminalJob> jobs;
  for (const FormatFile& file : files) {
    pictures.push_back(read(file));
    BinaryPicture& picture = pictures.back();
    jobs.push_back(
        {writeBinaryPicture(picture, kUtf8Target).bytes, picture.width, picture.height + 1});
  }
  const std::vector<std::optional<TerminalScreen>> shown = tmux.show(jobs);
  for (std::size_t i = 0; i < files.size(); ++i) {
    ASSERT_TRUE(shown[i]) << files[i].name << ": tmux gave no screen";
    const BinaryPicture& picture = pictures[i];
    const TerminalScreen& screen = *shown[i];
    std::string difference;
    for (int row = 1; row <= picture.height && difference.empty(); ++row) {
      const PictureCell* cells = picture.screen.row(row);
      for (int col = 1; col <= picture.width && difference.empty(); ++col) {
        const TerminalCell want = expected(picture.screen, cells[col - 1], picture.iceColours);
        const TerminalCell got = seen(screen.cell(row, col), Palette::rgb);
        if (want != got) {
          difference = "row " + std::to_string(row) + " col " + std::to_string(col) + " shows " +
                       describe(got) + " instead of " + describe(want);
        }
      }
    }
    EXPECT_EQ(difference, "") << files[i].name;
    EXPECT_EQ(screen.cursorRow, picture.height + 1) << files[i].name;
    EXPECT_EQ(screen.cursorCol, 1) << files[i].name;
  }
}

}  // namespace
}  // namespace kestralo::look
