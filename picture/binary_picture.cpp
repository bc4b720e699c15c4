/*
 * Reads pictures stored as glyph and attribute pairs, XBin or BIN, into a screen, and writes that
 * screen out for a display target. Both readers set the picture's flags, start its screen with
 * begin and push the cells through a CellSink, which draws them row by row and must be finished
 * after the last cell. Problems come back as a BinaryPictureFault, and the picture may then be
 * partly filled. Writing is a separate step on a picture read without a fault, and it may change
 * the picture's glyphs in place.
 */
#include "picture/binary_picture.h"

#include <array>
#include <cstddef>

#include "picture/row_encoder.h"

namespace kestralo {
namespace {

constexpr std::string_view kXBinSignature = "XBIN\x1a";
// The signature takes bytes 0 to 4, the width 5 and 6, the height 7 and 8, the font height 9 and
// the flags 10.
constexpr std::size_t kXBinHeaderSize = 11;
// 16 colours of three bytes each.
constexpr std::size_t kPaletteSize = 48;
// Stands in for a font height of 0 in the header, and is the one height kStandardGlyphHashes can
// be compared at.
constexpr int kStandardFontHeight = 16;

// The flags of an XBin header.
constexpr unsigned kPaletteFlag = 1;
constexpr unsigned kFontFlag = 2;
constexpr unsigned kCompressedFlag = 4;
// When set, the top bit of an attribute belongs to the background, giving 16 of them; when clear,
// the background has three bits.
constexpr unsigned kNonBlinkFlag = 8;
constexpr unsigned kCharacters512Flag = 16;

// The top two bits of a compressed run's first byte: what the run repeats.
enum RunKind : unsigned { repeatsNothing, repeatsCharacter, repeatsAttribute, repeatsBoth };

// Indexed by the value of a BinaryPictureFault, so the order must be that of the enum.
constexpr std::string_view kFaultTexts[] = {
    "",
    "cut short in its header",
    "a width of 0",
    "a height of 0",
    "wider than a drawing may be",
    "cut short in its palette",
    "cut short in its font",
    "cut short in its cells",
    "a run past the end",
    "more cells than width x height",
    "too large to hold",
    "512 characters, which ANSI cannot carry",
};
// Catches a fault added or removed without its text, as long as characters512 stays the last one;
// two texts in the wrong order would still compile.
static_assert(std::size(kFaultTexts) ==
              static_cast<std::size_t>(BinaryPictureFault::characters512) + 1);

// The FNV-1a hash of each glyph of the standard 8x16 font (the VGA font that DOS and the
// viewers show), by which a picture's own font is told from a copy of it: a font may differ
// from it in glyphs that the picture does not use.
constexpr std::array<std::uint32_t, 256> kStandardGlyphHashes = {
    0x69691905, 0x4EFA665D, 0x68B9E6E5, 0x99D36435, 0xE92DB96B, 0x007B31E8, 0x9DF7CF2F, 0x1A61FDFD,
    0x807A070D, 0x26248A95, 0x1C047E15, 0x7EF77805, 0x9F88969B, 0x1BAF1AA0, 0xA8AFA2EC, 0xCCFE3E80,
    0xEE24DF8B, 0xB500296B, 0xD504D93D, 0x11A02763, 0x06C0193F, 0x09D57D49, 0x2F771F05, 0x0EAF8743,
    0xBDD4093F, 0xEB06E0F7, 0xEBA122CB, 0xF7DE681B, 0x23FB923B, 0x2ECBC70B, 0xED42FFDD, 0xFE5B61AD,
    0x69691905, 0xB94477A9, 0xBA220247, 0xCDF55DD1, 0x6D56C505, 0xE7642E95, 0xDD8CB83D, 0x3E6625D5,
    0x4468D44D, 0xAD38C23D, 0xA3A30C20, 0x6D55E74B, 0xD1722E4D, 0x8DFF41FB, 0x815316E5, 0x91441675,
    0xE79AA30D, 0xB39C9773, 0x27279BED, 0xD65C8707, 0xEA08EB3D, 0x5E9080A3, 0x426C2125, 0xA959B309,
    0x3E02EE87, 0xED0DA683, 0x578C91F5, 0xED1815C5, 0x1F3AA935, 0xB74B1C05, 0x9D903433, 0xB4AF4A25,
    0xDB7398DF, 0xF64AAE2F, 0x7FB0B967, 0x350A1AE5, 0x476D15ED, 0x15CF48E5, 0x73B41447, 0xB93D6D47,
    0x4B6EC9ED, 0x0AA9883D, 0x41518DF3, 0xC215E6CD, 0x2F94CF57, 0x733AA2ED, 0x3B7FC65D, 0x5E9529BD,
    0x9EDCAD63, 0x5545AEB7, 0x0F75E597, 0x0C20E1D7, 0x791EA8FB, 0x94EF6B27, 0xAB70FB8F, 0xA743E587,
    0x6C5BB215, 0x98B9861D, 0x4EDEA205, 0x85A5A2BD, 0x3C02C953, 0xE227085D, 0x34121A17, 0x9E72EAB0,
    0xF372FEB9, 0x7D0F2B17, 0x091CA6A5, 0x6BF3A715, 0x1D4B956F, 0xC7A719AB, 0x6554F5FD, 0xB270B54B,
    0xE4B288E1, 0x25A48E91, 0xDE68F147, 0xCCFBCC5B, 0x31F52D59, 0xA5D01459, 0xCB5AB421, 0x660AA973,
    0x05F211C3, 0xF910643D, 0x69BD57E1, 0x79C556F9, 0xD8527BD3, 0xA764E0CB, 0x757CF847, 0x924994E9,
    0xB4D3C89D, 0x01B4A6F1, 0x0578E2C7, 0x24979EDD, 0x693D90E5, 0x44DEB8A3, 0xB514ACBF, 0x223DA199,
    0x2EB9B18D, 0xD37DCE57, 0x29A63CD7, 0xB4F0D54B, 0x83866F8B, 0x2E0C89EF, 0x5EFFCB0B, 0x4801893D,
    0x73A28157, 0xBD16C23D, 0xA2CC2ED3, 0x2C422C57, 0x8ACDCB03, 0x3770A319, 0xB5CD7F47, 0xE6866F15,
    0x2DD4C379, 0x15153921, 0x9D664FF7, 0x6A65516F, 0x1FAD1BA5, 0xDA2A71CB, 0x735AAF57, 0xB65FF283,
    0x66E8B577, 0x19CA0BF5, 0x0223B597, 0x1B5757C5, 0x0DFD688F, 0x667A1B51, 0x9CD543B1, 0xE72AC05E,
    0xB24EC1BF, 0xDC9D51ED, 0xEDE585FB, 0x05564853, 0x56CFC2D3, 0x146B8139, 0xCE269E61, 0xF2416229,
    0x88E2CB91, 0xBBFAC17B, 0xA8EDF35B, 0x4CAC35F5, 0x6CFEC932, 0xC9D007A1, 0xF737C1CD, 0xCC0A9B23,
    0xD39704E5, 0xE9373335, 0x09C38345, 0x4FB9B505, 0x1D324CE5, 0xF02E9A85, 0x52CD3045, 0xA59F1EFB,
    0x0F17CEFD, 0x22D898D5, 0x5C3C7A05, 0xB033190B, 0x9471CBED, 0x74B314DD, 0x4FF62C85, 0x09F491AD,
    0xC6840060, 0x93FC9840, 0xBEA71748, 0xDB38E420, 0x6CB68108, 0xA8B17C00, 0x3B8CE98D, 0x8F5CBA02,
    0xADB44323, 0x1BD23495, 0xA99C9593, 0x96F85425, 0xCF9A27BB, 0x32BCDDBD, 0x1B35C8AB, 0x5FEED2B5,
    0x536A53EA, 0x11DCE7BD, 0x8DF19AF8, 0x5CD99DAA, 0x874C1F8D, 0xF63FB445, 0x9760E4B8, 0xB5EAB35A,
    0x37A1558D, 0x7CF9DEE5, 0xF12E7F68, 0x360779F5, 0x571D6800, 0xE3427405, 0xC6CFCE95, 0xEB15F510,
    0x9597519D, 0xD6AF6D2F, 0xFB11BB2B, 0xDBB0B693, 0x361D9065, 0xA2EB7AE3, 0x945D02D1, 0xB704B4E7,
    0xED40810D, 0xD2EA5CE5, 0xCA5CB8F1, 0x74BE9AAD, 0xAE96AFF8, 0x41EBA453, 0xA11C4241, 0xF8871B01,
    0x90FB87FB, 0x27C74EF5, 0x809F95ED, 0x79F98E6B, 0x3F2CC435, 0xDA276B55, 0x7E39159B, 0xCF26282D,
    0xA1D60D6D, 0x734628D5, 0x883B2FCD, 0x1267A168, 0x76D21927, 0x341B3BFF, 0xED67C67B, 0x69691905,
};

// The exclusive-or comes before the multiplication, as FNV-1a has it; the other order would match
// none of the stored hashes. The product wraps at 32 bits, which unsigned arithmetic allows.
constexpr std::uint32_t glyphHash(const unsigned char* rows, int height) {
  std::uint32_t hash = 0x811C9DC5;
  for (int i = 0; i < height; ++i) hash = (hash ^ rows[i]) * 0x01000193;
  return hash;
}

// Look-alikes of the glyphs that a cp437 target cannot write as their byte.
constexpr std::array<unsigned char, 256> standInTable() {
  std::array<unsigned char, 256> table{};
  for (std::size_t byte = 0; byte < 256; ++byte) table[byte] = static_cast<unsigned char>(byte);
  table[7] = 0xF9;   // bullet: the bullet operator
  table[8] = 0xDB;   // inverse bullet: a full block
  table[9] = 'o';    // white circle
  table[10] = 0xDB;  // inverse white circle: a full block
  table[12] = 0x0B;  // female sign: the male sign
  table[13] = 0x0E;  // eighth note: two of them
  table[26] = 0x10;  // right arrow: the right-pointing pointer
  table[27] = 0x11;  // left arrow: the left-pointing pointer
  return table;
}
constexpr std::array<unsigned char, 256> kStandIns = standInTable();

// The cast keeps bytes from 0x80 up from turning negative where char is signed. There is no bounds
// check here, so callers compare sizes first.
unsigned byteAt(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// Little-endian: the bytes 0xA0 0x00 give 160.
unsigned wordAt(std::string_view bytes, std::size_t at) {
  return byteAt(bytes, at) | byteAt(bytes, at + 1) << 8;
}

// Where the cells of a picture go while they are read: a row of glyphs and attributes at a
// time, drawn into the screen in runs of one attribute.
class CellSink {
 public:
  // The picture's width must already be set and above 0, since add divides by the row's length.
  // The palette is held by reference and must outlive the sink.
  CellSink(BinaryPicture& picture, const std::array<RgbColour, 16>& palette)
      : picture_(picture), palette_(palette) {
    glyphs_.resize(static_cast<std::size_t>(picture.width));
    attributes_.resize(static_cast<std::size_t>(picture.width));
  }

  std::size_t cells() const { return cells_; }

  // The column follows from the count of cells so far: at width 80 the 80th cell lands in column
  // 79, which completes the row and draws it.
  void add(unsigned char glyph, unsigned char attribute) {
    const std::size_t col = cells_ % glyphs_.size();
    glyphs_[col] = glyph;
    attributes_[col] = attribute;
    // Only glyphs from the file are marked, not the blanks finish adds, so padding cannot make a
    // font count as used.
    used_[glyph] = true;
    ++cells_;
    if (col + 1 == glyphs_.size()) drawRow(glyphs_.size());
  }

  // Draws the last row when the cells do not fill it; the rest of it stays blank on black.
  bool finish() {
    const std::size_t filled = cells_ % glyphs_.size();
    if (filled != 0) {
      drawRow(filled);
      // With 200 cells at width 160, 40 are left for row 2, and columns 40 to 159 are filled with
      // spaces here.
      for (std::size_t col = filled; col < glyphs_.size(); ++col) {
        glyphs_[col] = ' ';
        attributes_[col] = 0;
      }
      // drawRow has already moved row_ on, so this completes the same row.
      drawPart(row_, filled, glyphs_.size());
    }
    return drawn_;
  }

  bool usesGlyph(unsigned char glyph) const { return used_[glyph]; }

 private:
  // row_ starts at 0 and moves on before drawing, because the screen counts its rows from 1.
  void drawRow(std::size_t end) {
    ++row_;
    drawPart(row_, 0, end);
  }

  void drawPart(int row, std::size_t begin, std::size_t end) {
    // Once a draw fails, drawn_ stays false and nothing more is drawn; finish reports it to the
    // reader.
    for (std::size_t start = begin; start < end && drawn_;) {
      std::size_t stop = start + 1;
      while (stop < end && attributes_[stop] == attributes_[start]) ++stop;
      const unsigned attribute = attributes_[start];
      // Attribute 0x9F gives background 9 with iCE colours, and 1 without them, where the top bit
      // means blink.
      const unsigned background = picture_.iceColours ? attribute >> 4 : (attribute >> 4) & 7;
      drawn_ = picture_.screen.draw(row, static_cast<int>(start) + 1, &glyphs_[start], stop - start,
                                    static_cast<TextAttribute>(attribute), palette_[attribute & 15],
                                    palette_[background]);
      start = stop;
    }
  }

  BinaryPicture& picture_;
  const std::array<RgbColour, 16>& palette_;
  std::vector<unsigned char> glyphs_;
  std::vector<unsigned char> attributes_;
  std::size_t cells_ = 0;
  int row_ = 0;
  bool drawn_ = true;
  std::array<bool, 256> used_{};
};

// The palette as the cells' RGB colours: kNoRgb where it holds the VGA palette's colour.
constexpr std::array<RgbColour, 16> kVgaOnly = [] {
  std::array<RgbColour, 16> colours{};
  colours.fill(kNoRgb);
  return colours;
}();

// Starts the picture's screen. The width is kept also when it is a fault, for the skip line.
BinaryPictureFault begin(BinaryPicture& picture, int width, int height) {
  picture.width = width;
  picture.height = height;
  if (width == 0) return BinaryPictureFault::widthZero;
  if (height == 0) return BinaryPictureFault::heightZero;
  if (width > kMaxWidth) return BinaryPictureFault::tooWide;
  const auto cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Judged by the size the header or file length implies, so an oversized picture is refused
  // before any cell is read.
  if (cells > kMaxPictureCells) return BinaryPictureFault::tooLarge;
  picture.screen = FinalScreen();
  picture.screen.begin(width);
  return BinaryPictureFault::none;
}

// Reads the cells of an XBin, compressed or not, from the start of `cells`.
BinaryPictureFault readXBinCells(std::string_view cells, bool compressed, CellSink& sink,
                                 std::size_t total) {
  if (!compressed) {
    // The size must be exact: 80 x 25 cells take 4000 bytes. Even one byte more is a fault, so a
    // metadata record has to be cut off beforehand.
    if (cells.size() < 2 * total) return BinaryPictureFault::cellsCutShort;
    if (cells.size() > 2 * total) return BinaryPictureFault::cellsPastEnd;
    for (std::size_t at = 0; at < cells.size(); at += 2)
      sink.add(static_cast<unsigned char>(cells[at]), static_cast<unsigned char>(cells[at + 1]));
    return BinaryPictureFault::none;
  }
  std::size_t at = 0;
  while (sink.cells() < total) {
    if (at >= cells.size()) return BinaryPictureFault::cellsCutShort;
    // The top two bits are the kind and the low six the count less 1: 0x45 is repeatsCharacter
    // over 6 cells, followed by 1 + 6 bytes.
    const unsigned head = byteAt(cells, at++);
    const unsigned kind = head >> 6;
    const std::size_t count = (head & 63) + 1;
    // A run may cross the end of a row, since the sink splits rows itself, but not the end of the
    // picture.
    if (sink.cells() + count > total) return BinaryPictureFault::runPastEnd;
    // The bytes of the run after its first: a pair per cell, a repeated byte and one per
    // cell, or one repeated pair.
    const std::size_t length = kind == repeatsNothing ? 2 * count
                               : kind == repeatsBoth  ? 2
                                                      : 1 + count;
    // at is no larger than the size here, so the subtraction cannot wrap.
    if (cells.size() - at < length) return BinaryPictureFault::cellsCutShort;
    for (std::size_t i = 0; i < count; ++i) {
      unsigned char glyph = 0, attribute = 0;
      switch (kind) {
        case repeatsNothing:
          glyph = static_cast<unsigned char>(cells[at + 2 * i]);
          attribute = static_cast<unsigned char>(cells[at + 2 * i + 1]);
          break;
        case repeatsCharacter:
          glyph = static_cast<unsigned char>(cells[at]);
          attribute = static_cast<unsigned char>(cells[at + 1 + i]);
          break;
        // The repeated byte comes first in the run, so here the attribute precedes the glyphs.
        case repeatsAttribute:
          attribute = static_cast<unsigned char>(cells[at]);
          glyph = static_cast<unsigned char>(cells[at + 1 + i]);
          break;
        default:
          glyph = static_cast<unsigned char>(cells[at]);
          attribute = static_cast<unsigned char>(cells[at + 1]);
          break;
      }
      sink.add(glyph, attribute);
    }
    at += length;
  }
  return at < cells.size() ? BinaryPictureFault::cellsPastEnd : BinaryPictureFault::none;
}

}  // namespace

std::string_view faultText(BinaryPictureFault fault) {
  return kFaultTexts[static_cast<std::size_t>(fault)];
}

unsigned char standInGlyph(unsigned char glyph) {
  return kStandIns[glyph];
}

// The palette, font and cells follow the header in that order, the first two only if flagged, and
// at moves past each in turn. A wrong signature gives the same fault as a short header.
BinaryPictureFault readXBin(std::string_view bytes, BinaryPicture& picture) {
  if (bytes.size() < kXBinHeaderSize || bytes.substr(0, kXBinSignature.size()) != kXBinSignature)
    return BinaryPictureFault::headerCutShort;
  const unsigned flags = byteAt(bytes, 10);
  const int fontHeight = byteAt(bytes, 9) == 0 ? kStandardFontHeight : byteAt(bytes, 9);
  picture.iceColours = (flags & kNonBlinkFlag) != 0;
  picture.ownFont = false;
  if (const BinaryPictureFault fault =
          begin(picture, static_cast<int>(wordAt(bytes, 5)), static_cast<int>(wordAt(bytes, 7)));
      fault != BinaryPictureFault::none)
    return fault;

  std::size_t at = kXBinHeaderSize;
  std::array<RgbColour, 16> palette = kVgaOnly;
  if ((flags & kPaletteFlag) != 0) {
    if (bytes.size() - at < kPaletteSize) return BinaryPictureFault::paletteCutShort;
    for (std::size_t colour = 0; colour < 16; ++colour) {
      RgbColour rgb = 0;
      for (std::size_t channel = 0; channel < 3; ++channel) {
        const unsigned value = byteAt(bytes, at + 3 * colour + channel) & 63;
        // Widens six bits to eight by repeating the top two at the bottom, so that 63 becomes 255
        // and 42 becomes 170.
        rgb = rgb << 8 | (value << 2 | value >> 4);
      }
      // A colour equal to the VGA one keeps kNoRgb.
      if (rgb != kVgaPalette[colour]) palette[colour] = rgb;
    }
    at += kPaletteSize;
  }
  std::string_view font;
  if ((flags & kFontFlag) != 0) {
    const std::size_t fontSize =
        static_cast<std::size_t>(fontHeight) * 256 * ((flags & kCharacters512Flag) != 0 ? 2 : 1);
    if (bytes.size() - at < fontSize) return BinaryPictureFault::fontCutShort;
    font = bytes.substr(at, fontSize);
    at += fontSize;
  }
  // Tested after the palette and font, so a file cut short in either reports that first.
  if ((flags & kCharacters512Flag) != 0) return BinaryPictureFault::characters512;

  CellSink sink(picture, palette);
  const std::size_t total =
      static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  if (const BinaryPictureFault fault =
          readXBinCells(bytes.substr(at), (flags & kCompressedFlag) != 0, sink, total);
      fault != BinaryPictureFault::none)
    return fault;
  if (!sink.finish()) return BinaryPictureFault::tooLarge;
  if (!font.empty()) {
    const auto* glyphs = reinterpret_cast<const unsigned char*>(font.data());
    // Stops at the first used glyph that differs. With another font height any used glyph counts
    // as different, and the hash, which steps by 16 rows, is not computed.
    for (std::size_t glyph = 0; glyph < 256 && !picture.ownFont; ++glyph) {
      picture.ownFont = sink.usesGlyph(static_cast<unsigned char>(glyph)) &&
                        (fontHeight != kStandardFontHeight ||
                         glyphHash(glyphs + glyph * kStandardFontHeight, kStandardFontHeight) !=
                             kStandardGlyphHashes[glyph]);
    }
  }
  return BinaryPictureFault::none;
}

BinaryPictureFault readBin(std::string_view bytes, int width, bool iceColours,
                           BinaryPicture& picture) {
  picture.iceColours = iceColours;
  picture.ownFont = false;
  const std::size_t cells = bytes.size() / 2;
  // Rounds up, so 200 cells at width 160 make (200 + 159) / 160 = 2 rows. A width of 0 skips the
  // division and is left for begin to report.
  const std::size_t rows =
      width > 0 ? (cells + static_cast<std::size_t>(width) - 1) / static_cast<std::size_t>(width)
                : 0;
  // Tested before rows is narrowed to int; the limit equals the largest height an XBin header can
  // hold.
  if (width > 0 && rows > 0xFFFF) return BinaryPictureFault::tooLarge;
  if (const BinaryPictureFault fault = begin(picture, width, static_cast<int>(rows));
      fault != BinaryPictureFault::none)
    return fault;
  // Comes after begin, so the width is already kept for the skip line. An empty or one-byte file
  // has no rows and has already returned as heightZero.
  if (bytes.size() % 2 != 0) return BinaryPictureFault::cellsCutShort;
  // A BIN file carries no palette, so no cell gets a colour of its own.
  CellSink sink(picture, kVgaOnly);
  for (std::size_t at = 0; at < bytes.size(); at += 2)
    sink.add(static_cast<unsigned char>(bytes[at]), static_cast<unsigned char>(bytes[at + 1]));
  return sink.finish() ? BinaryPictureFault::none : BinaryPictureFault::tooLarge;
}

BinaryPictureOutput writeBinaryPicture(BinaryPicture& picture, const DisplayTarget& target) {
  BinaryPictureOutput output;
  output.ownFont = picture.ownFont;
  if (target.glyphs == GlyphCode::cp437) {
    for (int row = 1; row <= picture.height; ++row) {
      PictureCell* cells = picture.screen.row(row);
      for (int col = 0; col < picture.width; ++col) {
        const unsigned char standIn = standInGlyph(cells[col].glyph);
        // Only real replacements are counted, so writing the same picture again would report none.
        if (standIn == cells[col].glyph) continue;
        cells[col].glyph = standIn;
        ++output.standInGlyphs;
      }
    }
  }
  PictureFrame frame;
  // Asks for the cursor at the start of the row below the picture.
  frame.cursorRow = picture.height + 1;
  frame.cursorCol = 1;
  frame.iceColours = picture.iceColours;
  output.bytes = encodePicture(picture.screen, frame, target);
  return output;
}

}  // namespace kestralo
