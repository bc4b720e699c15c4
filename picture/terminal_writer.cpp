/*
 * Writes a finished TerminalArtScreen in one of two forms: text with SGR sequences for a terminal,
 * or a DOS picture of CP437 bytes and PC attributes, with a SAUCE record where the width is not
 * the default. The terminal form goes row by row through RowWriter, which lists the ways to write
 * each step of a row, searches them for a path of few bytes, then writes the path picked. The pen
 * the output is in passes from row to row, so rows must be written in order. The search relies on
 * computed lengths, so the length functions must agree with the writing functions byte for byte.
 * The DOS form reduces cells to a byte and an attribute and leaves the encoding to encodePicture.
 */
#include "picture/terminal_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <vector>

#include "ansi/byte_forms.h"
#include "ansi/colours.h"
#include "ansi/sgr_codes.h"
#include "picture/display_target.h"
#include "picture/final_screen.h"
#include "picture/row_encoder.h"

namespace kestralo {
namespace {

// The states a row's search keeps after each step: the cheapest ones.
constexpr std::size_t kStates = 8;

constexpr char32_t kFullBlock = U'\u2588';
constexpr char32_t kUpperHalf = U'\u2580';
constexpr char32_t kLowerHalf = U'\u2584';
constexpr char32_t kLeftHalf = U'\u258C';
constexpr char32_t kRightHalf = U'\u2590';

// The half block that looks the same once foreground and background are swapped: an upper half in
// red on blue is a lower half in blue on red. 0 means there is none, which addCell also uses as
// its test for a half block.
constexpr char32_t mirrorOf(char32_t character) {
  switch (character) {
    case kUpperHalf: return kLowerHalf;
    case kLowerHalf: return kUpperHalf;
    case kLeftHalf: return kRightHalf;
    case kRightHalf: return kLeftHalf;
    default: return 0;
  }
}

// The SGR codes that set and clear each attribute, in the order of the attribute bits. Bold
// and dim are cleared together (22), and so are the two underlines (24).
struct AttributeCode {
  std::uint16_t bit;
  std::string_view on, off;
};
constexpr std::array<AttributeCode, 10> kAttributeCodes = {{
    {kBold, "1", "22"},
    {kDim, "2", "22"},
    {kItalic, "3", "23"},
    {kUnderline, "4", "24"},
    {kBlink, "5", "25"},
    {kReverse, "7", "27"},
    {kHidden, "8", "28"},
    {kStrike, "9", "29"},
    {kOverline, "53", "55"},
    {kDoubleUnderline, "21", "24"},
}};
// The pairs that share an off code. They are handled apart from the other attributes, so that the
// shared code is written once and not once per bit.
constexpr std::uint16_t kBoldOrDim = kBold | kDim;
constexpr std::uint16_t kUnderlines = kUnderline | kDoubleUnderline;
constexpr std::uint16_t kAllAttributes = 0xFFFF;

// The number of bytes writeColour appends for the same arguments; change the two together. Palette
// colour 196 as "38;5;196" is 5 + 3 = 8 bytes, and RGB 255,0,10 as "38;2;255;0;10" is 7 + 3 + 1 +
// 2 = 13. Of the 16, the bright backgrounds 100-107 alone need three digits.
int colourLength(TerminalColour colour, bool background) {
  const std::uint32_t value = colourValue(colour);
  switch (colourKind(colour)) {
    case kSixteenKind: return background && value >= 8 ? 3 : 2;
    case kPaletteKind: return 5 + forms::decimalLength(static_cast<int>(value));
    case kRgbKind:
      return 7 + forms::decimalLength(static_cast<int>(value >> 16)) +
             forms::decimalLength(static_cast<int>((value >> 8) & 0xFF)) +
             forms::decimalLength(static_cast<int>(value & 0xFF));
    default: return 2;
  }
}

// Appends just the colour's parameters; the caller supplies ESC [, the separators and the final
// "m". For the 16, the low three bits give the last digit: colour 12 is "94" as foreground and
// "104" as background.
void writeColour(TerminalColour colour, bool background, std::string& out) {
  const std::uint32_t value = colourValue(colour);
  switch (colourKind(colour)) {
    case kSixteenKind:
      out += value >= 8 ? (background ? "10" : "9") : (background ? "4" : "3");
      out += static_cast<char>('0' + (value & 7));
      return;
    case kPaletteKind:
      out += background ? "48;5;" : "38;5;";
      out += std::to_string(value);
      return;
    case kRgbKind:
      out += background ? "48;2;" : "38;2;";
      out += std::to_string(value >> 16);
      out += ';';
      out += std::to_string((value >> 8) & 0xFF);
      out += ';';
      out += std::to_string(value & 0xFF);
      return;
    default: out += background ? "49" : "39"; return;
  }
}

// The codes of the shortest SGR sequence from one pen to another: each change on its own, or a
// reset ("0", written as an empty first parameter) and the whole of the new pen.
class PenChange {
 public:
  // The bytes of the sequence; 0 for equal pens.
  static int length(const TerminalArtPen& from, const TerminalArtPen& to) {
    // Both forms are measured whole, with ESC [ and "m". On a tie write() takes the step form,
    // which has the same length, so the minimum is right either way.
    if (from == to) return 0;
    const int step = stepLength(from, to);
    const int reset = resetLength(to);
    return std::min(step, reset);
  }

  static void write(const TerminalArtPen& from, const TerminalArtPen& to, std::string& out) {
    if (from == to) return;
    out += "\x1b[";
    // Where the parameters begin: a separator is added once something stands after this place, so
    // the first code gets none.
    std::size_t first = out.size();
    auto add = [&](std::string_view code) {
      if (out.size() > first) out += ';';
      out += code;
    };
    auto addColour = [&](TerminalColour colour, bool background) {
      if (out.size() > first) out += ';';
      writeColour(colour, background, out);
    };
    if (resetLength(to) < stepLength(from, to)) {
      // The empty first parameter is the reset, and its ';' also serves as the separator before
      // the first code, hence the shift of `first`. Bold alone gives ESC[;1m, and the default pen
      // needs no more than ESC[m.
      if (to != TerminalArtPen{}) {
        out += ';';
        ++first;
      }
      for (const AttributeCode& code : kAttributeCodes)
        if (to.attributes & code.bit) add(code.on);
      if (to.foreground != kDefaultColour) addColour(to.foreground, false);
      if (to.background != kDefaultColour) addColour(to.background, true);
    } else {
      const std::uint16_t lost = from.attributes & ~to.attributes;
      std::uint16_t gained = to.attributes & ~from.attributes;
      // 22 clears both bold and dim, so whichever of them the new pen has must be set again after
      // it: from bold and dim to dim alone is "22;2". The off codes therefore have to come before
      // the on codes.
      if (lost & kBoldOrDim) {
        add("22");
        gained |= to.attributes & kBoldOrDim;
      }
      if ((lost & kUnderlines) && !(to.attributes & kUnderlines)) add("24");
      for (const AttributeCode& code : kAttributeCodes)
        if ((lost & code.bit) && !(code.bit & (kBoldOrDim | kUnderlines))) add(code.off);
      for (const AttributeCode& code : kAttributeCodes)
        if (gained & code.bit) add(code.on);
      if (from.foreground != to.foreground) addColour(to.foreground, false);
      if (from.background != to.background) addColour(to.background, true);
    }
    out += 'm';
  }

 private:
  // Adds to `count` rather than setting it, so that the callers can go on counting codes for the
  // separators.
  static int onLength(std::uint16_t attributes, int& count) {
    int length = 0;
    for (const AttributeCode& code : kAttributeCodes) {
      if (attributes & code.bit) {
        length += static_cast<int>(code.on.size());
        ++count;
      }
    }
    return length;
  }

  // Measures the step form and must follow the else branch of write() case by case.
  static int stepLength(const TerminalArtPen& from, const TerminalArtPen& to) {
    int count = 0, length = 0;
    if (from.attributes != to.attributes) {
      const std::uint16_t lost = from.attributes & ~to.attributes;
      std::uint16_t gained = to.attributes & ~from.attributes;
      if (lost & kBoldOrDim) {
        length += 2;
        ++count;
        gained |= to.attributes & kBoldOrDim;
      }
      if ((lost & kUnderlines) && !(to.attributes & kUnderlines)) {
        length += 2;
        ++count;
      }
      // One off code per bit, and these off codes are two digits long, so the number of bits gives
      // the length.
      const std::uint16_t others = lost & ~(kBoldOrDim | kUnderlines);
      if (others) {
        const int n = std::popcount(static_cast<unsigned>(others));
        length += 2 * n;
        count += n;
      }
      length += onLength(gained, count);
    }
    if (from.foreground != to.foreground) {
      length += colourLength(to.foreground, false);
      ++count;
    }
    if (from.background != to.background) {
      length += colourLength(to.background, true);
      ++count;
    }
    // ESC [ is 2, the separators between the codes are count - 1, and "m" is 1. From the default
    // pen to bold with ANSI red, ESC[1;31m, this is 2 + 3 + 1 + 1 = 7.
    return 2 + length + (count - 1) + 1;
  }

  static int resetLength(const TerminalArtPen& to) {
    int count = 0;
    int length = to.attributes ? onLength(to.attributes, count) : 0;
    if (to.foreground != kDefaultColour) {
      length += colourLength(to.foreground, false);
      ++count;
    }
    if (to.background != kDefaultColour) {
      length += colourLength(to.background, true);
      ++count;
    }
    // The empty first parameter puts a ';' before each code, so there are `count` separators and
    // not count - 1: ESC[;1;31m is 3 + 3 + 2 = 8 bytes. With nothing to set, ESC[m is 3.
    return count == 0 ? 3 : 3 + length + count;
  }
};

int utf8Length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes as many bytes as utf8Length gives, without checking that the value is a valid code point.
// U+2588 becomes E2 96 88.
void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The characters of CP437's bytes, by character, for the way back.
struct Cp437Entry {
  char32_t character;
  std::uint8_t byte;
};
// Built at the first call and then shared. It stays sorted by character, which the binary search
// in cp437ByteOf needs.
const std::vector<Cp437Entry>& cp437Entries() {
  static const std::vector<Cp437Entry> entries = [] {
    std::vector<Cp437Entry> list;
    for (int byte = 1; byte < 255; ++byte) {
      const GlyphBytes& glyph = kUtf8Glyphs[static_cast<std::size_t>(byte)];
      const auto lead = static_cast<unsigned char>(glyph.bytes[0]);
      // Decodes the table's UTF-8 back to a code point. The mask strips the length marker from the
      // lead byte: 0x1F for two bytes, 0x0F for three. Each byte after it adds six bits.
      char32_t c = glyph.length == 1 ? lead : lead & (0x7F >> glyph.length);
      for (int k = 1; k < glyph.length; ++k)
        c = c << 6 | (static_cast<unsigned char>(glyph.bytes[k]) & 0x3F);
      list.push_back({c, static_cast<std::uint8_t>(byte)});
    }
    // Bytes 0 and 255 are not taken from the glyph table; 255 is entered by hand as the no-break
    // space, and 0 gets no entry.
    list.push_back({U'\u00A0', 255});
    // Stable, so that if two bytes share a character the lower byte comes first, and that is the
    // one lower_bound finds.
    std::stable_sort(list.begin(), list.end(), [](const Cp437Entry& a, const Cp437Entry& b) {
      return a.character < b.character;
    });
    return list;
  }();
  return entries;
}

// One way of writing a step of a row: a cell, or a run of blanks on the terminal's own
// background passed by the cursor.
struct Option {
  char32_t character = U' ';
  std::uint32_t marks = 0;
  TerminalArtPen pen;
  // The option does not show this colour, so the pen may keep whatever it has there and save a
  // change.
  bool anyForeground = false, anyBackground = false;
  std::uint16_t care = kAllAttributes;  // the attributes that must be as `pen` has them
  // The bytes of the glyphs or the cursor sequence alone; the search adds the pen change in front.
  int bytes = 0;
  int cells = 1;
  bool cursorForward = false;  // "ESC[nC" over `cells` cells, with any pen
  bool eraseToEnd = false;     // "ESC[K" in the background of `pen`
};

// A slice of options_: the alternatives for one step lie next to each other.
struct Step {
  std::size_t firstOption, optionCount;
};

// A state of the search: the pen after a step and the least bytes found to get there from the
// start of the row. `parent` is the index of the state before it in the previous layer, and
// `option` the choice within the step, so that emit can trace the path back.
struct Node {
  TerminalArtPen pen;
  std::uint32_t cost;
  std::uint16_t parent;
  std::uint8_t option;
};

// Holds references to the screen and the settings, which must outlive it. The vectors are working
// space reused from row to row; plan, search and emit must run in this order, as each reads what
// the one before left.
class RowWriter {
 public:
  RowWriter(const TerminalArtScreen& screen, const TerminalWriting& writing)
      : screen_(screen), writing_(writing) {}

  // Appends a row, from the pen the output is in; `last` ends the output.
  void write(int row, bool last, TerminalArtPen& pen, std::string& out) {
    plan(row);
    search(pen, last);
    emit(pen, last, out);
  }

 private:
  // Colours are reduced before the options are made, so that comparisons such as foreground
  // against background see the colours that will be written.
  TerminalColour colour(TerminalColour c) const {
    return writing_.sixteenColours ? nearestSixteen(c) : c;
  }

  // Must match what appendGlyph writes: without UTF-8, one byte per character, combining marks
  // included. `marks` is an index plus one, hence the - 1.
  int glyphBytes(char32_t character, std::uint32_t marks) const {
    int bytes = writing_.utf8 ? utf8Length(character) : 1;
    if (marks != 0) {
      for (char32_t mark : screen_.marks[marks - 1]) bytes += writing_.utf8 ? utf8Length(mark) : 1;
    }
    return bytes;
  }

  void addOption(const Option& option) { options_.push_back(option); }

  // Lists the equivalent ways to draw a cell. A cell with combining marks or with attributes that
  // would show gets no substitute and is written exactly as it is.
  void addCell(const TerminalArtCell& cell, int cells) {
    const TerminalColour fg = colour(cell.pen.foreground);
    const TerminalColour bg = colour(cell.pen.background);
    const std::uint16_t attributes = cell.pen.attributes;
    const bool plain = cell.marks == 0;
    Option exact;
    exact.character = cell.character;
    exact.marks = cell.marks;
    exact.pen = {fg, bg, attributes};
    exact.bytes = glyphBytes(cell.character, cell.marks);
    exact.cells = cells;
    // A space shows no foreground, and of the attributes just those in kShownOnBlank matter, so
    // bold or italic may stay on.
    auto blank = [&](TerminalColour background) {
      Option option;
      option.pen.background = background;
      option.anyForeground = true;
      option.care = kShownOnBlank;
      option.bytes = 1;
      return option;
    };
    // A full block hides the background but not the attributes: `care` keeps its default of all
    // bits, so they must all be off.
    auto block = [&](TerminalColour foreground) {
      Option option;
      option.character = kFullBlock;
      option.pen.foreground = foreground;
      option.anyBackground = true;
      option.bytes = glyphBytes(kFullBlock, 0);
      return option;
    };
    // A blank on a coloured background looks like a full block in that colour as foreground, which
    // saves a change if the pen already has it there. The terminal's own background has no such
    // twin, since the default foreground is another colour.
    if (plain && cell.character == U' ' && !(attributes & kShownOnBlank)) {
      addOption(blank(bg));
      if (bg != kDefaultColour) addOption(block(bg));
    } else if (plain && cell.character == kFullBlock && attributes == 0) {
      addOption(block(fg));
      if (fg != kDefaultColour) addOption(blank(fg));
    } else if (plain && attributes == 0 && mirrorOf(cell.character) != 0 && fg != kDefaultColour &&
               bg != kDefaultColour) {
      // Both halves have the same colour, possibly only after the reduction to 16, so the cell is
      // one solid colour.
      if (fg == bg) {
        addOption(blank(fg));
        addOption(block(fg));
      } else {
        // Both forms are offered because either may fit the pen of the neighbouring cells. The
        // swap needs two set colours: a default colour cannot be named on the other side.
        addOption(exact);
        Option mirror = exact;
        mirror.character = mirrorOf(cell.character);
        mirror.pen = {bg, fg, 0};
        mirror.bytes = glyphBytes(mirror.character, 0);
        addOption(mirror);
      }
    } else {
      addOption(exact);
    }
  }

  static bool defaultBlank(const TerminalArtCell& cell) {
    return cell.character == U' ' && cell.marks == 0 && cell.pen.background == kDefaultColour &&
           !(cell.pen.attributes & kShownOnBlank);
  }

  // The steps of a row and their options.
  void plan(int row) {
    steps_.clear();
    options_.clear();
    const TerminalArtRow* r = static_cast<std::size_t>(row) < screen_.rows.size()
                                  ? &screen_.rows[static_cast<std::size_t>(row)]
                                  : nullptr;
    if (r == nullptr) return;
    const int width = screen_.width;
    const int known = std::min(static_cast<int>(r->cells.size()), width);
    const bool tail = r->tailBackground != kDefaultColour && known < width;
    const TerminalColour tailBackground = colour(r->tailBackground);
    int end = known;  // past the last cell that shows
    while (end > 0 && defaultBlank(r->cells[static_cast<std::size_t>(end - 1)])) --end;
    for (int col = 0; col < end;) {
      const TerminalArtCell& cell = r->cells[static_cast<std::size_t>(col)];
      const std::size_t first = options_.size();
      if (defaultBlank(cell)) {
        int run = 1;
        while (col + run < end && defaultBlank(r->cells[static_cast<std::size_t>(col + run)]))
          ++run;
        // Passing over the cells needs no pen at all. For a run of 20, ESC[20C takes 5 bytes
        // against 20 spaces, but for short runs spaces can win if the pen already suits them.
        Option forward;
        forward.cursorForward = true;
        forward.cells = run;
        forward.bytes = forms::countedLength(run);
        forward.care = 0;
        forward.anyForeground = forward.anyBackground = true;
        addOption(forward);
        Option spaces;
        spaces.anyForeground = true;
        spaces.care = kShownOnBlank;
        spaces.cells = run;
        spaces.bytes = run;
        addOption(spaces);
        col += run;
      } else if (cell.character == kWideRightHalf) {
        ++col;  // written with its left half
        continue;
      } else {
        // The width is taken from the screen's cells, not from characterWidth: a right half in the
        // next column means that one glyph covers both.
        const bool wide = col + 1 < known &&
                          r->cells[static_cast<std::size_t>(col + 1)].character == kWideRightHalf;
        addCell(cell, wide ? 2 : 1);
        col += wide ? 2 : 1;
      }
      steps_.push_back({first, options_.size() - first});
    }
    if (tail) {
      Option erase;
      erase.eraseToEnd = true;
      erase.pen.background = tailBackground;
      erase.anyForeground = true;
      // ESC[K fills with the background in force, so the background must be set and reverse must
      // be off; the other attributes may stay.
      erase.care = kReverse;
      erase.bytes = 3;
      erase.cells = 0;
      // The size is read before the option is added, so it is the index the option is about to
      // get.
      steps_.push_back({options_.size(), 1});
      addOption(erase);
    }
  }

  // Keeps one state per pen, the cheapest, which loses nothing because later costs depend on the
  // pen alone. Once kStates pens are held, a new one replaces the dearest if it is cheaper.
  // Dropped pens might have paid off later, so the path found is the best among those kept.
  static void offer(std::vector<Node>& nodes, const Node& node) {
    for (Node& other : nodes) {
      if (other.pen == node.pen) {
        if (node.cost < other.cost) other = node;
        return;
      }
    }
    if (nodes.size() < kStates) {
      nodes.push_back(node);
      return;
    }
    auto worst = std::max_element(nodes.begin(), nodes.end(),
                                  [](const Node& a, const Node& b) { return a.cost < b.cost; });
    if (node.cost < worst->cost) *worst = node;
  }

  // The cheapest path over the row's steps from `start`.
  void search(const TerminalArtPen& start, bool last) {
    layers_.resize(steps_.size() + 1);
    // The start state stands for the pen left by the row before, at no cost. With no steps it is
    // also the end state, so there is always one to choose.
    layers_[0].assign(1, Node{start, 0, 0, 0});
    for (std::size_t s = 0; s < steps_.size(); ++s) {
      std::vector<Node>& next = layers_[s + 1];
      next.clear();
      const std::vector<Node>& nodes = layers_[s];
      for (std::size_t o = 0; o < steps_[s].optionCount; ++o) {
        const Option& option = options_[steps_[s].firstOption + o];
        for (std::size_t n = 0; n < nodes.size(); ++n) {
          const TerminalArtPen& from = nodes[n].pen;
          // The first candidate changes no more than the option demands. From bold and underline
          // in red, a default blank clears the underline and leaves bold and red, which costs
          // ESC[24m, 5 bytes.
          TerminalArtPen kept = from;
          if (!option.anyForeground) kept.foreground = option.pen.foreground;
          if (!option.anyBackground) kept.background = option.pen.background;
          kept.attributes =
              static_cast<std::uint16_t>((from.attributes & ~option.care) | option.pen.attributes);
          const auto base = nodes[n].cost + static_cast<std::uint32_t>(option.bytes);
          offer(next, Node{kept, base + static_cast<std::uint32_t>(PenChange::length(from, kept)),
                           static_cast<std::uint16_t>(n), static_cast<std::uint8_t>(o)});
          // Any pen is allowed here, so `kept` is already the pen unchanged.
          if (option.cursorForward) continue;
          // The second candidate is the option's own pen, with what it does not care about at the
          // default. It may be reached by a short reset: in the example above ESC[m takes 3 bytes
          // instead of 5, but gives up bold and red for later cells.
          TerminalArtPen least = option.pen;
          if (least != kept)
            offer(next,
                  Node{least, base + static_cast<std::uint32_t>(PenChange::length(from, least)),
                       static_cast<std::uint16_t>(n), static_cast<std::uint8_t>(o)});
        }
      }
    }
    // The row's end: the terminal's own background before the line end, or the whole pen
    // reset at the end of the output.
    const std::vector<Node>& ends = layers_.back();
    // The closing sequence counts too, so a path dearer by a few bytes can win if its last pen
    // needs less undoing.
    best_ = 0;
    std::uint32_t bestCost = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t n = 0; n < ends.size(); ++n) {
      const std::uint32_t cost =
          ends[n].cost + static_cast<std::uint32_t>(endLength(ends[n].pen, last));
      if (cost < bestCost) {
        bestCost = cost;
        best_ = n;
      }
    }
  }

  // Foreground and the other attributes carry over to the next row. The background goes because
  // terminals may fill a row scrolled in by the line feed with the background in force.
  static TerminalArtPen lineEndPen(const TerminalArtPen& pen) {
    TerminalArtPen end = pen;
    end.background = kDefaultColour;
    end.attributes &= static_cast<std::uint16_t>(~kReverse);
    return end;
  }

  // The cost of what emit writes after the last step: 4 is the length of ESC[0m.
  static int endLength(const TerminalArtPen& pen, bool last) {
    if (last) return pen == TerminalArtPen{} ? 0 : 4;
    return PenChange::length(pen, lineEndPen(pen));
  }

  void emit(TerminalArtPen& pen, bool last, std::string& out) {
    // States know just their predecessor, so the path is collected from the end backwards and then
    // written forwards. chosen_[s] is the state after step s; entry 0 stays unused.
    chosen_.resize(steps_.size() + 1);
    std::size_t n = best_;
    for (std::size_t s = steps_.size(); s > 0; --s) {
      chosen_[s] = n;
      n = layers_[s][n].parent;
    }
    for (std::size_t s = 1; s <= steps_.size(); ++s) {
      const Node& node = layers_[s][chosen_[s]];
      const Option& option = options_[steps_[s - 1].firstOption + node.option];
      // `pen` equals the parent state's pen here, so the sequence written is the one whose length
      // was counted.
      PenChange::write(pen, node.pen, out);
      pen = node.pen;
      if (option.cursorForward) {
        char buffer[16];
        out.append(buffer, forms::writeCounted(buffer, option.cells, 'C'));
      } else if (option.eraseToEnd) {
        out += "\x1b[K";
      } else {
        // A run of blanks is written as its spaces; any other option is one character.
        const int count = option.character == U' ' ? option.cells : 1;
        for (int k = 0; k < count; ++k) appendGlyph(option.character, out);
        if (option.marks != 0)
          for (char32_t mark : screen_.marks[option.marks - 1]) appendGlyph(mark, out);
      }
    }
    if (last) {
      if (pen != TerminalArtPen{}) out += "\x1b[0m";
      pen = {};
    } else {
      const TerminalArtPen end = lineEndPen(pen);
      PenChange::write(pen, end, out);
      pen = end;
    }
    out += '\n';
  }

  void appendGlyph(char32_t character, std::string& out) const {
    if (writing_.utf8) {
      appendUtf8(character, out);
    } else {
      const int byte = cp437ByteOf(character);
      out += static_cast<char>(byte < 0 ? '?' : byte);
    }
  }

  const TerminalArtScreen& screen_;
  const TerminalWriting& writing_;
  std::vector<Option> options_;
  std::vector<Step> steps_;
  // layers_[s] holds the states after s steps.
  std::vector<std::vector<Node>> layers_;
  std::vector<std::size_t> chosen_;
  std::size_t best_ = 0;
};

// The 16 colours' RGB values as the UTF-8 target shows them, in ANSI order.
constexpr std::array<std::uint32_t, 16> ansiPalette() {
  std::array<std::uint32_t, 16> palette{};
  // kVgaPalette is in PC order: ColorMap turns the three colour bits, and bit 3, the bright half,
  // is added unchanged.
  for (std::size_t i = 0; i < 16; ++i)
    palette[i] = kVgaPalette[static_cast<std::size_t>(ColorMap[i & 7]) + (i & 8)];
  return palette;
}
constexpr std::array<std::uint32_t, 16> kAnsiPalette = ansiPalette();

// The RGB value xterm gives a colour of the 256 from 16 on.
constexpr std::uint32_t xtermColour(std::uint32_t index) {
  // Expects 16 or more, as the subtraction below would wrap. From 232 on it is a grey ramp, below
  // that a cube with six levels per channel: 208 gives 192, so 192 / 36 = 5, 192 / 6 % 6 = 2 and
  // 192 % 6 = 0, which is 255, 135, 0.
  if (index >= 232) {
    const std::uint32_t grey = 8 + 10 * (index - 232);
    return grey << 16 | grey << 8 | grey;
  }
  constexpr std::array<std::uint32_t, 6> levels = {0, 95, 135, 175, 215, 255};
  const std::uint32_t cube = index - 16;
  return levels[cube / 36] << 16 | levels[cube / 6 % 6] << 8 | levels[cube % 6];
}

// The nearest of the first `count` ANSI colours by squared RGB distance; a count of 8 leaves out
// the bright ones. On a tie the lower index stays.
int nearestOf(std::uint32_t rgb, std::size_t count) {
  int best = 0;
  std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = kAnsiPalette[i];
    // Widened to a signed type before subtracting, as the differences can be negative.
    const std::int64_t dr = static_cast<std::int64_t>(rgb >> 16) - (p >> 16);
    const std::int64_t dg = static_cast<std::int64_t>((rgb >> 8) & 0xFF) - ((p >> 8) & 0xFF);
    const std::int64_t db = static_cast<std::int64_t>(rgb & 0xFF) - (p & 0xFF);
    const std::int64_t distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// The terminal's own colour has no RGB and would come out as 0, so callers deal with it first.
std::uint32_t rgbOf(TerminalColour colour) {
  switch (colourKind(colour)) {
    case kSixteenKind: return kAnsiPalette[colourValue(colour) & 15];
    case kPaletteKind: return xtermColour(colourValue(colour));
    default: return colourValue(colour);
  }
}

// The PC attribute a cell shows in on a DOS screen: reverse resolved first, with the
// terminal's own colours as grey on black, then the foreground the nearest of 16 and the
// background the nearest of 8.
int dosAttribute(const TerminalArtPen& pen) {
  // The defaults are resolved before the swap, so that a reversed cell in default colours becomes
  // black on grey.
  std::uint32_t foreground =
      pen.foreground == kDefaultColour ? kAnsiPalette[7] : rgbOf(pen.foreground);
  std::uint32_t background =
      pen.background == kDefaultColour ? kAnsiPalette[0] : rgbOf(pen.background);
  if (pen.attributes & kReverse) std::swap(foreground, background);
  const int ansiForeground = nearestOf(foreground, 16);
  const int ansiBackground = nearestOf(background, 8);
  // ANSI order to PC order.
  const int pcForeground =
      ColorMap[static_cast<std::size_t>(ansiForeground & 7)] + (ansiForeground & 8);
  const int pcBackground = ColorMap[static_cast<std::size_t>(ansiBackground)];
  // Foreground in bits 0-3, background in bits 4-6, blink in bit 7. Blink takes the bit a bright
  // background would need, hence the nearest of 8 above.
  return pcForeground | pcBackground << 4 | ((pen.attributes & kBlink) ? 0x80 : 0);
}

void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
}

// A SAUCE record of an ANSI file of `width` columns and `rows` rows, after a Ctrl-Z.
std::string sauceRecord(std::size_t fileSize, int width, int rows) {
  // The fields have fixed widths and must add up to 128 bytes after the Ctrl-Z, as readers look
  // for the record at that distance from the end of the file.
  std::string record = "\x1aSAUCE00";
  record.append(35 + 20 + 20, ' ');  // title, author, group
  record.append("00000000");         // date
  appendLittleEndian(record,
                     static_cast<std::uint32_t>(std::min<std::size_t>(fileSize, 0xFFFFFFFF)), 4);
  record += '\x01';  // character file
  record += '\x01';  // ANSI
  // Values too large for the field are capped rather than wrapped: 70000 is stored as 65535.
  appendLittleEndian(record, static_cast<std::uint32_t>(std::min(width, 0xFFFF)), 2);
  appendLittleEndian(record, static_cast<std::uint32_t>(std::min(rows, 0xFFFF)), 2);
  record.append(4, '\0');   // TInfo3, TInfo4
  record += '\0';           // no comment lines
  record += '\0';           // TFlags
  record.append(22, '\0');  // TInfoS
  return record;
}

}  // namespace

// The CP437 byte that shows a character, or -1 if there is none. The space is answered first, so
// it is 0x20 whatever else the table holds.
int cp437ByteOf(char32_t character) {
  if (character == U' ') return ' ';
  const std::vector<Cp437Entry>& entries = cp437Entries();
  auto it =
      std::lower_bound(entries.begin(), entries.end(), character,
                       [](const Cp437Entry& entry, char32_t c) { return entry.character < c; });
  return it != entries.end() && it->character == character ? it->byte : -1;
}

// The terminal's own colour stays as it is, as it has no fixed RGB to compare; its kind is 0, so
// comparing with kDefaultColour works.
TerminalColour nearestSixteen(TerminalColour colour) {
  if (colourKind(colour) == kDefaultColour || colourKind(colour) == kSixteenKind) return colour;
  return kSixteenKind | static_cast<TerminalColour>(nearestOf(rgbOf(colour), 16));
}

std::string writeTerminalPicture(const TerminalArtScreen& screen, const TerminalWriting& writing,
                                 const std::string& prefix) {
  std::string out = prefix;
  // Empty rows between others stay, as their line ends hold the place. If no row shows anything,
  // the result is the prefix alone.
  int rows = static_cast<int>(screen.rows.size());
  // Rows at the end that hold nothing are left out.
  auto empty = [&](const TerminalArtRow& row) {
    if (row.tailBackground != kDefaultColour) return false;
    return std::all_of(row.cells.begin(), row.cells.end(), [](const TerminalArtCell& cell) {
      return cell.character == U' ' && cell.marks == 0 && cell.pen.background == kDefaultColour &&
             !(cell.pen.attributes & kShownOnBlank);
    });
  };
  while (rows > 0 && empty(screen.rows[static_cast<std::size_t>(rows - 1)])) --rows;
  RowWriter writer(screen, writing);
  // Starts at the default, so the prefix must leave the terminal in its default pen.
  TerminalArtPen pen;
  for (int row = 0; row < rows; ++row) writer.write(row, row == rows - 1, pen, out);
  return out;
}

DosPicture writeDosPicture(const TerminalArtScreen& screen, const std::string& prefix,
                           bool repeats) {
  DosPicture picture;
  FinalScreen final;
  final.begin(screen.width);
  std::vector<unsigned char> glyph(1);
  // The lowest row drawn on, counted from 1; it places the final cursor and gives the SAUCE record
  // its row count.
  int lastRow = 0;
  for (std::size_t row = 0; row < screen.rows.size(); ++row) {
    const TerminalArtRow& r = screen.rows[row];
    // Runs over the full width and not just the stored cells, so that a coloured tail is drawn as
    // well.
    for (int col = 0; col < screen.width; ++col) {
      const TerminalArtCell cell = screen.cellAt(static_cast<int>(row), col);
      int byte = ' ';
      // The right half becomes a space but keeps its attribute, so the background spans the whole
      // wide character. A hidden cell is treated the same way.
      if (cell.character == kWideRightHalf) {
        byte = ' ';
      } else if (!(cell.pen.attributes & kHidden)) {
        // Only the base character is looked up; combining marks are dropped and do not count as
        // unmapped.
        byte = cp437ByteOf(cell.character);
        if (byte < 0) {
          byte = '?';
          ++picture.unmapped;
        }
      }
      const int attribute = dosAttribute(cell.pen);
      // Past the stored cells the rest of the row is uniform, so the first plain grey-on-black
      // blank there means nothing more is to be drawn.
      if (byte == ' ' && attribute == 7 && static_cast<std::size_t>(col) >= r.cells.size()) break;
      glyph[0] = static_cast<unsigned char>(byte);
      final.draw(static_cast<int>(row) + 1, col + 1, glyph.data(), 1, attribute, kNoRgb, kNoRgb);
      lastRow = static_cast<int>(row) + 1;
    }
  }
  // The state to end in: the cursor at the start of the row below the picture, in grey on black.
  PictureFrame frame;
  frame.cursorRow = lastRow + 1;
  frame.cursorCol = 1;
  frame.colours = ColourState{7};
  picture.bytes = prefix;
  if (!final.empty())
    picture.bytes += encodePicture(final, frame, repeats ? kSyncTermTarget : kDosTarget);
  // The record is added last, so the size it is given covers the prefix and the picture but not
  // the record itself.
  if (screen.width != kDefaultWidth)
    picture.bytes += sauceRecord(picture.bytes.size(), screen.width, lastRow);
  return picture;
}

}  // namespace kestralo
