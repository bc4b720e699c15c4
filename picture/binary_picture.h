// Pictures stored as cells rather than drawn by ANSI text: XBin files (a header, an optional
// palette and font, then character/attribute pairs, which may be run-length compressed) and
// BIN files (character/attribute pairs alone, at a width the SAUCE record or the custom of
// 160 columns gives). A reader fills a final screen with the picture's cells; the picture is
// then written for a display target by the one writer of final screens (row_encoder.h), and
// whatever the target's ANSI cannot carry is told, never dropped silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "picture/display_target.h"
#include "picture/final_screen.h"

namespace kestralo {

// Why a file is no picture that can be converted. Every fault but the last two is a file cut
// short or inconsistent; it is skipped whole, never half converted.
enum class BinaryPictureFault : std::uint8_t {
  none,
  headerCutShort,
  widthZero,
  heightZero,
  tooWide,  // wider than kMaxWidth, as a drawing may not be
  paletteCutShort,
  fontCutShort,
  cellsCutShort,
  runPastEnd,     // a compressed run reaches past the last cell
  cellsPastEnd,   // more cells than width x height
  tooLarge,       // more cells than a final screen may hold
  characters512,  // a font of 512 characters, which ANSI cannot carry
};

// The most cells a picture may have: those that a final screen holds.
inline constexpr std::size_t kMaxPictureCells =
    FinalScreen::kDefaultByteLimit / sizeof(PictureCell);

// The most bytes that an XBin or BIN of kMaxPictureCells cells can take before its metadata:
// an XBin's header, palette and font of 512 glyphs of 255 lines, then a compressed run of one
// cell, three bytes, for each cell. A longer file is too large without being read.
inline constexpr std::size_t kMaxBinaryPictureBytes =
    11 + 48 + 2 * 256 * 255 + 3 * kMaxPictureCells;

// The fault as the skip line tells it ("cut short in its cells").
std::string_view faultText(BinaryPictureFault fault);

struct BinaryPicture {
  FinalScreen screen;
  int width = 0;  // also where it is a fault: too wide
  int height = 0;
  // Blink shows as a bright background: the XBin's non-blink flag, the BIN's iCE flag.
  bool iceColours = false;
  // The picture has a font whose glyphs, in some cell, differ from the standard font's (or
  // whose glyphs are not 16 lines high): the output shows the standard font instead.
  bool ownFont = false;
};

// Reads an XBin file's bytes, without the SAUCE metadata at their end, into `picture`. The
// palette's colours that are not the VGA palette's become the cells' RGB colours.
BinaryPictureFault readXBin(std::string_view bytes, BinaryPicture& picture);

// Reads a BIN file's bytes, without its SAUCE metadata, as a picture of `width` columns; a
// last row that the bytes do not fill is blank on black.
BinaryPictureFault readBin(std::string_view bytes, int width, bool iceColours,
                           BinaryPicture& picture);

// A picture written for a target, and what its output could not carry.
struct BinaryPictureOutput {
  std::string bytes;
  bool ownFont = false;
  // Cells whose glyph byte is a control to DOS or the viewers, written with a stand-in glyph
  // (dos and syncterm only: the UTF-8 targets have every glyph).
  int standInGlyphs = 0;
};

// The glyph a cp437 target writes for a glyph byte that is a control to DOS or the viewers
// (BEL, BS, TAB, LF, FF, CR, Ctrl-Z, ESC): the glyph that looks most like it; the byte itself
// for every other byte.
unsigned char standInGlyph(unsigned char glyph);

// The picture written for `target`: every row, top-down, ending at the start of the row below
// the picture. The picture's screen is changed where a glyph needs a stand-in.
BinaryPictureOutput writeBinaryPicture(BinaryPicture& picture, const DisplayTarget& target);

}  // namespace kestralo
