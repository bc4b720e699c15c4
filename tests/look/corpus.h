// The real art of ../shared/corpus and ../shared/corpus-today, and a scanner that finds where a
// stream first uses a construct, so that every expectation names bytes that are really there.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestralo::look {

struct ArtFile {
  std::string name;
  std::string bytes;
};

// A folder of real art beside the project, which an environment variable may name instead.
struct CorpusPlace {
  const char* name;      // for messages and test names: "corpus", "corpus-today"
  const char* variable;  // the environment variable that names another folder
  const char* folder;    // the folder beside the project
};

// The folder of a corpus, or nothing when it is absent.
std::optional<std::filesystem::path> corpusDirectory(const CorpusPlace& place);
// Whether the folder in use is the one beside the project, the art that the tests' tables of
// expectations name. Other art, which the variable names, meets those tables only where they
// name its files: an entry for a file it lacks is passed over, while on the shared art such
// an entry fails.
bool isSharedCorpus(const CorpusPlace& place);
// Every *.ANS file of the directory, in name order, but those that the tool skips because
// their SAUCE record asks for more columns than a drawing may have.
std::vector<ArtFile> loadCorpus(const std::filesystem::path& directory);

// The drawing of a file: its bytes without a SAUCE record at the end (and the comment block
// and Ctrl-Z before it), which is metadata that the tool keeps apart from the drawing.
std::string_view drawingOf(std::string_view bytes);

// The width the tool converts a file at when no /W is given: the width its SAUCE record
// gives, else 80.
int widthOf(std::string_view bytes);

// Constructs that decide how a stream can be judged.
enum class Construct {
  cursorUp,         // "ESC[...A"
  position,         // "ESC[...H" or "ESC[...f"
  restore,          // "ESC[u"
  reverseIndex,     // ESC M
  indexOrNextLine,  // ESC D, ESC E
  clearScreen,      // "ESC[2J"
  lineFeedAlone,    // LF not after CR
  carriageAlone,    // CR not before LF
  tab,              // HT
  controlGlyph,     // a byte 1-31 other than HT LF CR ESC: BEL, BS, FF, 26, ...
  eraseLine,        // "ESC[...K"
  emptyColours,     // "ESC[m"
  otherEscape,      // ESC followed by a byte other than "["
  trueColour,       // "ESC[...t"
  forwardPastEdge,  // "ESC[nC" with n at least the width: from any column it runs past the last
};

// Byte offset of the first use of `construct` in `bytes`, a drawing of `width` columns, or
// nothing.
std::optional<std::size_t> firstUse(std::string_view bytes, Construct construct, int width = 80);

// True when nothing in the stream returns to a row above the cursor: no cursor up,
// positioning, restore, reverse index or clear.
bool drawnTopDown(std::string_view bytes);

}  // namespace kestralo::look
