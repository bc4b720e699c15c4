// The attribute encoder: the shorter of the reset form and the change form of the SGR
// sequence that takes the terminal from EmitState::attribute to a requested attribute, and,
// with RGB colours in play, the true-colour sequences after it.
//
// Both forms are joined from the fragments of the code tables. Their lengths are known from
// the fragments alone, so only the chosen form is written.
#include <cstring>

#include "ansi/byte_forms.h"
#include "engine/engine.h"
#include "engine/hot_path.h"
#include "engine/tables.h"

namespace kestralo {
namespace {

// Writes the fragments one after another; the first one's leading ";" is left out.
class FragmentWriter {
 public:
  explicit FragmentWriter(char* buffer) : next_(buffer) {}

  void add(std::string_view fragment) {
    for (std::size_t i = first_ ? 1 : 0; i < fragment.size(); ++i) *next_++ = fragment[i];
    first_ = first_ && fragment.empty();
  }
  void add(char c) { *next_++ = c; }
  char* end() const { return next_; }

 private:
  char* next_;
  bool first_ = true;
};

// The planes that the change form from `from` to `to` sets, and so ends the RGB colour of:
// the foreground with intensity or a foreground colour, the background with blink or a
// background colour. The reset form sets both.
constexpr unsigned planesChanged(const AttributeParts& from, const AttributeParts& to) {
  return (to.colour != from.colour || to.intensity > from.intensity ? kForegroundPlane : 0) |
         (to.background != from.background || to.blink > from.blink ? kBackgroundPlane : 0);
}

}  // namespace

// A plane in `planesToEnd` that the change form would not set gets its colour again. (Not
// its intensity or blink again: a renderer may add intensity to a colour a second time.) The
// reset form costs `resetExtra` bytes more than its own: RGB colours to be written again.
std::size_t Engine::composeAttribute(TextAttribute attribute, unsigned planesToEnd,
                                     std::size_t resetExtra, char* buffer) const {
  const AttributeParts to = splitAttribute(attribute);

  // Reset form: right whatever the terminal shows.
  const std::string_view resetIntensity = IntensityBlinkCodes[4 * to.intensity + 8 * to.blink];
  const std::size_t resetLength =
      2 + resetIntensity.size() + (to.colour != 7 ? 3 : 0) + (to.background != 0 ? 3 : 0);

  // Change form: only from a known attribute, and only when nothing is switched off.
  bool useChange = false;
  std::string_view changeIntensity;
  bool changeColour = false, changeBackground = false;
  if (emit.attribute != kUnknownAttribute) {
    const AttributeParts from = splitAttribute(emit.attribute);
    if (from.intensity <= to.intensity && from.blink <= to.blink) {
      const unsigned planesToSet = planesToEnd & ~planesChanged(from, to);
      changeColour = to.colour != from.colour || (planesToSet & kForegroundPlane) != 0;
      changeBackground = to.background != from.background || (planesToSet & kBackgroundPlane) != 0;
      changeIntensity =
          IntensityBlinkCodes[from.intensity + 2 * from.blink + 4 * to.intensity + 8 * to.blink];
      const std::size_t changeLength =
          changeIntensity.size() + (changeColour ? 3 : 0) + (changeBackground ? 3 : 0);
      useChange = changeLength < resetLength + resetExtra;
    }
  }

  buffer[0] = forms::kEsc;
  buffer[1] = '[';
  FragmentWriter writer(buffer + 2);
  if (useChange) {
    writer.add(changeIntensity);
    if (changeColour) writer.add(ForegroundCodes[to.colour]);
    if (changeBackground) writer.add(BackgroundCodes[to.background]);
  } else {
    writer.add(";0");
    writer.add(resetIntensity);
    if (to.colour != 7) writer.add(ForegroundCodes[to.colour]);
    if (to.background != 0) writer.add(BackgroundCodes[to.background]);
  }
  writer.add('m');
  return static_cast<std::size_t>(writer.end() - buffer);
}

// With an RGB colour on either side: the SGR part as without them, made to end each RGB
// colour that the terminal shows and the request does not have, then a true-colour sequence
// for each plane whose RGB colour the terminal does not show after it (an SGR part can end
// one that the request keeps). The SGR form is chosen with those sequences counted.
std::size_t Engine::trueColourBytes(const Colours& colours, char* buffer) {
  const unsigned planesToEnd =
      (emit.foregroundRgb != kNoRgb && colours.foregroundRgb == kNoRgb ? kForegroundPlane : 0) |
      (emit.backgroundRgb != kNoRgb && colours.backgroundRgb == kNoRgb ? kBackgroundPlane : 0);
  // The RGB colours in place that the reset form ends and the change form would keep.
  std::size_t resetExtra = 0;
  if (emit.attribute != kUnknownAttribute) {
    const unsigned changeEnds = planesToEnd | planesChanged(splitAttribute(emit.attribute),
                                                            splitAttribute(colours.attribute));
    if ((changeEnds & kForegroundPlane) == 0 && colours.foregroundRgb != kNoRgb &&
        colours.foregroundRgb == emit.foregroundRgb)
      resetExtra += static_cast<std::size_t>(forms::trueColourLength(colours.foregroundRgb));
    if ((changeEnds & kBackgroundPlane) == 0 && colours.backgroundRgb != kNoRgb &&
        colours.backgroundRgb == emit.backgroundRgb)
      resetExtra += static_cast<std::size_t>(forms::trueColourLength(colours.backgroundRgb));
  }
  // The planes whose RGB colour the SGR part ends; only the reset form begins with "0".
  unsigned endedPlanes = 0;
  char* p = buffer;
  if (colours.attribute != emit.attribute || planesToEnd != 0) {
    p += composeAttribute(colours.attribute, planesToEnd, resetExtra, p);
    endedPlanes = buffer[2] == '0' ? kForegroundPlane | kBackgroundPlane
                                   : planesToEnd | planesChanged(splitAttribute(emit.attribute),
                                                                 splitAttribute(colours.attribute));
  }
  const RgbColour foreground = (endedPlanes & kForegroundPlane) != 0 ? kNoRgb : emit.foregroundRgb;
  const RgbColour background = (endedPlanes & kBackgroundPlane) != 0 ? kNoRgb : emit.backgroundRgb;
  if (colours.backgroundRgb != kNoRgb && colours.backgroundRgb != background)
    p = forms::writeTrueColour(p, '0', colours.backgroundRgb);
  if (colours.foregroundRgb != kNoRgb && colours.foregroundRgb != foreground)
    p = forms::writeTrueColour(p, '1', colours.foregroundRgb);
  setColours(emit, colours);
  return static_cast<std::size_t>(p - buffer);
}

void Engine::writeTrueColours(TextAttribute attribute) {
  if (emit.attributeMode == kAttributesDormant) return;
  reserveOutput(kColourBytesMax);
  outPos_ += trueColourBytes({attribute, model.foregroundRgb, model.backgroundRgb}, outPos_);
}

void Engine::encodeAttribute(TextAttribute attribute, std::string& out) {
  const Colours requested{attribute, model.foregroundRgb, model.backgroundRgb};
  if (emit.attributeMode == kAttributesDormant || requested == coloursOf(emit)) return;
  beginOutput();
  writeAttribute(attribute);
  appendOutputTo(out);
}

}  // namespace kestralo
