/*
 * Judges a rewritten drawing by the screen it leaves behind. checkFinalScreenFile splits input and
 * output into drawing and SAUCE metadata, cuts each drawing at its first Ctrl-Z, holds the output
 * to a narrow set of sequences with finalScreenFault, and then has finalScreenDifference play both
 * streams on ScreenRenderer and compare cells through appearanceOf. The checks return an empty
 * string for a pass and otherwise the first difference in words, so their order decides which
 * message a caller sees. repeatedGreedily and plainRewrite go the other way and produce streams:
 * one shortens runs with REP, the other writes a finished screen out again.
 */
#include "final_screen_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "frontend/sauce.h"
#include "tests/escape_notation.h"

namespace kestralo::look {
namespace {

// finalScreenFault skips this prefix once, at the very start. Anywhere else its "J" and "H" reach
// the default case there and are reported.
constexpr std::string_view kClearAndHome = "\x1b[2J\x1b[H";

// Colours unlike the defaults (7 on 0) in every part: magenta with intensity and blink on
// magenta, and RGB colours over both.
constexpr std::string_view kUnlikeDefaults = "\x1b[0;1;5;35;45m\x1b[1;1;2;3t\x1b[0;4;5;6t";

// An RGB colour in a View, apart from the palette numbers.
constexpr std::uint32_t kRgb = std::uint32_t{1} << 24;

// These characters show nothing but the background, so viewOf folds them into a space.
bool glyphless(unsigned char c) {
  return c == 0 || c == ' ' || c == 255;
}

// NUL and other control bytes outside this list count as glyphs: they take a cell and move the
// column.
bool isGlyph(unsigned char c) {
  return c != 7 && c != 8 && c != 9 && c != 10 && c != 12 && c != 13 && c != 27;
}

// Brings a cell to one agreed form, so that different bytes with the same picture compare equal. A
// full block in 4 on 1 becomes a space on 4, the same as a space drawn on background 4.
View viewOf(unsigned char glyph, std::uint32_t foreground, std::uint32_t background) {
  if (glyph == 219) {  // full block
    glyph = ' ';
    background = foreground;
  } else if (glyph == 223 || glyph == 222) {  // upper and right half blocks
    // An upper half in 4 on 1 is the same picture as a lower half (220) in 1 on 4; likewise a
    // right half turns into a left half (221).
    glyph = glyph == 223 ? 220 : 221;
    std::swap(foreground, background);
  }
  // With no visible glyph the foreground cannot be seen, so it is set to 0 and cannot cause a
  // difference.
  if (glyphless(glyph) || foreground == background) return {' ', 0, background};
  return {glyph, foreground, background};
}

// A decimal number of at most three digits without a leading zero.
std::optional<int> plainNumber(std::string_view text) {
  // The limit of three digits also keeps the value at 999 or less, so the sum below cannot
  // overflow. "0" passes, "07" does not.
  if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The parameters of a sequence, split at each ";".
std::vector<std::string_view> parametersOf(std::string_view text) {
  // The result has at least one element: empty text gives one empty parameter and "1;" gives "1"
  // and "". plainNumber rejects the empty ones, which is why "ESC[m" without a number is reported
  // as a fault.
  std::vector<std::string_view> parameters;
  for (;;) {
    const auto semicolon = text.find(';');
    parameters.push_back(text.substr(0, semicolon));
    if (semicolon == std::string_view::npos) return parameters;
    text.remove_prefix(semicolon + 1);
  }
}

// What the validator needs to know of the colours: whether the background is black in the
// palette. Unknown until the output sets it.
struct Background {
  int palette = -1;  // 0-7, or -1 for unknown
  int rgb = -1;      // 1 for an RGB colour, 0 for none, -1 for unknown

  bool known() const { return palette >= 0 || rgb >= 0; }
  // Both parts must be known to be zero; a palette black under an RGB colour does not count.
  bool black() const { return palette == 0 && rgb == 0; }
};

// Accepts 0, 1, 5, 30-37 and 40-47, applied from left to right, so "0;1;5;35;45" ends with palette
// 5 and no RGB. On false the background may be half updated, and the caller stops there.
bool applyColourParameters(std::string_view text, Background& background) {
  for (std::string_view parameter : parametersOf(text)) {
    const auto value = plainNumber(parameter);
    if (!value) return false;
    if (*value == 0) {
      background = {0, 0};
    } else if (*value >= 40 && *value <= 47) {
      background.palette = *value - 40;
      background.rgb = 0;
    } else if (*value == 5) {
      background.rgb = 0;  // ends an RGB background, as ansilove reads it
    } else if (*value != 1 && (*value < 30 || *value > 37)) {
      return false;
    }
  }
  return true;
}

// The first parameter picks the plane, 0 for background and 1 for foreground; the other three must
// be 0-255. A foreground colour is checked but leaves the state alone. RGB 0,0,0 still counts as
// an RGB background, hence not as black.
bool applyTrueColour(std::string_view text, Background& background) {
  const auto parameters = parametersOf(text);
  if (parameters.size() != 4 || (parameters[0] != "0" && parameters[0] != "1")) return false;
  for (std::size_t i = 1; i < 4; ++i) {
    const auto value = plainNumber(parameters[i]);
    if (!value || *value > 255) return false;
  }
  if (parameters[0] == "0") background.rgb = 1;
  return true;
}

std::string describe(const Cell& cell) {
  if (cell.state == Cell::State::untouched) return "untouched";
  std::string text = std::string(cell.state == Cell::State::drawn ? "drawn" : "erased") + " char " +
                     std::to_string(cell.ch) + " fg " + std::to_string(cell.foreground) + " bg " +
                     std::to_string(cell.background);
  if (cell.foregroundRgb != kNoRgb) text += " fg rgb " + std::to_string(cell.foregroundRgb);
  if (cell.backgroundRgb != kNoRgb) text += " bg rgb " + std::to_string(cell.backgroundRgb);
  return text;
}

// Where two screens first differ in appearance; empty when they look the same.
std::string lookDifference(const ScreenRenderer& expected, const ScreenRenderer& actual) {
  // The larger row count is used so that a row only one screen has is compared too. The width is
  // taken from the first screen, so both must have been made with the same one.
  const int rows = std::max(expected.rowCount(), actual.rowCount());
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= expected.width(); ++col) {
      const Cell a = expected.cell(row, col);
      const Cell b = actual.cell(row, col);
      if (appearanceOf(a) == appearanceOf(b)) continue;
      return "row " + std::to_string(row) + " col " + std::to_string(col) + ": the input's " +
             describe(a) + ", the output's " + describe(b) + "\n" +
             dump(expected, std::max(1, row - 2), row + 2) + "--- vs ---\n" +
             dump(actual, std::max(1, row - 2), row + 2);
    }
  }
  return "";
}

constexpr char kCtrlZ = 26;

struct FileParts {
  std::string_view drawing;
  std::string_view metadata;  // the SAUCE record with what belongs to it, or nothing
};

// Only the tail is handed to findSauce, and a file shorter than that tail is passed whole. Both
// parts are views into the file and live no longer than its bytes.
FileParts partsOf(std::string_view file) {
  const std::string_view tail = file.substr(file.size() - std::min(file.size(), kSauceTailSize));
  const auto length = static_cast<std::size_t>(findSauce(file.size(), tail).contentLength);
  return {file.substr(0, length), file.substr(length)};
}

// Needs at least four bytes. It goes from the last to the first, so 01 02 00 00 gives 0x0201,
// which is 513.
std::uint32_t littleEndian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

// The metadata must be copied byte for byte except for FileSize, which has to give the length of
// the output's own drawing. Comparing sizes first keeps the indexing of both views in range.
std::string recordDifference(std::string_view input, std::string_view output,
                             std::size_t outputDrawing) {
  if (input.size() != output.size()) {
    return "the output's SAUCE metadata has " + std::to_string(output.size()) +
           " bytes instead of " + std::to_string(input.size());
  }
  if (input.empty()) return "";
  constexpr std::size_t kFileSize = 90;  // offset in the record, 4 bytes
  // The record is the last part of the metadata, so the field is counted from the end; a comment
  // block or Ctrl-Z in front does not shift it.
  const std::size_t field = input.size() - kSauceRecordSize + kFileSize;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if ((i < field || i >= field + 4) && input[i] != output[i]) {
      return "the output's SAUCE metadata differs at its byte " + std::to_string(i);
    }
  }
  // FileSize has 32 bits, so a longer drawing is expected to show the largest value rather than a
  // wrapped one.
  const std::uint64_t expected = std::min<std::uint64_t>(outputDrawing, 0xffffffff);
  if (littleEndian(output.substr(field, 4)) != expected) {
    return "the output's SAUCE FileSize is " +
           std::to_string(littleEndian(output.substr(field, 4))) + " instead of " +
           std::to_string(expected);
  }
  return "";
}

}  // namespace

// Reduces a cell to three views: steady, with the blink bit read as a bright background, and the
// dark phase of a blink. Two cells look the same only if all three agree, however the viewer
// treats blink. An untouched cell gives the default Appearance.
Appearance appearanceOf(const Cell& cell) {
  if (cell.state == Cell::State::untouched) return {};
  const bool rgbBackground = cell.backgroundRgb != kNoRgb;
  const std::uint32_t foreground =
      cell.foregroundRgb != kNoRgb ? kRgb | cell.foregroundRgb : cell.foreground & 15;
  // The kRgb bit keeps RGB 0,0,4 from comparing equal to palette number 4.
  const std::uint32_t background = rgbBackground ? kRgb | cell.backgroundRgb : cell.background;
  const bool blink = (cell.foreground & 16) != 0;
  const View steady = viewOf(cell.ch, foreground, background);
  // A blinking cell on palette background 4 gets background 12 here; an RGB background has no
  // bright twin and stays as it is.
  const std::uint32_t bright = blink && !rgbBackground ? background + 8 : background;
  return {steady, viewOf(cell.ch, foreground, bright), blink ? viewOf(' ', 0, background) : steady};
}

// Walks the output once, following column and background, and returns at the first byte that
// breaks a rule. The rules leave out what viewers read differently, above all anything but a glyph
// or a colour change while a wrap is pending.
std::string finalScreenFault(std::string_view output, int width, bool repeats) {
  std::size_t at =
      output.substr(0, kClearAndHome.size()) == kClearAndHome ? kClearAndHome.size() : 0;
  int col = 1;
  // While this is set, col stays at width and the wrap has not happened yet; the next glyph
  // performs it.
  bool waiting = false;      // a character was drawn in the last column
  bool wrappedInto = false;  // the last character is the first of a row entered by a wrap
  bool carriageEnd = false;  // a CR waits for its LF
  bool afterGlyph = false;   // the byte before is a glyph
  Background background;
  auto fault = [&](const std::string& why) { return "byte " + std::to_string(at) + ": " + why; };
  while (at < output.size()) {
    const auto c = static_cast<unsigned char>(output[at]);
    if (c == 27) {
      // During a sequence `at` stays on its ESC, so a message names where the sequence starts, not
      // the byte that spoils it.
      if (at + 1 == output.size() || output[at + 1] != '[') return fault("ESC without \"[\"");
      std::size_t end = at + 2;
      while (end < output.size() &&
             (output[end] == ';' || (output[end] >= '0' && output[end] <= '9')))
        ++end;
      if (end == output.size()) return fault("a sequence cut off");
      const std::string_view sequence = output.substr(at, end + 1 - at);
      const std::string_view parameters = output.substr(at + 2, end - at - 2);
      // Remembered before the reset, because a REP must follow its glyph directly. A colour change
      // between them, or a second REP, makes it a fault.
      const bool repeatsGlyph = afterGlyph;
      afterGlyph = false;
      switch (output[end]) {
        case 'b': {
          if (!repeats) return fault("sequence \"" + testing::printable(sequence) + "\"");
          if (!repeatsGlyph) return fault("a REP not straight after a glyph");
          const auto count = parameters.empty() ? std::optional<int>(1) : plainNumber(parameters);
          if (!count || *count == 0) return fault("REP \"" + testing::printable(sequence) + "\"");
          // col already stands after the glyph, so the copies fill col to col + count - 1. At
          // width 80 with col 71, ten copies end exactly in column 80 and eleven are a fault.
          if (waiting || col + *count - 1 > width)
            return fault("\"" + testing::printable(sequence) + "\" crosses the row's end");
          col += *count - 1;
          waiting = col == width;
          if (!waiting) ++col;
          wrappedInto = false;
          break;
        }
        // Colour sequences leave wrappedInto and carriageEnd alone, so they may stand between a
        // wrapped glyph and its erase, or between CR and LF.
        case 'm':
          if (!applyColourParameters(parameters, background))
            return fault("colour sequence \"" + testing::printable(sequence) + "\"");
          break;
        case 't':
          if (!applyTrueColour(parameters, background))
            return fault("true-colour sequence \"" + testing::printable(sequence) + "\"");
          break;
        case 'K':
          if (!parameters.empty()) return fault("erase \"" + testing::printable(sequence) + "\"");
          if (!wrappedInto)
            return fault("an erase not right after the first character of a row wrapped into");
          // An erase fills with the current background, so here it must be known to be black. The
          // LF check further down is milder and lets an unknown background pass.
          if (!background.known() || !background.black())
            return fault("an erase on a background that is not black");
          break;
        case 'C': {
          // With a wrap pending, viewers disagree on which row the cursor is in, so the target of
          // a move would be ambiguous.
          if (waiting) return fault("a move after a character in the last column");
          if (carriageEnd) return fault("a CR not followed by a LF");
          const auto count = parameters.empty() ? std::optional<int>(1) : plainNumber(parameters);
          if (!count || *count == 0) return fault("move \"" + testing::printable(sequence) + "\"");
          // The move lands on col + count, which must still be a column: from column 1 at width
          // 80, 79 is accepted and 80 is not.
          if (col + *count > width) {
            return fault("\"" + testing::printable(sequence) + "\" from column " +
                         std::to_string(col) + " goes past the last column");
          }
          col += *count;
          wrappedInto = false;
          break;
        }
        default: return fault("sequence \"" + testing::printable(sequence) + "\"");
      }
      at = end + 1;
      continue;
    }
    if (carriageEnd && c != '\n') return fault("a CR not followed by a LF");
    afterGlyph = false;
    // Has to be read before `waiting` is updated below: a glyph drawn while a wrap is pending is
    // the first of the new row.
    wrappedInto = waiting && isGlyph(c);
    if (c == '\r' || c == '\n') {
      if (waiting) return fault("a CR or LF after a character in the last column");
      if (c == '\r') {
        col = 1;
        carriageEnd = true;
      } else {
        // A LF only moves down, so the column must already be 1. "\r\n\n" passes, as the second LF
        // starts in column 1.
        if (col != 1) return fault("a LF in column " + std::to_string(col));
        if (background.known() && !background.black())
          return fault("a LF on a background that is not black");
        carriageEnd = false;
      }
    } else if (!isGlyph(c)) {
      return fault("control byte " + std::to_string(c));
    } else {
      // At width 80 the 80th glyph sets waiting and leaves col at 80; the next one restarts at
      // column 1 and moves on to 2.
      if (waiting) col = 1;
      waiting = col == width;
      if (!waiting) ++col;
      afterGlyph = true;
    }
    ++at;
  }
  // A CR as the last byte is only noticed here, since the loop checks it when it meets the next
  // byte.
  if (carriageEnd) return fault("a CR not followed by a LF");
  return "";
}

// Such a stream uses LF as its whole line end, so the renderer is told to return to column 1 on
// it. A single CR anywhere turns this off.
bool lineFeedsAlone(std::string_view bytes) {
  return bytes.find('\n') != bytes.npos && bytes.find('\r') == bytes.npos;
}

std::string finalScreenDifference(std::string_view input, std::string_view output, int width,
                                  bool repeats) {
  return finalScreenDifference(input, output, width, repeats, lineFeedsAlone(input));
}

// The last argument concerns the input only; the output's line feeds are judged from its own
// bytes. The final colours must match as well as the cells, while the cursor's final place is not
// compared.
std::string finalScreenDifference(std::string_view input, std::string_view output, int width,
                                  bool repeats, bool lineFeedsReturn) {
  ScreenRenderer before(width);
  before.lineFeedsReturn(lineFeedsReturn);
  before.feed(input);
  ScreenRenderer unlike(width);
  unlike.lineFeedsReturn(lineFeedsReturn);
  unlike.feed(kUnlikeDefaults);
  unlike.feed(input);
  // If the input looks the same from two different starting colours, its picture does not depend
  // on them, and the output's must not either. The output is then played from the unlike colours,
  // so a colour it forgot to set shows up as a difference.
  const bool setsItsColours = lookDifference(before, unlike).empty();
  const std::string_view start = setsItsColours ? kUnlikeDefaults : std::string_view{};
  // The output must give the input's screen under both sets of rules, so a stream that relies on
  // one way of wrapping fails under the other.
  for (const Rules rules : {Rules::dos, Rules::vt}) {
    ScreenRenderer after(width, rules, repeats);
    after.lineFeedsReturn(lineFeedsAlone(output));
    after.feed(start);
    after.feed(output);
    const std::string reading = std::string(rules == Rules::dos ? "by DOS rules" : "by VT rules") +
                                (setsItsColours ? " from colours unlike the defaults" : "");
    const std::string difference = lookDifference(before, after);
    if (!difference.empty()) return "read " + reading + ", " + difference;
    auto colours = [](const ScreenRenderer& screen) {
      std::string text = "fg " + std::to_string(screen.foreground()) + " bg " +
                         std::to_string(screen.background());
      if (screen.foregroundRgb() != kNoRgb)
        text += " fg rgb " + std::to_string(screen.foregroundRgb());
      if (screen.backgroundRgb() != kNoRgb)
        text += " bg rgb " + std::to_string(screen.backgroundRgb());
      return text;
    };
    if (colours(after) != colours(before)) {
      return "read " + reading + ", the output ends in colours " + colours(after) + " instead of " +
             colours(before);
    }
  }
  return "";
}

std::string checkFinalScreenFile(std::string_view inputFile, std::string_view outputFile, int width,
                                 bool repeats) {
  const FileParts input = partsOf(inputFile);
  FileParts output = partsOf(outputFile);
  // Between a drawing and its record stands a Ctrl-Z, which the viewers cut off: in front of
  // the record, or followed by NULs only. One in front that the input lacks is the output's.
  if (!input.metadata.empty() && !output.metadata.empty()) {
    // NULs after the Ctrl-Z are passed over, so a drawing that ends in Ctrl-Z and padding counts
    // as marked.
    const std::size_t last = output.drawing.find_last_not_of('\0');
    const bool marked = last != std::string_view::npos && output.drawing[last] == kCtrlZ;
    if (!marked && !output.metadata.starts_with(kCtrlZ)) {
      return "no Ctrl-Z in front of the output's SAUCE record";
    }
    if (!input.metadata.starts_with(kCtrlZ) && output.metadata.starts_with(kCtrlZ)) {
      // Dropped so that both metadata parts start at the same place; otherwise recordDifference
      // would report a size one byte too large.
      output.metadata.remove_prefix(1);
    }
  }
  // The drawing as it is, which /Z writes where its rewrite is not smaller, is the input.
  if (output.drawing == input.drawing)
    return recordDifference(input.metadata, output.metadata, output.drawing.size());
  // The picture ends at its first Ctrl-Z; what follows is kept as it is.
  const std::string_view inputPicture = input.drawing.substr(0, input.drawing.find(kCtrlZ));
  // Without a Ctrl-Z, find gives npos and the picture is the whole drawing.
  const std::string_view outputPicture = output.drawing.substr(0, output.drawing.find(kCtrlZ));
  if (input.drawing.substr(inputPicture.size()) != output.drawing.substr(outputPicture.size())) {
    return "the bytes from the picture's Ctrl-Z on are not the input's";
  }
  std::string verdict = finalScreenFault(outputPicture, width, repeats);
  if (!verdict.empty()) return "the output at " + verdict;
  // Line feeds are judged on the whole drawing, not the cut picture, so a CR after the Ctrl-Z
  // counts too.
  verdict = finalScreenDifference(inputPicture, outputPicture, width, repeats,
                                  lineFeedsAlone(input.drawing));
  if (!verdict.empty()) return verdict;
  return recordDifference(input.metadata, output.metadata, output.drawing.size());
}

// The column is followed as finalScreenFault follows it; a run ends at a byte that is no glyph
// and after the last column.
std::string repeatedGreedily(std::string_view output, int width) {
  std::string out;
  int col = 1;
  std::size_t at = 0;
  // count is the number of copies after the first glyph. Four copies stay plain, because "ESC[4b"
  // is four bytes as well; from five on the sequence is shorter. The glyph must already be at the
  // end of out, since the plain form copies out.back().
  auto repeat = [&](int count) {
    const std::string form = "\x1b[" + std::to_string(count) + "b";
    if (form.size() < static_cast<std::size_t>(count)) {
      out += form;
    } else {
      out.append(static_cast<std::size_t>(count), out.back());
    }
  };
  while (at < output.size()) {
    const auto c = static_cast<unsigned char>(output[at]);
    if (c == 27) {
      std::size_t end = at + 2;
      while (end < output.size() && !(output[end] >= 0x40 && output[end] <= 0x7E)) ++end;
      const std::string_view sequence = output.substr(at, end + 1 - at);
      // atoi stops at the final letter, so "12C" gives 12; a bare "C" gives 0, which max turns
      // into the default of one column.
      if (sequence.back() == 'C')
        col += std::max(1, std::atoi(std::string(sequence.substr(2)).c_str()));
      out += sequence;
      at = end + 1;
      continue;
    }
    if (c == '\r' || c == '\n' || !isGlyph(c)) {
      if (c == '\r') col = 1;
      out += static_cast<char>(c);
      ++at;
      continue;
    }
    // A run of the glyph, up to the last column.
    if (col > width) col = 1;
    // A run stops at the last column: from column 78 at width 80 it holds at most three glyphs.
    // col then becomes 81, which stands for the pending wrap and goes back to 1 at the next glyph.
    int run = 1;
    while (at + run < output.size() && output[at + run] == output[at] && col + run <= width) ++run;
    out += static_cast<char>(c);
    if (run > 1) repeat(run - 1);
    col += run;
    at += static_cast<std::size_t>(run);
  }
  return out;
}

// Writes the screen row by row with colours, glyphs and forward moves, keeping to the rules that
// finalScreenFault checks.
std::string plainRewrite(const ScreenRenderer& screen) {
  // Turns palette numbers into ANSI digits, which have red and blue swapped: 1 becomes 4, 4
  // becomes 1, 3 becomes 6.
  static constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  struct Colours {
    int foreground, background;
    std::uint32_t foregroundRgb, backgroundRgb;

    bool blackBackground() const { return background == 0 && backgroundRgb == kNoRgb; }
    bool operator==(const Colours&) const = default;
  };
  std::string out;
  std::optional<Colours> written;  // nothing until the first colours are written
  auto rgb = [&](char plane, std::uint32_t value) {
    out += "\x1b[";
    out += plane;
    for (int shift = 16; shift >= 0; shift -= 8) out += ";" + std::to_string(value >> shift & 255);
    out += 't';
  };
  auto colours = [&](const Colours& wanted) {
    if (written == wanted) return;
    written = wanted;
    // Starting from a reset clears intensity, blink and RGB left by the colours before, so only
    // what is wanted needs to be added. The RGB sequences come last because a palette colour would
    // end them.
    out += "\x1b[0";
    if ((wanted.foreground & 8) != 0) out += ";1";
    if ((wanted.foreground & 16) != 0) out += ";5";
    out +=
        {';', '3', kAnsiDigit[wanted.foreground & 7], ';', '4', kAnsiDigit[wanted.background], 'm'};
    if (wanted.foregroundRgb != kNoRgb) rgb('1', wanted.foregroundRgb);
    if (wanted.backgroundRgb != kNoRgb) rgb('0', wanted.backgroundRgb);
  };
  // "ESC[4C" takes four bytes, as many as four blanks, so a shorter run would grow if written as a
  // move.
  constexpr int kRunAsMove = 4;  // the shortest run of blanks written as a move
  const Appearance untouched{};
  bool wrapped = false;
  for (int row = 1; row <= screen.rowCount(); ++row) {
    if (row > 1 && !wrapped) {
      // A LF is only allowed on a black background, so the colours go back to 7 on 0 before the
      // line end unless the background is black already.
      if (!written || !written->blackBackground()) colours({7, 0, kNoRgb, kNoRgb});
      out += "\r\n";
    }
    int last = screen.width();
    // A row entered by a wrap is written to its full width, since the wrap needs a first character
    // and no move may come before it. That row fills its last column too, so after the first full
    // row the later ones are also full and need no line end.
    if (!wrapped) {
      while (last > 0 && appearanceOf(screen.cell(row, last)) == untouched) --last;
    }
    for (int col = 1; col <= last; ++col) {
      // The search needs no bound: trimming left a cell at `last` that is not untouched, so a run
      // ends before it and a move cannot pass the last column.
      int run = 0;
      while (!wrapped && appearanceOf(screen.cell(row, col + run)) == untouched) ++run;
      if (run >= kRunAsMove) {
        out += "\x1b[" + std::to_string(run) + "C";
        // The loop's own step adds the remaining column.
        col += run - 1;
        continue;
      }
      const Cell cell = screen.cell(row, col);
      colours({cell.foreground, cell.background, cell.foregroundRgb, cell.backgroundRgb});
      out.push_back(static_cast<char>(cell.ch));
    }
    wrapped = last == screen.width();
  }
  // finalScreenDifference compares the colours in force at the end, so they are written even when
  // no glyph follows.
  colours(
      {screen.foreground(), screen.background(), screen.foregroundRgb(), screen.backgroundRgb()});
  return out;
}

}  // namespace kestralo::look
