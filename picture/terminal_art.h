// Terminal art: UTF-8 text in xterm colours, as system-information logos, banners and the
// image-to-text converters write it. Which drawings are terminal art, and their conversion:
// read as a terminal reads what `cat` sends it (picture/terminal_reader.h) and, when the
// drawing is a still picture, written again from its final screen (picture/terminal_writer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kestralo {

// What a scan of a drawing's bytes (its SAUCE record cut) found, up to its first Ctrl-Z.
class TerminalArtScan {
 public:
  // With `tellingOnly` the scan is to tell whether the drawing is terminal art and no more:
  // once a byte is no UTF-8, from the next chunk on it looks for the colours alone, and the
  // counts that readsAsUtf8 reads stop (ask it only while validUtf8 holds).
  explicit TerminalArtScan(bool tellingOnly = false) : tellingOnly_(tellingOnly) {}

  void feed(std::string_view chunk);

  // The drawing uses SGR 38, 48, 39, 49, 90-97 or 100-107 (in the ';' or the ':' forms).
  bool usesTerminalColours() const { return terminalColours_; }
  // The drawing is valid UTF-8 (the end included, so ask after the last chunk).
  bool validUtf8() const { return valid_ && pending_ == 0; }
  // It holds a well-formed character of more than one byte.
  bool holdsMultiByte() const { return multiBytes_ > 0; }
  // A Ctrl-Z has ended the drawing: no later byte counts.
  bool ended() const { return state_ == State::ended; }
  // Terminal art by its colours, or by its being UTF-8 with a character of several bytes.
  bool terminalArt() const { return terminalColours_ || (validUtf8() && multiBytes_ > 0); }
  // The bytes are read as UTF-8 when they are, or when their characters of several bytes
  // outnumber the malformed ones many times over (UTF-8 with a few broken bytes, which show
  // as U+FFFD). Any other drawing is CP437, each byte its glyph: a byte pair of CP437 may
  // happen to be well-formed UTF-8.
  bool readsAsUtf8() const {
    return multiBytes_ > 0 && !cp437_ && malformed_ * kUtf8Majority <= multiBytes_;
  }

 private:
  enum class State : std::uint8_t { text, escape, csi, ended };
  // The bytes below 0x80 of escape sequences and text.
  void sequenceByte(unsigned char byte);
  // The colours alone, once the UTF-8 part is decided.
  void colours(const unsigned char* bytes, std::size_t size);

  State state_ = State::text;
  int pending_ = 0;         // continuation bytes the character still needs
  std::uint32_t lead_ = 0;  // the character's first byte, for the second's range
  // The characters of several bytes that UTF-8 with broken bytes holds for each malformed
  // one at least; and the malformed ones after which a drawing short of that is CP437 for good.
  static constexpr std::uint64_t kUtf8Majority = 16;
  static constexpr std::uint64_t kDecidedMalformed = 64;
  void malformed();

  bool valid_ = true;
  bool tellingOnly_;
  bool cp437_ = false;  // decided: no UTF-8, whatever follows
  std::uint64_t multiBytes_ = 0;
  std::uint64_t malformed_ = 0;
  bool terminalColours_ = false;
  // Within a CSI sequence: the parameter being read, and whether one of them names a colour
  // of terminal art.
  int parameter_ = 0;
  bool namesColour_ = false;
  bool plain_ = true;  // no private or intermediate byte
};

bool isTerminalArt(std::string_view drawing);

// How a run reads its drawings: each by what it holds, or all as terminal art, or all as DOS
// art (--input=terminal|dos).
enum class InputReading : std::uint8_t { automatic, terminal, dos };

// The output a terminal-art drawing is written for.
enum class TerminalTarget : std::uint8_t {
  plain,        // no target: the input's encoding, colours in the kinds the input used
  utf8,         // UTF-8
  utf8Sixteen,  // UTF-8, every colour the nearest of the 16
  dos,          // CP437 art for DOS screens and the art viewers
  syncterm,     // as dos, with REP for runs of one glyph
};

struct TerminalArtSettings {
  int width = 0;  // the /W number or the SAUCE record's width; 0: the widest row
  TerminalTarget target = TerminalTarget::plain;
  bool keepSequences = false;  // /P: sequences that set no cell kept at the start
};

struct TerminalArtResult {
  // The drawing is to be written as it is (the caller holds it): it is no still picture, or
  // its rewrite is not smaller. `output` is empty then.
  bool asIs = false;
  bool still = false;
  std::string output;
  std::size_t replacements = 0;  // malformed UTF-8 shown as U+FFFD
  std::size_t unmapped = 0;      // characters written as "?" for lack of a CP437 byte
  bool ownRecord = false;        // the output ends with a SAUCE record of its own
  // What the report line says besides the sizes; empty when there is nothing to tell.
  std::string note;
};

// Converts a terminal-art drawing fed in chunks of any size: `utf8` from the scan's
// readsAsUtf8. After the last chunk, finish gives the result for a drawing of `drawingSize`
// bytes.
class TerminalArtConversion {
 public:
  TerminalArtConversion(const TerminalArtSettings& settings, bool utf8);
  ~TerminalArtConversion();
  TerminalArtConversion(const TerminalArtConversion&) = delete;
  TerminalArtConversion& operator=(const TerminalArtConversion&) = delete;

  void feed(std::string_view chunk);
  TerminalArtResult finish(std::uint64_t drawingSize);

 private:
  class Reading;
  TerminalArtSettings settings_;
  std::unique_ptr<Reading> reading_;
};

// A terminal-art drawing written as it is for a UTF-8 display, fed in parts: the bytes of a
// CP437 drawing from 128 on as the characters they show, the malformed bytes of a UTF-8
// drawing as U+FFFD, as a terminal shows them, so that the output is valid UTF-8.
class Utf8AsItIs {
 public:
  explicit Utf8AsItIs(bool utf8) : utf8_(utf8) {}
  void translate(std::string_view part, std::string& out);
  // After the last part: a character cut off at the end.
  void finish(std::string& out);

 private:
  bool utf8_;
  std::string held_;  // the first bytes of a character that the next part goes on with
};

// A whole drawing at once: its output is the input itself where the result says `asIs`.
TerminalArtResult convertTerminalArt(std::string_view drawing, const TerminalArtSettings& settings);

}  // namespace kestralo
