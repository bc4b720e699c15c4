// The attribute encoder: the shorter of the reset form and the change form of the SGR
// sequence that takes the terminal from EmitState::attribute to a requested attribute.
//
// Both forms are joined from the fragments of the code tables. Their lengths are known from
// the fragments alone, so only the chosen form is written.
#include <cstring>

#include "engine/byte_forms.h"
#include "engine/engine.h"
#include "engine/hot_path.h"
#include "engine/tables.h"

namespace kestralo {
namespace {

struct Parts {
  int colour, intensity, background, blink;
};

constexpr Parts split(TextAttribute attribute) {
  return {attribute & 7, (attribute & 8) / 8, (attribute & 0x70) / 16, attribute / 128};
}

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

}  // namespace

std::size_t Engine::composeAttribute(TextAttribute attribute, char* buffer) const {
  const Parts to = split(attribute);

  // Reset form: right whatever the terminal shows.
  const std::string_view resetIntensity = IntensityBlinkCodes[4 * to.intensity + 8 * to.blink];
  const std::size_t resetLength =
      2 + resetIntensity.size() + (to.colour != 7 ? 3 : 0) + (to.background != 0 ? 3 : 0);

  // Change form: only from a known attribute, and only when nothing is switched off.
  bool useChange = false;
  std::string_view changeIntensity;
  bool changeColour = false, changeBackground = false;
  if (emit.attribute != kUnknownAttribute) {
    const Parts from = split(emit.attribute);
    if (from.intensity <= to.intensity && from.blink <= to.blink) {
      changeIntensity =
          IntensityBlinkCodes[from.intensity + 2 * from.blink + 4 * to.intensity + 8 * to.blink];
      changeColour = to.colour != from.colour;
      changeBackground = to.background != from.background;
      const std::size_t changeLength =
          changeIntensity.size() + (changeColour ? 3 : 0) + (changeBackground ? 3 : 0);
      useChange = changeLength < resetLength;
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

void Engine::encodeAttribute(TextAttribute attribute, std::string& out) {
  if (emit.attributeMode == kAttributesDormant || attribute == emit.attribute) return;
  beginOutput();
  writeAttribute(attribute);
  appendOutputTo(out);
}

}  // namespace kestralo
