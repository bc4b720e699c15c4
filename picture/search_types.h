// The search's vocabulary: the states reached at the positions of a row (entries, with the
// bytes they took and the entry before them), the ways a row is entered and left, and the
// ends of the rows, which link the rows' searches (row_search.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

#include "picture/colour_changes.h"

namespace kestralo::row_search {

using Bits = std::uint64_t;
constexpr Bits kBackground = ColourState::kBackgroundPlane;
constexpr Bits kBlink = ColourState::kBlink;
constexpr Bits kAllColours = ColourState::kAllColours;
constexpr Bits kUnknownBits = ColourState().bits();

constexpr std::int32_t kNoCost = std::numeric_limits<std::int32_t>::max() / 2;
// A change whose cost has not been weighed yet.
constexpr std::int32_t kUnweighed = std::numeric_limits<std::int32_t>::min();

// The searches of the rows are kept for writing them, up to this many bytes of entries; rows
// beyond are searched again.
constexpr std::size_t kKeptSearchBytes = std::size_t{16} << 20;

// At most this many states are kept at a position, the cheapest: a bound that no drawing
// comes near, against inputs made to make the search slow.
constexpr std::size_t kMaxStates = 256;

// How a row is entered, and so searched.
enum class Variant : std::uint8_t {
  afterLineEnd,  // from the row above's line end (or the start): black blanks may be passed
  afterWrap,     // wrapped into from a black last cell: the first cell black too
  whole,         // wrapped into: every cell written
  erased,        // wrapped into: the first cell written, then the rest of the row erased
};

// How the cursor leaves a row (or stands before the first).
enum class Exit : std::uint8_t {
  start,         // before the first row
  lineEnd,       // the row ends before its last column, at column `col`
  wrapBlack,     // the row is written up to its last column, that cell on black
  wrapColoured,  // the same, on another background
};

// How an entry is reached from the one before it: `run` writes the cells after that entry's up
// to its own position, all but the last in that entry's glyph and state again, and the last in
// its own.
enum class Action : std::uint8_t { enter, lineFeed, write, skip, erase, run };

// What an input that clears the screen before it draws begins with: a clear, and the cursor home.
constexpr std::string_view kClearAndHome = "\x1b[2J\x1b[H";

// "ESC[K": erases from the cursor to the end of the row, in the background in force.
constexpr std::string_view kEraseRow = "\x1b[K";

// A state reached at a position of a row, with the bytes it took.
struct Entry {
  // Entries are made by the million and filled in as they are made: none starts zeroed.
  Entry() {}  // not "= default", which would zero it
  Entry(Bits state, std::int32_t cost, std::int32_t from, std::int16_t position,
        unsigned char glyph, Action action)
      : state(state), cost(cost), from(from), position(position), glyph(glyph), action(action) {}

  Bits state;
  std::int32_t cost;
  std::int32_t from;  // the entry before; at position 0, the end of the row above it comes from
  std::int16_t position;
  unsigned char glyph;
  Action action;
};

// The entries of the searches, one after another. Entries are added a few at a time millions
// of times: this keeps that inline, and leaves them unfilled until they are written.
class EntryList {
 public:
  std::size_t size() const { return size_; }
  Entry* data() { return entries_.get(); }
  const Entry* data() const { return entries_.get(); }
  Entry* begin() { return entries_.get(); }
  Entry& operator[](std::size_t i) { return entries_[i]; }
  const Entry& operator[](std::size_t i) const { return entries_[i]; }
  void push_back(const Entry& entry) {
    if (size_ == capacity_) [[unlikely]]
      grow(size_ + 1);
    entries_[size_++] = entry;
  }
  void resize(std::size_t size) {
    if (size > capacity_) [[unlikely]]
      grow(size);
    size_ = size;
  }
  void reserve(std::size_t capacity) {
    if (capacity > capacity_) grow(capacity);
  }

 private:
  void grow(std::size_t least) {
    const std::size_t capacity = std::max({least, 2 * capacity_, std::size_t{1024}});
    auto grown = std::make_unique_for_overwrite<Entry[]>(capacity);
    std::copy(entries_.get(), entries_.get() + size_, grown.get());
    entries_ = std::move(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<Entry[]> entries_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A state at the end of a row.
struct RowEnd {
  Bits state;
  std::int32_t cost;
  std::int32_t origin;    // the end of the row above that its path comes from (-1 for the start)
  std::int32_t entry;     // the entry of the row's search that it is
  std::int64_t searchAt;  // where that search's entries are kept, or -1 when they are not
  std::int16_t col;       // with Exit::lineEnd: the cursor's column
  Exit exit;
  Variant variant;
  // An end of a search that joined another (see joinsSearch): its path goes back through that
  // search's entries to the list at `joinFrom` (of `joinCount` entries), and from there on
  // through the entries of its own, at `joinTo`. Its origin is then found along the path.
  std::int64_t joinFrom = -1;
  std::int64_t joinTo = 0;
  std::int32_t joinCount = 0;
};

// The origin of an end whose origin is found along its path.
constexpr std::int32_t kOriginOnPath = -2;

// A state that a step is to reach, with the glyph it writes the cell with.
struct StepTarget {
  Bits state;
  unsigned char glyph;
};

// Whether a variant's search of a row starts from an end of the row above (the line end's
// states come from those ends apart, see lineFeedStep).
constexpr bool entersFrom(Variant variant, Exit exit) {
  switch (variant) {
    case Variant::afterLineEnd: return exit == Exit::start;
    case Variant::afterWrap: return exit == Exit::wrapBlack;
    default: return exit == Exit::wrapBlack || exit == Exit::wrapColoured;
  }
}

// The bytes of a line end from column `col`: CR LF, or LF alone from column 1.
constexpr std::string_view lineFeed(int col) {
  return col == 1 ? "\n" : "\r\n";
}
constexpr int lineFeedLength(int col) {
  return static_cast<int>(lineFeed(col).size());
}

}  // namespace kestralo::row_search
