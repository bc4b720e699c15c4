// The attribute encoder: the shorter of the reset form and the change form of the SGR
// sequence that takes the terminal from EmitState::attribute to a requested attribute.
#include <cstring>

#include "engine/byte_forms.h"
#include "engine/engine.h"
#include "engine/tables.h"

namespace kestralo {
namespace {

// A fragment list under construction; the longest is ";0;1;5;31;41".
struct Fragments {
  char bytes[16];
  std::size_t length = 0;

  void add(std::string_view fragment) {
    std::memcpy(bytes + length, fragment.data(), fragment.size());
    length += fragment.size();
  }
};

struct Parts {
  int colour, intensity, background, blink;
};

constexpr Parts split(TextAttribute attribute) {
  return {attribute & 7, (attribute & 8) / 8, (attribute & 0x70) / 16, attribute / 128};
}

}  // namespace

std::size_t Engine::attributeBytes(TextAttribute attribute, char* buffer) {
  if (emit.attributeMode == kAttributesDormant || attribute == emit.attribute) return 0;
  const Parts to = split(attribute);

  // Reset form: right whatever the terminal shows.
  Fragments reset;
  reset.add(";0");
  reset.add(IntensityBlinkCodes[4 * to.intensity + 8 * to.blink]);
  if (to.colour != 7) reset.add(ForegroundCodes[to.colour]);
  if (to.background != 0) reset.add(BackgroundCodes[to.background]);

  // Change form: only from a known attribute, and only when nothing is switched off.
  const Fragments* chosen = &reset;
  Fragments change;
  if (emit.attribute != kUnknownAttribute) {
    const Parts from = split(emit.attribute);
    if (from.intensity <= to.intensity && from.blink <= to.blink) {
      change.add(
          IntensityBlinkCodes[from.intensity + 2 * from.blink + 4 * to.intensity + 8 * to.blink]);
      if (to.colour != from.colour) change.add(ForegroundCodes[to.colour]);
      if (to.background != from.background) change.add(BackgroundCodes[to.background]);
      if (change.length < reset.length) chosen = &change;
    }
  }

  // "ESC[" + the fragments without their leading ";" + "m".
  buffer[0] = forms::kEsc;
  buffer[1] = '[';
  std::memcpy(buffer + 2, chosen->bytes + 1, chosen->length - 1);
  buffer[chosen->length + 1] = 'm';

  emit.attribute = attribute;
  emit.attributeMode = kAttributesActive;
  return chosen->length + 2;
}

void Engine::encodeAttribute(TextAttribute attribute, std::string& out) {
  char buffer[20];
  const std::size_t length = attributeBytes(attribute, buffer);
  out.append(buffer, length);
}

}  // namespace kestralo
