// Of the two forms of an SGR sequence, the reset form (a 0 and then what is on) is right
// whatever the terminal shows, and the change form (only what changes) can only switch
// intensity and blink on; the shorter is taken, and after it the true-colour sequences that
// the target still needs.
#include "picture/colour_changes.h"

#include "ansi/byte_forms.h"
#include "ansi/sgr_codes.h"

namespace kestralo {
namespace {

// "ESC[" and "m" around the parameters, each of "0", "1", "5" (one byte) and "3x", "4x"
// (two), joined by ";".
constexpr int sgrLength(int oneByteParameters, int twoByteParameters) {
  const int count = oneByteParameters + twoByteParameters;
  return 2 + oneByteParameters + 2 * twoByteParameters + (count - 1) + 1;
}

// "ESC[", the plane's 0 or 1, the three values after ";" each, and "t".
constexpr int rgbSequenceLength(RgbColour colour) {
  return 7 + forms::decimalLength(static_cast<int>(colour >> 16)) +
         forms::decimalLength(static_cast<int>((colour >> 8) & 0xFF)) +
         forms::decimalLength(static_cast<int>(colour & 0xFF));
}

}  // namespace

ColourChanges::ColourChanges(const std::vector<RgbColour>& rgbColours, ColourForms forms,
                             bool iceColours)
    : forms_(forms),
      iceColours_(iceColours),
      paletteCosts_(forms == ColourForms::pc ? paletteCosts().data()
                                             : penCosts(forms, iceColours).data()),
      rgbColours_(rgbColours) {
  // Only pictures with true colours have changes that are not in the tables.
  if (rgbColours.size() > 1) keptCosts_.resize(std::size_t{1} << kKeptCostBits);
  if (forms != ColourForms::pc) {
    keptPenTargets_.resize(std::size_t{1} << kKeptPenTargetBits);
    penColours_.reserve(rgbColours.size());
    for (const RgbColour colour : rgbColours) {
      std::int32_t pen = penColourOf(forms, colour);
      const std::int32_t background =
          pen == penPaletteColour(forms, 0) ? TerminalPen::kOwnBackground : pen;
      penColours_.push_back(pen);
      foregroundLengths_.push_back(
          static_cast<std::uint8_t>(colourParameterLength(forms, false, pen)));
      backgroundLengths_.push_back(
          static_cast<std::uint8_t>(colourParameterLength(forms, true, background)));
    }
    for (int attribute = 0; attribute < 256; ++attribute) {
      const TerminalPen pen = kestralo::penOf(forms, iceColours, attribute);
      const auto at = static_cast<std::size_t>(attribute);
      palettePens_[at] = pen;
      paletteForegroundLengths_[at] =
          static_cast<std::uint8_t>(colourParameterLength(forms, false, pen.foreground));
      paletteBackgroundLengths_[at] =
          static_cast<std::uint8_t>(colourParameterLength(forms, true, pen.background));
    }
  }
  rgbLengths_.reserve(rgbColours.size());
  rgbLengths_.push_back(0);
  for (std::size_t i = 1; i < rgbColours.size(); ++i)
    rgbLengths_.push_back(static_cast<std::uint8_t>(rgbSequenceLength(rgbColours[i])));
}

const std::array<std::uint8_t, 257 * 256>& ColourChanges::paletteCosts() {
  static const std::array<std::uint8_t, 257 * 256> costs = [] {
    std::array<std::uint8_t, 257 * 256> table{};
    for (int to = 0; to < 256; ++to) {
      for (int from = -1; from < 256; ++from) {
        const ColourState before = from < 0 ? ColourState() : ColourState(from);
        table[paletteIndex(before, ColourState(to))] =
            static_cast<std::uint8_t>(plan(before, ColourState(to), nullptr).length);
      }
    }
    return table;
  }();
  return costs;
}

const std::array<std::uint8_t, 257 * 256>& ColourChanges::penCosts(ColourForms forms,
                                                                   bool iceColours) {
  auto build = [](ColourForms forms, bool iceColours) {
    std::array<TerminalPen, 256> pens;
    for (int attribute = 0; attribute < 256; ++attribute)
      pens[static_cast<std::size_t>(attribute)] = kestralo::penOf(forms, iceColours, attribute);
    std::array<std::uint8_t, 257 * 256> table{};
    for (int to = 0; to < 256; ++to) {
      const TerminalPen& target = pens[static_cast<std::size_t>(to)];
      const int foregroundLength = colourParameterLength(forms, false, target.foreground);
      const int backgroundLength = colourParameterLength(forms, true, target.background);
      for (int from = -1; from < 256; ++from) {
        const ColourState before = from < 0 ? ColourState() : ColourState(from);
        const TerminalPen* source = from < 0 ? nullptr : &pens[static_cast<std::size_t>(from)];
        table[paletteIndex(before, ColourState(to))] = static_cast<std::uint8_t>(
            penChangeLength(source, target, foregroundLength, backgroundLength));
      }
    }
    return table;
  };
  // Each table is made the first time it is needed: a run uses one or two of them.
  if (forms == ColourForms::sixteen) {
    if (iceColours) {
      static const std::array<std::uint8_t, 257 * 256> table = build(forms, true);
      return table;
    }
    static const std::array<std::uint8_t, 257 * 256> table = build(forms, false);
    return table;
  }
  if (iceColours) {
    static const std::array<std::uint8_t, 257 * 256> table = build(forms, true);
    return table;
  }
  static const std::array<std::uint8_t, 257 * 256> table = build(forms, false);
  return table;
}

// penChangeLength, from the pens and lengths kept for the picture's colours.
int ColourChanges::rgbPenCost(ColourState from, ColourState to) const {
  const Planes target = planesOf(to);
  const Planes source = from.known() ? planesOf(from) : Planes{};
  return penChangeLength(from.known() ? &source.pen : nullptr, target.pen, target.foregroundLength,
                         target.backgroundLength);
}

// penChangeLength for each set of planes that differ: the frame "ESC[" and "m", and per plane
// its parameter and a separator (one fewer separators than parameters, plus the "m"). From
// the unknown pen, a reset and the whole pen.
ColourChanges::PenTarget ColourChanges::makePenTarget(ColourState to) const {
  const Planes planes = planesOf(to);
  const int foreground = planes.foregroundLength + 1;
  const int background = planes.backgroundLength + 1;
  const int blink = (planes.pen.blink ? 1 : 2) + 1;  // "5" or "25"
  PenTarget target;
  target.pen = keyOf(planes.pen);
  // Byte n holds the cost where the planes of bits n differ: 2 in every byte but the first,
  // each plane's in the bytes of its bit.
  target.byPlanes = 0x0202020202020200u +
                    static_cast<std::uint64_t>(foreground) * 0x0100010001000100u +
                    static_cast<std::uint64_t>(background) * 0x0101000001010000u +
                    static_cast<std::uint64_t>(blink) * 0x0101010100000000u;
  target.fromUnknown = static_cast<std::uint8_t>(
      2 + 2 + foreground + (planes.pen.background != TerminalPen::kOwnBackground ? background : 0) +
      (planes.pen.blink ? 2 : 0));
  return target;
}

TerminalPen ColourChanges::penOf(ColourState state) const {
  TerminalPen pen = kestralo::penOf(forms_, iceColours_, state.attribute());
  if (state.foregroundRgb() != 0) pen.foreground = penColours_[state.foregroundRgb()];
  if (state.backgroundRgb() != 0) {
    pen.background = penColours_[state.backgroundRgb()];
    if (pen.background == penPaletteColour(forms_, 0)) pen.background = TerminalPen::kOwnBackground;
  }
  return pen;
}

ColourChanges::Plan ColourChanges::plan(ColourState from, ColourState to,
                                        const std::uint8_t* rgbLengths) {
  Plan best;
  if (from == to) return best;
  const AttributeParts target = splitAttribute(to.attribute());
  const RgbIndex fromForeground = from.known() ? from.foregroundRgb() : 0;
  const RgbIndex fromBackground = from.known() ? from.backgroundRgb() : 0;
  // The true-colour sequences after an SGR that ends the RGB colours it says it ends.
  auto addRgb = [&](Plan& plan, bool endsForeground, bool endsBackground) {
    plan.foregroundRgb =
        to.foregroundRgb() != 0 && (endsForeground || fromForeground != to.foregroundRgb());
    plan.backgroundRgb =
        to.backgroundRgb() != 0 && (endsBackground || fromBackground != to.backgroundRgb());
    if (plan.foregroundRgb) plan.length += rgbLengths[to.foregroundRgb()];
    if (plan.backgroundRgb) plan.length += rgbLengths[to.backgroundRgb()];
  };

  const bool paletteChanges = !from.known() || from.attribute() != to.attribute() ||
                              (fromForeground != 0 && to.foregroundRgb() == 0) ||
                              (fromBackground != 0 && to.backgroundRgb() == 0);
  if (!paletteChanges) {
    addRgb(best, false, false);
    return best;
  }

  // Reset form: it ends both RGB colours.
  best.reset = true;
  best.intensity = target.intensity != 0;
  best.blink = target.blink != 0;
  best.foreground = target.colour != 7;
  best.background = target.background != 0;
  best.length = sgrLength(1 + target.intensity + target.blink,
                          (best.foreground ? 1 : 0) + (best.background ? 1 : 0));
  addRgb(best, true, true);

  // Change form: only from a known state, and only when nothing is switched off. A plane
  // whose RGB colour has to end without a new one has its palette colour stated again.
  if (!from.known()) return best;
  const AttributeParts source = splitAttribute(from.attribute());
  if (source.intensity > target.intensity || source.blink > target.blink) return best;
  Plan change;
  change.intensity = target.intensity > source.intensity;
  change.blink = target.blink > source.blink;
  change.foreground = target.colour != source.colour ||
                      (fromForeground != 0 && to.foregroundRgb() == 0 && !change.intensity);
  change.background = target.background != source.background ||
                      (fromBackground != 0 && to.backgroundRgb() == 0 && !change.blink);
  const int oneByte = (change.intensity ? 1 : 0) + (change.blink ? 1 : 0);
  const int twoByte = (change.foreground ? 1 : 0) + (change.background ? 1 : 0);
  change.length = sgrLength(oneByte, twoByte);
  addRgb(change, change.intensity || change.foreground, change.blink || change.background);
  // On equal lengths the reset form, as the colour encoder of the stream modes chooses.
  return change.length < best.length ? change : best;
}

void ColourChanges::write(ColourState from, ColourState to, std::string& out) const {
  if (from == to) return;  // as most cells of a row are written
  if (forms_ != ColourForms::pc) {
    const TerminalPen target = penOf(to);
    if (!from.known()) {
      writePenChange(forms_, nullptr, target, out);
    } else {
      const TerminalPen source = penOf(from);
      writePenChange(forms_, &source, target, out);
    }
    return;
  }
  const Plan chosen = plan(from, to, rgbLengths_.data());
  if (chosen.length == 0) return;
  const AttributeParts target = splitAttribute(to.attribute());
  const bool sgr =
      chosen.reset || chosen.intensity || chosen.blink || chosen.foreground || chosen.background;
  if (sgr) {
    // Made whole and then appended, as a row's writing appends thousands of them: at most
    // "ESC[0;1;5;37;47m".
    char bytes[16] = {'\x1b', '['};
    std::size_t length = 2;
    auto add = [&](char digit) {
      if (length > 2) bytes[length++] = ';';
      bytes[length++] = digit;
    };
    // A colour's code is ";3n" or ";4n".
    auto addColour = [&](std::string_view code) {
      add(code[1]);
      bytes[length++] = code[2];
    };
    if (chosen.reset) add('0');
    if (chosen.intensity) add('1');
    if (chosen.blink) add('5');
    if (chosen.foreground) addColour(ForegroundCodes[static_cast<std::size_t>(target.colour)]);
    if (chosen.background) addColour(BackgroundCodes[static_cast<std::size_t>(target.background)]);
    bytes[length++] = 'm';
    out.append(bytes, length);
  }
  auto addRgb = [&](char plane, RgbColour colour) {
    out += "\x1b[";
    out += plane;
    for (int shift = 16; shift >= 0; shift -= 8) {
      out += ';';
      out += std::to_string((colour >> shift) & 0xFF);
    }
    out += 't';
  };
  if (chosen.foregroundRgb) addRgb('1', rgbColours_[to.foregroundRgb()]);
  if (chosen.backgroundRgb) addRgb('0', rgbColours_[to.backgroundRgb()]);
}

}  // namespace kestralo
