// The colours a terminal writes text in, as the rewrite of a still picture tracks them, and the
// shortest colour sequences that change them: the SGR parameters 0, 1, 5, 30-37 and 40-47 and
// the true-colour sequences "ESC[1;R;G;Bt" (foreground) and "ESC[0;R;G;Bt" (background).
//
// An RGB colour covers the palette colour of its plane until a parameter ends it: 0 ends both,
// 1 and 30-37 the foreground's, 5 and 40-47 the background's.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ansi/colours.h"
#include "picture/display_target.h"
#include "picture/final_screen.h"
#include "picture/terminal_pen.h"

namespace kestralo {

// A terminal's colours: the PC attribute, and per plane the RGB colour over it as an index
// into the picture's table of RGB colours (0 for none); or unknown, as at a file's start.
class ColourState {
 public:
  // Bits of the packed value: the attribute in bits 0-7, the foreground's RGB index in bits
  // 8-23, the background's in bits 24-39. A plane is the bits that say how it shows.
  static constexpr std::uint64_t kForegroundPlane = 0x0F | (std::uint64_t{0xFFFF} << 8);
  static constexpr std::uint64_t kBackgroundPlane = 0x70 | (std::uint64_t{0xFFFF} << 24);
  static constexpr std::uint64_t kBlink = 0x80;
  static constexpr std::uint64_t kAllColours = kForegroundPlane | kBackgroundPlane | kBlink;

  constexpr ColourState() = default;  // unknown
  constexpr ColourState(TextAttribute attribute, RgbIndex foregroundRgb = 0,
                        RgbIndex backgroundRgb = 0)
      : bits_(static_cast<std::uint64_t>(attribute & 0xFF) |
              (static_cast<std::uint64_t>(foregroundRgb) << 8) |
              (static_cast<std::uint64_t>(backgroundRgb) << 24)) {}
  static constexpr ColourState fromBits(std::uint64_t bits) {
    ColourState state;
    state.bits_ = bits;
    return state;
  }

  constexpr bool known() const { return bits_ != kUnknown; }
  constexpr std::uint64_t bits() const { return bits_; }
  constexpr TextAttribute attribute() const { return static_cast<TextAttribute>(bits_ & 0xFF); }
  constexpr RgbIndex foregroundRgb() const { return static_cast<RgbIndex>(bits_ >> 8); }
  constexpr RgbIndex backgroundRgb() const { return static_cast<RgbIndex>(bits_ >> 24); }
  constexpr bool paletteOnly() const { return (bits_ >> 8) == 0; }
  // A line feed that scrolls, or a wrap into a new row, fills the row with this background.
  constexpr bool blackBackground() const { return known() && (bits_ & kBackgroundPlane) == 0; }

  // The same with the palette colour of each plane that an RGB colour covers cleared. Where
  // covered palette colours show in no way (the pens of the UTF-8 forms), it is the same
  // colours. Only of a known state.
  constexpr ColourState withoutCoveredPalette() const {
    std::uint64_t bits = bits_;
    if ((bits & (kForegroundPlane & ~std::uint64_t{0x0F})) != 0) bits &= ~std::uint64_t{0x0F};
    if ((bits & (kBackgroundPlane & ~std::uint64_t{0x70})) != 0) bits &= ~std::uint64_t{0x70};
    return fromBits(bits);
  }

  friend constexpr bool operator==(ColourState, ColourState) = default;

 private:
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  std::uint64_t bits_ = kUnknown;
};

// The changes between colour states for one picture, whose RGB colours it knows by index, in
// the colour forms of a display. With the forms of a UTF-8 terminal a state stands for its
// pen (terminal_pen.h): two states of one pen are changed between for nothing.
class ColourChanges {
 public:
  // `rgbColours` holds the colour of each RGB index (index 0 unused); `iceColours` says that
  // blink shows as a bright background, which the UTF-8 forms then write.
  explicit ColourChanges(const std::vector<RgbColour>& rgbColours,
                         ColourForms forms = ColourForms::pc, bool iceColours = false);

  // The bytes of the shortest change from one state to another; 0 when they are equal. From
  // the unknown state every change begins with a reset.
  int cost(ColourState from, ColourState to) const {
    if (forms_ != ColourForms::pc) return penCost(from, to);
    if (to.paletteOnly() && (from.paletteOnly() || !from.known()))
      return paletteCosts_[paletteIndex(from, to)];
    if (from == to) return 0;
    return keptCost(from, to, [&] { return plan(from, to, rgbLengths_.data()).length; });
  }
  // The same where it is below `limit`; otherwise some number no smaller than `limit`. Most
  // changes a search weighs cannot beat the best it has: this finds that out from the
  // true-colour sequences that every form of the change needs, before the forms are weighed.
  int costBelow(ColourState from, ColourState to, int limit) const {
    if (forms_ != ColourForms::pc) return penCost(from, to);
    if (to.paletteOnly() && (from.paletteOnly() || !from.known()))
      return paletteCosts_[paletteIndex(from, to)];
    if (from == to) return 0;
    const bool known = from.known();
    const RgbIndex fromForeground = known ? from.foregroundRgb() : 0;
    const RgbIndex fromBackground = known ? from.backgroundRgb() : 0;
    int rgb = 0;
    if (to.foregroundRgb() != 0 && to.foregroundRgb() != fromForeground)
      rgb += rgbLengths_[to.foregroundRgb()];
    if (to.backgroundRgb() != 0 && to.backgroundRgb() != fromBackground)
      rgb += rgbLengths_[to.backgroundRgb()];
    const bool paletteChanges = !known || from.attribute() != to.attribute() ||
                                (fromForeground != 0 && to.foregroundRgb() == 0) ||
                                (fromBackground != 0 && to.backgroundRgb() == 0);
    if (!paletteChanges) return rgb;  // the true-colour sequences alone
    if (rgb + kShortestSgr >= limit) return rgb + kShortestSgr;
    return keptCost(from, to, [&] { return plan(from, to, rgbLengths_.data()).length; });
  }
  // The same between states of palette colours only (or from the unknown state).
  int paletteCost(ColourState from, ColourState to) const {
    return paletteCosts_[paletteIndex(from, to)];
  }
  // Appends that change to `out`.
  void write(ColourState from, ColourState to, std::string& out) const;

  // With the UTF-8 forms a change costs the frame of its sequence and, per plane of the pen
  // that differs (foreground, background, blink), that plane's parameter and a separator: so
  // a search may weigh many changes from a few pens' keys and each target's cost per set of
  // differing planes. Such costs are those of cost().
  bool costsByPlanes() const { return forms_ != ColourForms::pc; }
  static constexpr std::uint64_t kUnknownPen = std::uint64_t{1} << 63;
  struct PenTarget {
    std::uint64_t pen = 0;  // the key of its pen
    // The cost in byte n, where n has 1 for a foreground that differs, 2 a background, 4 blink.
    std::uint64_t byPlanes = 0;
    std::uint8_t fromUnknown = 0;
  };
  // Only where costsByPlanes(): a state's pen key (kUnknownPen for the unknown state), and what
  // reaching a known state costs.
  std::uint64_t penKey(ColourState state) const {
    return state.known() ? keyOf(planesOf(state).pen) : kUnknownPen;
  }
  PenTarget penTarget(ColourState to) const {
    // A picture reaches a few states again and again: their costs are kept.
    KeptPenTarget& kept =
        keptPenTargets_[(to.bits() * 0x9E3779B97F4A7C15u) >> (64 - kKeptPenTargetBits)];
    if (kept.state != to.bits()) kept = {to.bits(), makePenTarget(to)};
    return kept.target;
  }
  [[gnu::always_inline]] static int penCost(std::uint64_t from, const PenTarget& to) {
    if (from == kUnknownPen) return to.fromUnknown;
    return knownPenCost(from, to);
  }
  // The same from a key that is not kUnknownPen.
  [[gnu::always_inline]] static int knownPenCost(std::uint64_t from, const PenTarget& to) {
    const std::uint64_t differ = from ^ to.pen;
    const unsigned planes = ((differ & kPenForeground) != 0 ? 1u : 0u) |
                            ((differ & kPenBackground) != 0 ? 2u : 0u) |
                            static_cast<unsigned>((differ >> kPenBlinkBit) << 2);
    return static_cast<int>((to.byPlanes >> (planes * 8)) & 0xFF);
  }

  // The pen that a known state stands for in the UTF-8 forms.
  TerminalPen penOf(ColourState state) const;

 private:
  static constexpr int kShortestSgr = 4;  // "ESC[0m"

  struct Plan {
    int length = 0;
    bool reset = false;
    bool intensity = false, blink = false, foreground = false, background = false;
    bool foregroundRgb = false, backgroundRgb = false;
  };
  // The shorter form, with the length of each RGB index's true-colour sequence.
  static Plan plan(ColourState from, ColourState to, const std::uint8_t* rgbLengths);

  // Palette-only changes, by the attribute before (256 for unknown) and after.
  static constexpr std::size_t paletteIndex(ColourState from, ColourState to) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(from.bits(), 256)) * 256 +
           static_cast<std::size_t>(to.attribute());
  }
  static const std::array<std::uint8_t, 257 * 256>& paletteCosts();

  // The UTF-8 forms: palette-only changes from a table as above, others from the pens.
  int penCost(ColourState from, ColourState to) const {
    if (to.paletteOnly() && (from.paletteOnly() || !from.known()))
      return paletteCosts_[paletteIndex(from, to)];
    if (from == to) return 0;
    return keptCost(from, to, [&] { return rgbPenCost(from, to); });
  }
  int rgbPenCost(ColourState from, ColourState to) const;
  PenTarget makePenTarget(ColourState to) const;
  struct KeptPenTarget {
    std::uint64_t state = ~std::uint64_t{0};  // the unknown state, never a target
    PenTarget target;
  };
  static constexpr int kKeptPenTargetBits = 9;
  mutable std::vector<KeptPenTarget> keptPenTargets_;  // with the UTF-8 forms only
  // A state's pen and the lengths of the parameters that set its colours.
  struct Planes {
    TerminalPen pen;
    int foregroundLength = 0, backgroundLength = 0;
  };
  Planes planesOf(ColourState state) const {
    const auto attribute = static_cast<std::size_t>(state.attribute());
    Planes p{palettePens_[attribute], paletteForegroundLengths_[attribute],
             paletteBackgroundLengths_[attribute]};
    if (state.foregroundRgb() != 0) {
      p.pen.foreground = penColours_[state.foregroundRgb()];
      p.foregroundLength = foregroundLengths_[state.foregroundRgb()];
    }
    if (state.backgroundRgb() != 0) {
      p.pen.background = penColours_[state.backgroundRgb()];
      if (p.pen.background == penPaletteColour(forms_, 0))
        p.pen.background = TerminalPen::kOwnBackground;
      p.backgroundLength = backgroundLengths_[state.backgroundRgb()];
    }
    return p;
  }
  // A pen's key: the foreground in bits 0-23, the background plus one in bits 24-48, blink in
  // bit 49.
  static constexpr std::uint64_t kPenForeground = 0xFFFFFF;
  static constexpr std::uint64_t kPenBackground = std::uint64_t{0x1FFFFFF} << 24;
  static constexpr int kPenBlinkBit = 49;
  static std::uint64_t keyOf(const TerminalPen& pen) {
    return (static_cast<std::uint64_t>(pen.foreground) & kPenForeground) |
           (static_cast<std::uint64_t>(pen.background + 1) << 24 & kPenBackground) |
           (std::uint64_t{pen.blink} << kPenBlinkBit);
  }

  // A picture draws with a few pairs of true colours again and again: the costs of the changes
  // between them, which take weighing their forms, are kept (where the picture has true
  // colours at all).
  template <class Weigh>
  int keptCost(ColourState from, ColourState to, Weigh weigh) const {
    if (keptCosts_.empty()) return weigh();
    const std::uint64_t hash =
        (from.bits() * 0x9E3779B97F4A7C15u) ^ (to.bits() * 0xC2B2AE3D27D4EB4Fu);
    KeptCost& kept = keptCosts_[hash >> (64 - kKeptCostBits)];
    if (kept.from != from.bits() || kept.to != to.bits()) kept = {from.bits(), to.bits(), weigh()};
    return kept.cost;
  }
  struct KeptCost {
    std::uint64_t from = 0, to = 0;  // never a change: equal states cost nothing
    int cost = 0;
  };
  static constexpr int kKeptCostBits = 11;
  mutable std::vector<KeptCost> keptCosts_;
  static const std::array<std::uint8_t, 257 * 256>& penCosts(ColourForms forms, bool iceColours);

  ColourForms forms_;
  bool iceColours_;
  const std::uint8_t* paletteCosts_;
  const std::vector<RgbColour>& rgbColours_;
  std::vector<std::uint8_t> rgbLengths_;
  // The UTF-8 forms: the pen colour of each RGB index and the length of its SGR parameter in
  // each plane; the pen of each attribute and the lengths of its colours' parameters.
  std::vector<std::int32_t> penColours_;
  std::vector<std::uint8_t> foregroundLengths_, backgroundLengths_;
  std::array<TerminalPen, 256> palettePens_{};
  std::array<std::uint8_t, 256> paletteForegroundLengths_{}, paletteBackgroundLengths_{};
};

}  // namespace kestralo
