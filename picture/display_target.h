// The displays a picture can be written for. Each is data, read by the one writer: which colour
// sequences it knows, how a glyph is written, whether "ESC[nb" (REP: the glyph just written,
// n more times) exists, how a row may end and where the output leaves the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kestralo {

// The colour sequences a display knows.
enum class ColourForms : std::uint8_t {
  // SGR 0, 1, 5, 30-37 and 40-47, and "ESC[1;R;G;Bt" / "ESC[0;R;G;Bt" over the palette: the PC
  // attribute as DOS and the art viewers read it.
  pc,
  // SGR "38;2;R;G;B" and "48;2;R;G;B" with the VGA palette's values, 49 for the terminal's own
  // background (that of black), 5 and 25 for blink, 0 only first.
  trueColour,
  // SGR 30-37 and 90-97, 40-47 and 100-107: the terminal's 16 colours; 49, 5, 25 and 0 as above.
  sixteen,
};

// How a glyph byte is written.
enum class GlyphCode : std::uint8_t {
  cp437,  // the byte itself
  utf8,   // the character DOS shows for it, in UTF-8
};

struct DisplayTarget {
  std::string_view name;
  ColourForms colours;
  GlyphCode glyphs;
  bool repeats;  // REP after a glyph, within its row
  // A row written up to its last column may go on into the next by the wrap, and the output
  // ends at the input's cursor in its colours. Otherwise every row ends with a line end on the
  // terminal's own background, and the output with "ESC[0m" at the start of the line below.
  bool wraps;
  // An input that sets no colours is written in the terminal's own.
  bool keepsTerminalColours;
  // The input's SAUCE record follows the output. A terminal would show it as text after the
  // picture, and its bytes are no UTF-8.
  bool keepsRecord;
  // The input's own drawing shows its picture on this display, so that it stands for a
  // rewrite that is not smaller than it. Not so for UTF-8: the input's bytes are CP437.
  bool inputShowsAlike;
};

//   name, colours, glyphs,
//   repeats, wraps, keepsTerminalColours, keepsRecord, inputShowsAlike
inline constexpr DisplayTarget kDosTarget{
    "dos", ColourForms::pc, GlyphCode::cp437, false, true, true, true, true};
inline constexpr DisplayTarget kSyncTermTarget{
    "syncterm", ColourForms::pc, GlyphCode::cp437, true, true, true, true, true};
inline constexpr DisplayTarget kUtf8Target{
    "utf8", ColourForms::trueColour, GlyphCode::utf8, false, false, false, false, false};
inline constexpr DisplayTarget kUtf8SixteenTarget{
    "utf8-16", ColourForms::sixteen, GlyphCode::utf8, false, false, false, false, false};

inline constexpr std::array<const DisplayTarget*, 4> kDisplayTargets = {
    &kDosTarget, &kSyncTermTarget, &kUtf8Target, &kUtf8SixteenTarget};

// The target of a name, as the command line gives it (any case); nullptr for none.
const DisplayTarget* findDisplayTarget(std::string_view name);

// A glyph as a target writes it.
struct GlyphBytes {
  std::uint8_t length;
  char bytes[3];

  constexpr std::string_view view() const { return {bytes, length}; }
};

// Every glyph byte as UTF-8: the characters DOS shows, with NUL and 255 as a space.
extern const std::array<GlyphBytes, 256> kUtf8Glyphs;
// Every glyph byte as itself.
extern const std::array<GlyphBytes, 256> kCp437Glyphs;

inline const std::array<GlyphBytes, 256>& glyphTable(GlyphCode code) {
  return code == GlyphCode::utf8 ? kUtf8Glyphs : kCp437Glyphs;
}

// The 16 colours of the VGA palette as 0xRRGGBB, in PC order (bit 3 the bright ones).
inline constexpr std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The palette colour (PC order, 0-15) nearest to an RGB colour, by the distance in RGB.
int nearestPaletteColour(std::uint32_t rgb);

}  // namespace kestralo
