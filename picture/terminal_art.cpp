#include "picture/terminal_art.h"

#include <algorithm>
#include <cstring>

#include "picture/display_target.h"
#include "picture/terminal_reader.h"
#include "picture/terminal_writer.h"

namespace kestralo {
namespace {

constexpr bool namesTerminalColour(int parameter) {
  return parameter == 38 || parameter == 48 || parameter == 39 || parameter == 49 ||
         (parameter >= 90 && parameter <= 97) || (parameter >= 100 && parameter <= 107);
}

// The continuation bytes a UTF-8 lead byte needs; -1 for a byte that starts no character.
constexpr int continuationsOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

// Whether a second byte fits its lead: no overlong form, no surrogate, nothing past U+10FFFF.
constexpr bool secondFits(std::uint32_t lead, unsigned char second) {
  switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return (second & 0xC0) == 0x80;
  }
}

// "1 character ..." or "N characters ...".
std::string countNote(std::size_t count, std::string_view what) {
  return std::to_string(count) + (count == 1 ? " character " : " characters ") + std::string(what);
}

}  // namespace

void TerminalArtScan::feed(std::string_view chunk) {
  if (state_ == State::ended) return;
  // Nothing after a Ctrl-Z belongs to the drawing.
  const std::size_t end = chunk.find('\x1a');
  const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
  const std::size_t size = std::min(end, chunk.size());
  // Once the drawing is known to be CP437, or to be no UTF-8 where that is all there is to
  // tell, only the colours are left to look for.
  if (cp437_ || (tellingOnly_ && !valid_)) {
    colours(bytes, size);
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      // Most bytes are plain text, which decides nothing.
      if (state_ == State::text && pending_ == 0) {
        while (i < size && bytes[i] < 0x80 && bytes[i] != 0x1B) ++i;
        if (i == size) break;
      }
      const unsigned char byte = bytes[i];
      if (byte < 0x80) {
        if (pending_ > 0) {
          malformed();
          pending_ = 0;
          lead_ = 0;
        }
        sequenceByte(byte);
        continue;
      }
      // UTF-8 alone: an escape sequence does not go on over such a byte.
      state_ = State::text;
      if (pending_ > 0) {
        const bool fits = lead_ != 0 ? secondFits(lead_, byte) : (byte & 0xC0) == 0x80;
        lead_ = 0;
        if (!fits) {
          malformed();
          pending_ = 0;
        } else if (--pending_ == 0) {
          ++multiBytes_;
        }
        continue;
      }
      const int continuations = continuationsOf(byte);
      if (continuations < 0) {
        malformed();
      } else {
        pending_ = continuations;
        lead_ = byte;
      }
    }
  }
  if (end != std::string_view::npos) {
    if (pending_ > 0) malformed();
    pending_ = 0;
    state_ = State::ended;
  }
}

void TerminalArtScan::malformed() {
  valid_ = false;
  ++malformed_;
  if (malformed_ >= kDecidedMalformed && malformed_ * kUtf8Majority > multiBytes_) cp437_ = true;
}

void TerminalArtScan::colours(const unsigned char* bytes, std::size_t size) {
  if (terminalColours_) return;
  std::size_t i = 0;
  // A sequence that a chunk before began is ended byte by byte.
  while (i < size && state_ != State::text) {
    if (bytes[i] >= 0x80) {
      state_ = State::text;
    } else {
      sequenceByte(bytes[i]);
    }
    ++i;
  }
  while (i < size) {
    const void* escape = std::memchr(bytes + i, 0x1B, size - i);
    if (escape == nullptr) return;
    i = static_cast<std::size_t>(static_cast<const unsigned char*>(escape) - bytes) + 1;
    if (i + 1 >= size || bytes[i] != '[') {
      state_ = State::escape;
      break;  // the rest byte by byte
    }
    // The parameters of a whole sequence within the chunk, read at once.
    std::size_t k = i + 1;
    int parameter = 0;
    bool names = false;
    while (k < size) {
      const unsigned char byte = bytes[k];
      if (byte >= '0' && byte <= '9') {
        parameter = std::min(parameter * 10 + (byte - '0'), 1000);
      } else if (byte == ';' || byte == ':') {
        names = names || namesTerminalColour(parameter);
        parameter = 0;
      } else {
        break;
      }
      ++k;
    }
    if (k == size) {
      state_ = State::escape;
      break;
    }
    if (bytes[k] == 'm' && (names || namesTerminalColour(parameter))) {
      terminalColours_ = true;
      return;
    }
    i = bytes[k] == 0x1B ? k : k + 1;
  }
  for (; i < size; ++i) {
    if (bytes[i] >= 0x80) {
      state_ = State::text;
    } else {
      sequenceByte(bytes[i]);
    }
  }
}

void TerminalArtScan::sequenceByte(unsigned char byte) {
  switch (state_) {
    case State::text:
      if (byte == 0x1B) state_ = State::escape;
      break;
    case State::escape:
      if (byte == '[') {
        state_ = State::csi;
        parameter_ = 0;
        namesColour_ = false;
        plain_ = true;
      } else if (byte != 0x1B) {
        state_ = State::text;
      }
      break;
    case State::csi:
      if (byte >= '0' && byte <= '9') {
        parameter_ = std::min(parameter_ * 10 + (byte - '0'), 1000);
      } else if (byte == ';' || byte == ':') {
        namesColour_ = namesColour_ || namesTerminalColour(parameter_);
        parameter_ = 0;
      } else if ((byte >= 0x3C && byte <= 0x3F) || (byte >= 0x20 && byte <= 0x2F)) {
        plain_ = false;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        namesColour_ = namesColour_ || namesTerminalColour(parameter_);
        if (byte == 'm' && plain_ && namesColour_) terminalColours_ = true;
        state_ = State::text;
      } else if (byte == 0x1B) {
        state_ = State::escape;
      }
      break;
    case State::ended: break;
  }
}

void Utf8AsItIs::translate(std::string_view part, std::string& out) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  if (!utf8_) {
    for (const char byte : part) {
      const auto c = static_cast<unsigned char>(byte);
      if (c < 0x80) {
        out += byte;  // text, controls and sequences as they are
      } else {
        out.append(kUtf8Glyphs[c].view());
      }
    }
    return;
  }
  std::string bytes = std::move(held_) + std::string(part);
  held_.clear();
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += bytes[i++];
      continue;
    }
    const int continuations = continuationsOf(lead);
    if (continuations < 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t k = 1;
    while (k <= static_cast<std::size_t>(continuations) && i + k < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (!(k == 1 ? secondFits(lead, next) : (next & 0xC0) == 0x80)) break;
      ++k;
    }
    if (k > static_cast<std::size_t>(continuations)) {
      out.append(bytes, i, k);
    } else if (i + k == bytes.size()) {
      held_ = bytes.substr(i);  // the character goes on in the next part
    } else {
      out += kReplacement;  // the bytes that fit are one malformed character, as terminals show
    }
    i += k;
  }
}

void Utf8AsItIs::finish(std::string& out) {
  if (!held_.empty()) out += "\xEF\xBF\xBD";
  held_.clear();
}

bool isTerminalArt(std::string_view drawing) {
  TerminalArtScan scan;
  scan.feed(drawing);
  return scan.terminalArt();
}

// The reading of one drawing, and the encoding its bytes are read in.
class TerminalArtConversion::Reading {
 public:
  Reading(const TerminalArtSettings& settings, bool readsUtf8)
      : utf8(readsUtf8),
        reader(TerminalReaderSettings{settings.width, readsUtf8, settings.keepSequences}) {}

  const bool utf8;
  TerminalReader reader;
};

TerminalArtConversion::TerminalArtConversion(const TerminalArtSettings& settings, bool utf8)
    : settings_(settings), reading_(std::make_unique<Reading>(settings, utf8)) {}

TerminalArtConversion::~TerminalArtConversion() = default;

void TerminalArtConversion::feed(std::string_view chunk) {
  if (reading_->reader.still()) reading_->reader.feed(chunk);
}

TerminalArtResult TerminalArtConversion::finish(std::uint64_t drawingSize) {
  TerminalReader& reader = reading_->reader;
  reader.finish();
  TerminalArtResult result;
  result.replacements = reader.replacements();
  result.still = reader.still();
  std::string note;
  auto addNote = [&](const std::string& text) {
    if (!note.empty()) note += ", ";
    note += text;
  };
  if (!result.still) {
    result.asIs = true;
    result.note = "not a still picture, written as it is";
    return result;
  }
  const TerminalArtScreen& screen = reader.screen();
  if (settings_.target == TerminalTarget::dos || settings_.target == TerminalTarget::syncterm) {
    DosPicture picture = writeDosPicture(screen, reader.keptSequences(),
                                         settings_.target == TerminalTarget::syncterm);
    result.output = std::move(picture.bytes);
    result.unmapped = picture.unmapped;
    result.ownRecord = screen.width != 80;
  } else {
    TerminalWriting writing;
    writing.utf8 = reading_->utf8 || settings_.target != TerminalTarget::plain;
    writing.sixteenColours = settings_.target == TerminalTarget::utf8Sixteen;
    // Kept sequences go out in valid UTF-8 where the output is UTF-8.
    std::string kept;
    if (writing.utf8) {
      Utf8AsItIs translation(reading_->utf8);
      translation.translate(reader.keptSequences(), kept);
      translation.finish(kept);
    } else {
      kept = reader.keptSequences();
    }
    result.output = writeTerminalPicture(screen, writing, kept);
    // The input shows its own picture where the output keeps its encoding: it stands for a
    // rewrite that is not smaller.
    if (writing.utf8 == reading_->utf8 && !writing.sixteenColours &&
        result.output.size() >= drawingSize) {
      result.output.clear();
      result.asIs = true;
    }
  }
  if (result.replacements > 0) addNote(countNote(result.replacements, "not UTF-8 (U+FFFD)"));
  if (result.unmapped > 0) addNote(countNote(result.unmapped, "not in CP437 (?)"));
  result.note = note;
  return result;
}

TerminalArtResult convertTerminalArt(std::string_view drawing,
                                     const TerminalArtSettings& settings) {
  TerminalArtScan scan;
  scan.feed(drawing);
  TerminalArtConversion conversion(settings, scan.readsAsUtf8());
  conversion.feed(drawing);
  return conversion.finish(drawing.size());
}

}  // namespace kestralo
