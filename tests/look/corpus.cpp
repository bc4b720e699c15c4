/*
 * Finds folders of art files, loads the drawings in them and searches their bytes for terminal
 * control sequences. `drawingOf` and `widthOf` both rest on the SAUCE data at a file's end, and
 * `loadCorpus` uses the width to drop files. `firstUse` cuts the bytes into tokens and asks
 * `matches` about each one; `drawnTopDown` is built on it. Nothing is kept between calls.
 */
#include "corpus.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "frontend/sauce.h"

namespace kestralo::look {

std::optional<std::filesystem::path> corpusDirectory(const CorpusPlace& place) {
  std::filesystem::path directory = place.folder;
  // The variable wins whenever it is set: a value that is empty or names no folder gives nothing,
  // with no return to the default.
  if (const char* chosen = std::getenv(place.variable)) directory = chosen;
  std::error_code error;
  if (directory.empty() || !std::filesystem::is_directory(directory, error)) return std::nullopt;
  return directory;
}

bool isSharedCorpus(const CorpusPlace& place) {
  const auto directory = corpusDirectory(place);
  std::error_code error;
  // This compares the folders themselves and not their spelling, so a link to the shared folder
  // counts as it. An error gives false.
  return directory && std::filesystem::equivalent(*directory, place.folder, error);
}

std::vector<ArtFile> loadCorpus(const std::filesystem::path& directory) {
  std::vector<ArtFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    // The extension must match in case too, so a name ending in .ans is passed over. Subfolders
    // are not entered.
    if (!entry.is_regular_file() || entry.path().extension() != ".ANS") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    // A file whose record asks for more columns than a drawing may have is skipped by the
    // tool: there is no conversion of it to judge.
    if (widthOf(bytes) > kMaxWidth) continue;
    files.push_back({entry.path().filename().string(), std::move(bytes)});
  }
  // Directory iteration has no fixed order; sorting makes runs repeatable.
  std::sort(files.begin(), files.end(),
            [](const ArtFile& a, const ArtFile& b) { return a.name < b.name; });
  return files;
}

namespace {

SauceLayout layoutOf(std::string_view bytes) {
  // The minimum keeps the start from wrapping below zero: a file shorter than the tail is passed
  // whole.
  return findSauce(bytes.size(),
                   bytes.substr(bytes.size() - std::min(bytes.size(), kSauceTailSize)));
}

}  // namespace

std::string_view drawingOf(std::string_view bytes) {
  // The result views the caller's bytes and must not outlive them.
  return bytes.substr(0, layoutOf(bytes).contentLength);
}

int widthOf(std::string_view bytes) {
  return drawingWidth(0, layoutOf(bytes));
}

namespace {

bool isParameterByte(unsigned char c) {
  // Any other byte ends a bracket sequence and is taken as its final byte.
  return c == ';' || c == '?' || (c >= '0' && c <= '9');
}

// The leading decimal digits of `text` as a number, saturated far above any width.
long leadingNumber(std::string_view text) {
  // Capping at each step keeps the product small however many digits follow. Without a leading
  // digit the result is 0.
  long value = 0;
  for (std::size_t i = 0; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = std::min(value * 10 + (text[i] - '0'), 1'000'000L);
  return value;
}

// Whether the construct starts at `at`; `end` is one past the last byte of the token there.
bool matches(std::string_view bytes, std::size_t at, std::size_t end, Construct construct,
             int width) {
  const unsigned char c = static_cast<unsigned char>(bytes[at]);
  const bool bracket = c == 27 && at + 1 < bytes.size() && bytes[at + 1] == '[';
  const unsigned char final = end > at ? static_cast<unsigned char>(bytes[end - 1]) : 0;
  // For ESC [ 1 2 ; 5 H this is "12;5". In a sequence cut off by the end of the data, `final` is
  // no letter, so no bracket case matches.
  const std::string_view parameters =
      bracket && end >= at + 3 ? bytes.substr(at + 2, end - at - 3) : std::string_view{};
  switch (construct) {
    case Construct::cursorUp: return bracket && final == 'A';
    case Construct::position: return bracket && (final == 'H' || final == 'f');
    case Construct::restore: return bracket && final == 'u';
    case Construct::reverseIndex: return c == 27 && !bracket && end == at + 2 && final == 'M';
    case Construct::indexOrNextLine:
      return c == 27 && !bracket && end == at + 2 && (final == 'D' || final == 'E');
    // The first parameter must be exactly 2: "2" and "2;1" count, "25" does not.
    case Construct::clearScreen:
      return bracket && final == 'J' && parameters.substr(0, 1) == "2" &&
             (parameters.size() == 1 || !std::isdigit(static_cast<unsigned char>(parameters[1])));
    case Construct::lineFeedAlone: return c == '\n' && (at == 0 || bytes[at - 1] != '\r');
    case Construct::carriageAlone:
      return c == '\r' && (at + 1 == bytes.size() || bytes[at + 1] != '\n');
    case Construct::tab: return c == '\t';
    case Construct::controlGlyph:
      return c >= 1 && c < 32 && c != 9 && c != 10 && c != 13 && c != 27;
    case Construct::eraseLine: return bracket && final == 'K';
    case Construct::emptyColours: return bracket && final == 'm' && parameters.empty();
    // This overlaps the cases for ESC M, ESC D and ESC E, and takes in an ESC that is the last
    // byte.
    case Construct::otherEscape: return c == 27 && !bracket;
    case Construct::trueColour: return bracket && final == 't';
    // At width 80 a move by 80 counts and one by 79 does not; a move without a number reads as 0.
    case Construct::forwardPastEdge:
      return bracket && final == 'C' && leadingNumber(parameters) >= width;
  }
  return false;
}

}  // namespace

std::optional<std::size_t> firstUse(std::string_view bytes, Construct construct, int width) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // A token is one byte, ESC with the byte after it, or a whole bracket sequence. Stepping by
    // tokens keeps the inside of a sequence from being tested as text: in A ESC [ 2 J the second
    // token covers offsets 1 to 4, and clearScreen is found at 1.
    std::size_t end = at + 1;
    if (bytes[at] == 27 && end < bytes.size()) {
      if (bytes[end] == '[') {
        ++end;
        while (end < bytes.size() && isParameterByte(static_cast<unsigned char>(bytes[end]))) ++end;
        if (end < bytes.size()) ++end;  // the final byte
      } else {
        ++end;
      }
    }
    if (matches(bytes, at, end, construct, width)) return at;
    at = end;
  }
  return std::nullopt;
}

// One use is enough for false, even a position that moves down. Empty input gives true. The width
// can stay out, as only forwardPastEdge reads it.
bool drawnTopDown(std::string_view bytes) {
  for (Construct c : {Construct::cursorUp, Construct::position, Construct::restore,
                      Construct::reverseIndex, Construct::clearScreen}) {
    if (firstUse(bytes, c)) return false;
  }
  return true;
}

}  // namespace kestralo::look
