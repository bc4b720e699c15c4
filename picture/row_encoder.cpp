// How the rewrite is found.
//
// A row's cells are written left to right. Before each written cell the terminal's colours
// may change, at the price of the colour sequence, and each cell accepts a few colour states
// (its options: a glyph and the colour bits that glyph needs). The cheapest way through a
// row is a shortest path over the states at each cell: per cell, the states it can be
// written in with the fewest bytes to reach each (dynamic programming). A run of black
// blanks may instead be passed with "ESC[nC", which keeps the state; black blanks at a row's
// end are not written.
//
// Rows are linked by the way the cursor goes on from the end of a row:
//   - a line end: CR LF (LF alone from column 1) with a black background in force, after a
//     row that ends before its last column;
//   - a wrap, after a row written up to its last column. The next byte that is not a colour
//     sequence must then be the first cell of the next row (a VT terminal still waits on the
//     last column, a DOS screen has already moved on). The new row may come in by scrolling,
//     filled with the background of the last cell written (DOS) or of the first cell of the
//     new row (VT): either both are black, or the new row is written whole, or its first
//     cell is written and then the rest of it erased on black ("ESC[K"), after which the
//     row goes on as after a line end.
// Each row is searched in the variants its entries allow, and the states at its end are kept
// with their cost and the kind of end. The cheapest end of the last row, together with the
// input's final cursor and colours, decides the path, which is followed back to the end of
// every row; then each row is written from its search, kept for that (a row whose search did
// not fit the room kept for them is searched once more). A row left with a single end is on
// the path whatever follows: it and the rows above it are chosen and written then, and their
// searches dropped, so that only the searches of the rows since such a row are kept.
//
// The search takes shortcuts that keep its result, because every step depends only on the
// states before it and their costs less the cheapest's: a run of one cell is made in one step
// where its states would only repeat; a variant's search that comes to the same states as one
// made before it, each dearer alike, goes on as that one and takes its ends; the variant that
// writes every cell copies the lists of one that passes black blanks up to the next blank;
// a step over a cell that repeats the one before it, from the same states, is that step again
// with the costs of its changes kept (where glyphs differ in length, the states' costs drift
// apart along a run and repeat no list); and the steps made before are kept in a cache
// (step_cache.h).
//
// REP plays no part in the search. A target that has it gets the same path, and the writer
// puts REP over each run of one glyph on it (glyphs written one after another with no bytes
// between them) where that is shorter: the glyphs REP stands for are those of the path, so
// what follows them is what followed them without it.
//
// Free colour bits (the foreground of a blank, the background of a full block) are tried
// only at the values that can pay off: unchanged, the value a reset leaves, or a value that
// a later cell needs before that plane is needed again. Where states stand for pens (the
// UTF-8 forms), a palette colour under an RGB colour of its plane is no part of the pen and is
// cleared, so that two states of one pen do not both go on.
#include "picture/row_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "ansi/byte_forms.h"
#include "picture/cell_options.h"
#include "picture/step_cache.h"

namespace kestralo {
namespace {

using Bits = std::uint64_t;
constexpr Bits kBackground = ColourState::kBackgroundPlane;
constexpr Bits kBlink = ColourState::kBlink;
constexpr Bits kAllColours = ColourState::kAllColours;
constexpr Bits kUnknownBits = ColourState().bits();

constexpr std::int32_t kNoCost = std::numeric_limits<std::int32_t>::max() / 2;
// A change whose cost has not been weighed yet.
constexpr std::int32_t kUnweighed = std::numeric_limits<std::int32_t>::min();

// "ESC[0m", with which a target whose rows never wrap ends.
constexpr int kResetLength = 4;

// A row with more black blanks than this is not written whole after a black wrap (see search).
constexpr int kWholeRowBlanks = 32;

// The searches of the rows are kept for writing them, up to this many bytes of entries; rows
// beyond are searched again.
constexpr std::size_t kKeptSearchBytes = std::size_t{16} << 20;

// At most this many states are kept at a position, the cheapest: a bound that no drawing
// comes near, against inputs made to make the search slow.
constexpr std::size_t kMaxStates = 256;

// The fewest cells that driftRun tries to make a run of, and that count as paying for a try.
constexpr int kLeastDriftRun = 4;

// Whether `p + q * j >= least` holds for the cells j = 0 to `cells`; if not, `cells` is cut to
// the last cell where it does (-1 where it fails at once).
[[gnu::always_inline]] inline bool holdsFor(int& cells, std::int32_t p, std::int32_t q,
                                            std::int32_t least) {
  if (p < least) {
    cells = -1;
  } else if (q < 0) {
    cells = std::min(cells, static_cast<int>((p - least) / -q));
  }
  return cells > 0;
}

// Rows are handed out in pieces of about this size.
constexpr std::size_t kPieceSize = std::size_t{64} * 1024;

// A row's cells as options, the last column that is not empty, and per column j (0 to
// width) the plane values needed after column j before that plane is fixed again.
struct RowPlan {
  // Per column, the options of its cell: those the memo of cells keeps (art repeats its
  // cells), or kept here where two cells of the row share a slot of the memo.
  std::vector<const CellOptions*> cells;
  std::vector<CellOptions> apart;
  const CellOptions& cell(std::size_t index) const { return *cells[index]; }
  std::vector<std::uint8_t> repeats;  // per column: the cell is the one before it again
  std::vector<std::uint16_t> foregroundNeeds;
  std::vector<std::uint8_t> backgroundNeeds;
  int last = 0;
  bool full = false;  // no black blank from column 2 on
  int blanks = 0;
  int writtenFrom = 0;  // the first column from which every cell to the row's end is written
};

// The options of the cells met so far, by the cell: art draws with a few hundred at most.
class CellOptionsMemo {
 public:
  // The options of a cell, for the moment.
  const CellOptions& of(const PictureCell& cell) {
    const Slot* slot = slotOf(cell, 0);
    if (slot != nullptr) return slot->options;
    spare_ = cellOptions(cell);
    return spare_;
  }

  // Starts the plan of a row: the options that ofRow gives stay where they are until the next
  // one starts.
  void beginRow() { ++row_; }
  // The options of a cell of the row begun, or nullptr where another cell of the row holds
  // their slot.
  const CellOptions* ofRow(const PictureCell& cell) {
    const Slot* slot = slotOf(cell, row_);
    return slot != nullptr ? &slot->options : nullptr;
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t row = 0;  // the last row begun that took it (0 for none)
    CellOptions options;
  };
  Slot* slotOf(const PictureCell& cell, std::uint32_t row) {
    // 0 marks a slot not filled.
    const std::uint64_t key =
        1 + (std::uint64_t{cell.glyph} | std::uint64_t{cell.attribute} << 8 |
             std::uint64_t{cell.foregroundRgb} << 16 | std::uint64_t{cell.backgroundRgb} << 32);
    Slot& slot = slots_[(key * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits)];
    if (slot.key != key) {
      if (slot.row == row_ && row_ != 0) return nullptr;  // a cell of the row begun holds it
      slot.key = key;
      slot.options = cellOptions(cell);
    }
    if (row != 0) slot.row = row;
    return &slot;
  }

  static constexpr int kSlotBits = 9;
  std::array<Slot, std::size_t{1} << kSlotBits> slots_{};
  std::uint32_t row_ = 0;
  CellOptions spare_;
};

void planCells(const PictureCell* cells, int width, RowPlan& plan, CellOptionsMemo& memo) {
  const auto size = static_cast<std::size_t>(width);
  plan.cells.resize(size);
  // Room for every cell, so that the options kept apart stay where they are.
  plan.apart.clear();
  plan.apart.reserve(size);
  plan.repeats.assign(size, 1);
  static const CellOptions kEmpty = cellOptions(PictureCell{});
  memo.beginRow();
  // By runs of one cell (a row never drawn is one run of black blanks), through pointers of
  // their own: a store through a pointer to bytes may change any other memory, so the vectors
  // would be read again after each.
  const CellOptions** options = plan.cells.data();
  std::uint8_t* repeats = plan.repeats.data();
  int last = 0, blanks = 0;
  bool gap = false;
  for (std::size_t begin = 0; begin < size;) {
    std::size_t end = size;
    const CellOptions* cell = &kEmpty;
    if (cells != nullptr) {
      const PictureCell& first = cells[begin];
      end = begin + 1;
      while (end < size && cells[end] == first) ++end;
      cell = memo.ofRow(first);
      if (cell == nullptr) cell = &plan.apart.emplace_back(cellOptions(first));
    }
    repeats[begin] = 0;
    std::fill(options + begin, options + end, cell);
    if (!cell->empty) {
      last = static_cast<int>(end);
    } else {
      blanks += static_cast<int>(end - begin);
      gap = gap || end > 1;
    }
    begin = end;
  }
  plan.last = last;
  plan.blanks = blanks;
  plan.full = !gap;
  plan.writtenFrom = width + 1;
  while (plan.writtenFrom > 1 && !plan.cell(static_cast<std::size_t>(plan.writtenFrom - 2)).empty)
    --plan.writtenFrom;
}

// What a row needs first: the values fixed from column 1 on, up to the first cell that fixes
// the plane in every option; `after` (what follows the row) counts for a plane that the whole
// row leaves free.
PlaneNeeds startNeeds(const PictureCell* cells, int width, const PlaneNeeds& after,
                      CellOptionsMemo& memo) {
  static const PlaneNeeds kEmpty = cellOptions(PictureCell{}).needs;
  PlaneNeeds start;
  bool foregroundOpen = true, backgroundOpen = true;
  PlaneNeeds needs = kEmpty;
  for (int col = 0; col < width && (foregroundOpen || backgroundOpen); ++col) {
    // Art repeats its cells.
    if (cells != nullptr && (col == 0 || !(cells[col] == cells[col - 1])))
      needs = memo.of(cells[col]).needs;
    if (foregroundOpen) start.foreground |= needs.foreground;
    if (backgroundOpen) start.background |= needs.background;
    foregroundOpen = foregroundOpen && needs.foregroundFree;
    backgroundOpen = backgroundOpen && needs.backgroundFree;
  }
  if (foregroundOpen) start.foreground |= after.foreground;
  if (backgroundOpen) start.background |= after.background;
  return start;
}

// The last column of a row that is not a black blank (0 for none).
int lastShown(const PictureCell* cells, int width, CellOptionsMemo& memo) {
  if (cells == nullptr) return 0;
  int last = width;
  while (last > 0 &&
         ((last < width && cells[last - 1] == cells[last]) || memo.of(cells[last - 1]).empty))
    --last;
  return last;
}

// The needs after each column, with `after` as what follows the row's end.
void planNeeds(RowPlan& plan, const PlaneNeeds& after) {
  const std::size_t width = plan.cells.size();
  plan.foregroundNeeds.resize(width + 1);
  plan.backgroundNeeds.resize(width + 1);
  // Through pointers of their own, as a store through a pointer to bytes may change any other
  // memory.
  const CellOptions* const* cells = plan.cells.data();
  std::uint16_t* foreground = plan.foregroundNeeds.data();
  std::uint8_t* background = plan.backgroundNeeds.data();
  unsigned foregroundAfter = after.foreground;
  // The line end needs a black background.
  unsigned backgroundAfter = after.background | 1u;
  foreground[width] = static_cast<std::uint16_t>(foregroundAfter);
  background[width] = static_cast<std::uint8_t>(backgroundAfter);
  for (std::size_t j = width; j > 0; --j) {
    const PlaneNeeds& needs = cells[j - 1]->needs;
    foregroundAfter = needs.foreground | (needs.foregroundFree ? foregroundAfter : 0u);
    backgroundAfter = needs.background | (needs.backgroundFree ? backgroundAfter : 0u);
    foreground[j - 1] = static_cast<std::uint16_t>(foregroundAfter);
    background[j - 1] = static_cast<std::uint8_t>(backgroundAfter);
  }
}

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

// A run of one glyph written again and again may be written as its first glyph and then REP
// ("ESC[nb": the glyph just written, n more times): the bytes that saves for n repeats of a
// glyph of `glyphLength` bytes, none where REP is no shorter (one repeat, "ESC[b", never pays).
int repeatSaving(int repeats, int glyphLength) {
  return std::max(0, repeats * glyphLength - forms::countedLength(repeats));
}

}  // namespace

class RowEncoder::Search {
 public:
  Search(const FinalScreen& screen, const PictureFrame& frame, const DisplayTarget& target,
         SearchShortcuts shortcuts)
      : shortcuts_(shortcuts),
        screen_(screen),
        frame_(frame),
        display_(target),
        glyphs_(glyphTable(target.glyphs)),
        glyphLengthsDiffer_(std::any_of(
            glyphs_.begin(), glyphs_.end(),
            [&](const GlyphBytes& glyph) { return glyph.length != glyphs_[kSpace].length; })),
        paletteOnly_(screen.rgbColours().size() <= 1),
        pensOnly_(target.colours != ColourForms::pc && !paletteOnly_),
        changes_(screen.rgbColours(), target.colours, frame.iceColours),
        lineEndColours_(target.colours != ColourForms::pc && frame.iceColours ? kBackground | kBlink
                                                                              : kBackground),
        width_(screen.width()),
        rows_(std::max(screen.lastRow(), 1)) {}

  bool next(std::string& out);
  std::uint64_t size();
  std::uint64_t taken(Shortcut shortcut) const {
    return taken_[static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(shortcut)))];
  }

 private:
  void took(Shortcut shortcut) {
    ++taken_[static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(shortcut)))];
  }
  struct FinalMove {
    std::int32_t cost = kNoCost;
    Bits lineState = 0;  // the state in force at the line feeds (and the space)
    bool space = false;  // a space below a wrapped row, so that the cursor may go on from it
    bool erase = false;  // and the rest of that row erased, as it may have come in coloured
    int lineFeeds = 0;
    int right = 0;  // columns moved right at the end
  };

  int cost(Bits from, Bits to) const {
    return changes_.cost(ColourState::fromBits(from), ColourState::fromBits(to));
  }
  int costBelow(Bits from, Bits to, std::int32_t limit) const {
    return changes_.costBelow(ColourState::fromBits(from), ColourState::fromBits(to), limit);
  }
  // The cheapest of the entries from `begin` to `end` to reach `state` from: the cost there
  // and the entry.
  std::pair<std::int32_t, std::size_t> cheapestSource(std::size_t begin, std::size_t end,
                                                      Bits state) const {
    std::int32_t best = kNoCost;
    std::size_t source = begin;
    for (std::size_t i = begin; i < end; ++i) {
      const Entry& entry = entries_[i];
      if (entry.cost >= best) continue;  // no change costs less than nothing
      if (paletteOnly_) {
        // Every change is one of the palette's table.
        const std::int32_t reached =
            entry.cost +
            changes_.paletteCost(ColourState::fromBits(entry.state), ColourState::fromBits(state));
        if (reached < best) {
          best = reached;
          source = i;
        }
        continue;
      }
      const std::int32_t reached = entry.cost + costBelow(entry.state, state, best - entry.cost);
      if (reached < best) {
        best = reached;
        source = i;
      }
    }
    return {best, source};
  }
  void writeChange(Bits from, Bits to, std::string& out) const {
    if (from != to) changes_.write(ColourState::fromBits(from), ColourState::fromBits(to), out);
  }
  // A glyph `count` times; most glyphs are a byte, and most are written once.
  void writeGlyphs(unsigned char glyph, int count, std::string& out) const {
    const GlyphBytes& bytes = glyphs_[glyph];
    if (bytes.length == 1) {
      if (count == 1) {
        out.push_back(bytes.bytes[0]);
      } else {
        out.append(static_cast<std::size_t>(count), bytes.bytes[0]);
      }
      return;
    }
    for (int i = 0; i < count; ++i) out.append(bytes.view());
  }
  // Without colours the terminal keeps its own, which the picture's cells all have.
  bool writesColours() const { return frame_.writesColours || !display_.keepsTerminalColours; }
  Bits startState() const { return writesColours() ? kUnknownBits : Bits{7}; }
  Bits finalState() const { return writesColours() ? frame_.colours.bits() : Bits{7}; }
  int glyphLength(unsigned char glyph) const { return glyphs_[glyph].length; }
  void planRow(int row);
  void planStarts();
  void planWrapGains();
  void dropLosingWraps(int row, std::vector<RowEnd>& ends);
  void searchRows();
  void searchRow(Variant variant, const RowEnd* before, std::size_t count);
  void lineFeedStep(const RowEnd* before, std::size_t count);
  void writeStep(int col, bool blackOnly);
  void keepReplay(int col, bool blackOnly, std::size_t fromBegin, std::size_t fromEnd,
                  std::size_t begin);
  bool replayStep(int col, bool blackOnly, std::size_t fromBegin, std::size_t fromEnd);
  void keepStep(const StepCache::Key& key, std::size_t begin, std::size_t fromBegin,
                std::int32_t base);
  bool copyStep(int col);
  bool sameNeedsAfter(int column) const;
  bool listRepeats(int position, bool known, std::int32_t& shift) const;
  int repeatRun(int col);
  int driftRun(int col);
  int repeatRunEnd(int col) const;
  template <class Step>
  void makeRun(int col, int end, std::size_t before, std::size_t count, Step step);
  // Runs are tried while they are made often enough to pay for the tries: in some pictures the
  // costs of nearly every run's states part in a cell or two, and a try costs about a step.
  // Every 32nd row forgives a failed try.
  bool driftPays() const { return driftFailures_ <= 2 * driftRuns_ + 4; }
  void addTargets(const CellOptions& cell, std::size_t fromBegin, std::size_t fromEnd,
                  std::size_t after, bool blackOnly);
  // Starts the list of the next position.
  void beginPosition() { positionStart_[positions_++] = entries_.size(); }
  void skipStep(int fromPosition, int toPosition);
  void eraseStep();
  // A state to reach, with the glyph it is written with; once only.
  void addTarget(Bits state, unsigned char glyph, bool blackOnly) {
    if (blackOnly && (state & kBackground) != 0) return;
    if (state > 0xFF) {
      addRgbTarget(state, glyph);
      return;
    }
    std::uint64_t& word = stepTargetSeen_[state / 64];
    const std::uint64_t bit = std::uint64_t{1} << (state % 64);
    if ((word & bit) != 0) return;
    word |= bit;
    stepTargets_.push_back({state, glyph});
  }
  void addRgbTarget(Bits state, unsigned char glyph);
  void clearTargets();
  void reachTargets(std::int16_t position, std::size_t fromBegin, std::size_t fromEnd);
  void prune(std::size_t begin, bool mayRepeat, bool lastColumn = false);
  void pruneLastColumn(std::size_t begin);
  std::size_t listBegin(int position) const {
    return positionStart_[static_cast<std::size_t>(position)];
  }
  std::size_t listEnd(int position) const {
    const auto next = static_cast<std::size_t>(position) + 1;
    return next < positions_ ? positionStart_[next] : entries_.size();
  }
  void collectEnds(Variant variant, std::vector<RowEnd>& ends);
  bool joinsSearch(Variant variant, int position);
  bool sameList(int position, const std::vector<std::size_t>& otherStart, std::int32_t& shift,
                std::size_t& otherBegin) const;
  int borrowColumns(Variant variant, int position);
  void joinEnds(Variant variant, const std::vector<RowEnd>& joined, std::vector<RowEnd>& ends);
  void mergeEnds(std::vector<RowEnd>& ends);
  FinalMove finalMove(const RowEnd& end) const;
  const RowEnd* endsBefore(int row, std::size_t& count) const;
  bool repeatsRowAbove(int row, const std::vector<RowEnd>& older,
                       const std::vector<RowEnd>& previous) const;
  bool shiftOfEntries(Variant variant, const std::vector<RowEnd>& older,
                      const std::vector<RowEnd>& previous, std::int32_t& shift) const;
  // A write that repeats the glyph of the write before it with no bytes between them, which
  // REP may stand for on a target that has it.
  bool continuesRun(const Entry& previous, const Entry& entry) const {
    return display_.repeats && writesGlyphs(entry) && writesGlyphs(previous) &&
           previous.glyph == entry.glyph &&
           (previous.state == entry.state || cost(previous.state, entry.state) == 0);
  }
  static bool writesGlyphs(const Entry& entry) {
    return entry.action == Action::write || entry.action == Action::run;
  }
  // Of a run that does not go on as the write before it: its cells before the last, which
  // repeat that write's glyph in its state, as REP may stand for; 0 without REP.
  int runLeadIn(const Entry* entries, const Entry& previous, const Entry& entry) const {
    if (!display_.repeats || entry.action != Action::run || !writesGlyphs(previous)) return 0;
    return cellsOf(entries, entry) - 1;
  }
  // The cells that an entry writes.
  static int cellsOf(const Entry* entries, const Entry& entry) {
    if (entry.action != Action::run) return 1;
    return entry.position - entries[static_cast<std::size_t>(entry.from)].position;
  }
  void followPath(const Entry* entries, std::size_t exit, const RowEnd& end);
  std::int32_t repeatSavings(const Entry* entries) const;
  void writeRepeats(int repeats, unsigned char glyph, std::string& out) const;
  void writeRow(int row, std::string& out);
  void chooseRows(int last, int first);
  void writeFixedRows(int row);
  void writeFinalMove(std::string& out) const;

  const SearchShortcuts shortcuts_;
  std::array<std::uint64_t, std::size(kShortcuts)> taken_{};
  const FinalScreen& screen_;
  const PictureFrame& frame_;
  const DisplayTarget& display_;
  const std::array<GlyphBytes, 256>& glyphs_;
  // Some glyphs differ in length, which is what makes the costs of a cell's states drift apart
  // along a run: only then do the replayed step and the drift run serve.
  const bool glyphLengthsDiffer_;
  // No state of the picture has a true colour: every change is one of the palette's table.
  const bool paletteOnly_;
  // States stand for pens (the UTF-8 forms), in which a palette colour that an RGB colour
  // covers does not show: targets have it cleared, so that a pen is one state. Only where the
  // picture has RGB colours.
  const bool pensOnly_;
  ColourChanges changes_;
  // The colour bits that must show the terminal's black (its own) background at a line end.
  Bits lineEndColours_;
  int width_;
  int rows_;

  // The row being searched, and per row what follows it: what the row below needs first.
  RowPlan plan_;
  CellOptionsMemo cellOptions_;
  std::vector<PlaneNeeds> startNeeds_;
  // Per row, at most how many bytes a path that wraps out of the row can gain from the next
  // row on over one that ends the row with a line end (see dropLosingWraps); empty where
  // that is not bounded.
  std::vector<std::int32_t> wrapGains_;

  // The searches of the rows, one after another (those kept for writing the rows, and the
  // one under way, from searchBegin_ on), and the positions of the one under way.
  EntryList entries_;
  std::size_t searchBegin_ = 0;
  std::vector<std::size_t> positionStart_;  // room for every position, of which positions_ are
  std::size_t positions_ = 0;               // those of the search under way
  std::vector<StepTarget> stepTargets_;
  // Where changes cost by planes, the pen keys of the sources of the step or run under way.
  std::vector<std::uint64_t> sourceKeys_;
  // driftRun's room: per source, the source it comes from, its growth a cell and what
  // reaching it costs; and how many of its tries failed (less one every 32nd row) and how many
  // runs it made in the picture.
  std::vector<std::size_t> driftSource_;
  std::vector<std::int32_t> driftRate_;
  std::vector<ColourChanges::PenTarget> driftPens_;
  int driftFailures_ = 0, driftRuns_ = 0;
  std::uint64_t stepTargetSeen_[4] = {};  // the palette states among stepTargets_
  // The others; more slots than a step has targets (two options, each from at most kMaxStates
  // states and the 24 plane values a later cell may need, and a reset's).
  static std::size_t rgbTargetSlot(Bits state) {
    return static_cast<std::size_t>((state * 0x9E3779B97F4A7C15u) >> 54);
  }
  std::array<Bits, 1024> rgbTargetSeen_{};
  std::size_t rgbTargets_ = 0;  // in rgbTargetSeen_, the first of those among stepTargets_
  std::vector<std::size_t> path_;
  StepCache stepCache_;
  std::vector<StepCache::Result> stepResult_;
  // The last step searched in full or replayed, for the cell after it when that is the same
  // cell (see replayStep): where the states before it lie and the list it made; its targets
  // stay in stepTargets_ meanwhile. Once replayed, the cost of each change from those states to
  // the targets.
  struct StepReplay {
    std::size_t search = 0;  // the search it was made in, by searchSerial_
    int col = 0;
    bool blackOnly = false;
    std::size_t sourceBegin = 0, sourceEnd = 0;
    std::size_t resultBegin = 0, resultEnd = 0;
    std::vector<std::int32_t> changes;  // per target, per source; empty until replayed
  };
  StepReplay replay_;
  std::size_t searchSerial_ = 0;
  std::size_t copiedListEnd_ = 0;  // the end of the last list that copyStep copied

  // The searches of the row under way that are kept whole, by variant: where the list of each
  // position begins.
  struct KeptSearch {
    bool kept = false;
    std::vector<std::size_t> positionStart;
  };
  std::array<KeptSearch, 4> keptSearches_;
  int keptSearchCount_ = 0;  // of the row under way
  // The search that the search just made joined, and where.
  struct Join {
    bool made = false;
    Variant with = Variant::afterLineEnd;
    std::int32_t shift = 0;
    std::size_t from = 0, to = 0, count = 0;
  };
  Join join_;

  // The ends of every row, one row after another; the start stands before row 1.
  std::vector<RowEnd> rowEnds_;
  std::vector<RowEnd> mergedEnds_;         // mergeEnds' room
  std::vector<std::size_t> rowEndsStart_;  // per row, and one past the last
  std::vector<std::int32_t> chosen_;       // per row, the chosen end among the row's ends
  RowEnd startEnd_{};
  // The rows written while the search went on (see writeFixedRows), their bytes and how many
  // of those next has given; what REP saves on the rows chosen.
  int fixedRows_ = 0;
  std::string fixedBytes_;
  std::size_t fixedGiven_ = 0;
  std::int64_t savedByRepeats_ = 0;

  bool searched_ = false;
  std::uint64_t size_ = 0;  // of the whole rewrite, once searched
  bool begun_ = false;
  int nextRow_ = 1;
  bool done_ = false;
};

void RowEncoder::Search::planRow(int row) {
  planCells(row <= screen_.lastRow() ? screen_.row(row) : nullptr, width_, plan_, cellOptions_);
  planNeeds(plan_, startNeeds_[static_cast<std::size_t>(row)]);
}

// What each row needs first, from the last row up; after the last row, the final colours.
void RowEncoder::Search::planStarts() {
  startNeeds_.assign(static_cast<std::size_t>(rows_) + 1, PlaneNeeds{});
  const Bits last = finalState();
  PlaneNeeds after;
  if (last <= 0xFF) {
    after.foreground = static_cast<std::uint16_t>(1u << (last & 0x0F));
    after.background = static_cast<std::uint8_t>(1u << ((last >> 4) & 7));
  }
  // startNeeds_[r] is what follows row r: what row r + 1 needs first.
  startNeeds_[static_cast<std::size_t>(rows_)] = after;
  for (int row = rows_; row > 1; --row) {
    const PictureCell* cells = row <= screen_.lastRow() ? screen_.row(row) : nullptr;
    after = startNeeds(cells, width_, after, cellOptions_);
    startNeeds_[static_cast<std::size_t>(row - 1)] = after;
  }
}

// A path that wraps out of a row and one that ends it with a line end, then goes on from the
// line feed in the state the other wrapped in, write the next row alike, the second passing
// its runs of black blanks for no more bytes than the first. They meet again at a row whose
// last column shows something, which both write, or where the first ends with a line end as
// well. On a row with `t` black blanks at its end, where the first writes those blanks and
// wraps again and the second ends with a line end, the second pays for the line feed and for
// leaving the state of its last cell for one on black and back again: by `flip + 2 - t` bytes
// more at most (fewer than the first, where there are many blanks); at the last row the way to
// the final cursor may cost a move right as well. The largest sum of those over the rows from
// the next one on, before the paths meet, bounds what the first can gain. Only pictures of
// palette colours are weighed, where `flip` is known from the 256 attributes.
void RowEncoder::Search::planWrapGains() {
  wrapGains_.clear();
  if (!display_.wraps || display_.colours != ColourForms::pc || screen_.rgbColours().size() > 1 ||
      rows_ < 2)
    return;
  // The PC's forms change between palette colours alike in every picture, and a line feed
  // with them needs a black background.
  static const int flip = [] {
    const ColourChanges pc({kNoRgb});
    int most = 0;
    for (Bits attribute = 0; attribute < 256; ++attribute) {
      const ColourState state = ColourState::fromBits(attribute);
      const ColourState onBlack = ColourState::fromBits(attribute & ~kBackground);
      most = std::max(most, pc.cost(state, onBlack) + pc.cost(onBlack, state));
    }
    return most;
  }();
  wrapGains_.assign(static_cast<std::size_t>(rows_) + 1, 0);
  for (int row = rows_ - 1; row >= 1; --row) {
    const int next = row + 1;
    const PictureCell* cells = next <= screen_.lastRow() ? screen_.row(next) : nullptr;
    const int blanks = width_ - lastShown(cells, width_, cellOptions_);
    if (blanks == 0) continue;  // both paths write the last column and wrap alike
    const int gain =
        next == rows_ ? flip + 4 + forms::countedLength(width_) - blanks : flip + 2 - blanks;
    wrapGains_[static_cast<std::size_t>(row)] =
        std::max(gain + wrapGains_[static_cast<std::size_t>(next)], 0);
  }
}

// Drops each wrap out of `row` that costs more than the cheapest way from a line end of the
// row to the next row in the wrap's state, by more than the wrap can gain later
// (planWrapGains): every path through it is longer than one through that line end, so it
// changes no choice of the search. Such wraps are carried on over rows of blanks, each row
// written whole making them dearer, and each row they reach is searched once more for every
// way of entering it after a wrap.
void RowEncoder::Search::dropLosingWraps(int row, std::vector<RowEnd>& ends) {
  if (wrapGains_.empty() || row >= rows_) return;
  const std::int32_t gain = wrapGains_[static_cast<std::size_t>(row)];
  // No way from a line end costs less than the line end.
  std::int32_t cheapestLine = kNoCost;
  for (const RowEnd& line : ends) {
    if (line.exit == Exit::lineEnd && line.state != kUnknownBits)
      cheapestLine = std::min(cheapestLine, line.cost);
  }
  if (cheapestLine == kNoCost) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const RowEnd& wrap = ends[i];
    bool losing = false;
    if ((wrap.exit == Exit::wrapBlack || wrap.exit == Exit::wrapColoured) &&
        wrap.cost > cheapestLine + gain) {
      std::int32_t reach = kNoCost;
      for (const RowEnd& line : ends) {
        if (line.exit != Exit::lineEnd || line.state == kUnknownBits) continue;
        const Bits fed = line.state & ~lineEndColours_;
        reach = std::min(reach, line.cost + cost(line.state, fed) + lineFeedLength(line.col) +
                                    cost(fed, wrap.state));
      }
      losing = reach < kNoCost && wrap.cost > reach + gain;
    }
    if (!losing) {
      ends[kept++] = wrap;
    } else {
      took(Shortcut::losingWraps);
    }
  }
  ends.resize(kept);
}

void RowEncoder::Search::clearTargets() {
  for (const StepTarget& target : stepTargets_) {
    if (target.state <= 0xFF) {
      stepTargetSeen_[target.state / 64] = 0;
    } else if (rgbTargets_ > 0) {
      --rgbTargets_;
      std::size_t at = rgbTargetSlot(target.state);
      while (rgbTargetSeen_[at] != target.state) at = (at + 1) % rgbTargetSeen_.size();
      rgbTargetSeen_[at] = 0;
    }
  }
  stepTargets_.clear();
}

// A target with an RGB colour, which stays one when its covered palette colours are cleared.
void RowEncoder::Search::addRgbTarget(Bits state, unsigned char glyph) {
  if (pensOnly_) state = ColourState::fromBits(state).withoutCoveredPalette().bits();
  if (rgbTargets_ * 2 >= rgbTargetSeen_.size()) {
    if (std::any_of(stepTargets_.begin(), stepTargets_.end(),
                    [&](const StepTarget& target) { return target.state == state; }))
      return;
  } else {
    // Others in a small table of their own, by hash, while it has room; no state over 0xFF is
    // 0.
    std::size_t at = rgbTargetSlot(state);
    while (rgbTargetSeen_[at] != 0) {
      if (rgbTargetSeen_[at] == state) return;
      at = (at + 1) % rgbTargetSeen_.size();
    }
    rgbTargetSeen_[at] = state;
    ++rgbTargets_;
  }
  stepTargets_.push_back({state, glyph});
}

// Each target is reached from the entry before it that gets there with the fewest bytes, and
// written with one more.
void RowEncoder::Search::reachTargets(std::int16_t position, std::size_t fromBegin,
                                      std::size_t fromEnd) {
  const std::size_t at = entries_.size();
  entries_.resize(at + stepTargets_.size());
  const Entry* const from = entries_.data() + fromBegin;
  const std::size_t sources = fromEnd - fromBegin;
  Entry* out = entries_.data() + at;
  // Between palette states a table serves better.
  const bool byPlanes = changes_.costsByPlanes() && screen_.rgbColours().size() > 1;
  bool known = true;
  if (byPlanes) {
    // Each change is weighed from the source's pen key and the target's costs by planes.
    sourceKeys_.resize(sources);
    for (std::size_t i = 0; i < sources; ++i) {
      sourceKeys_[i] = changes_.penKey(ColourState::fromBits(from[i].state));
      known = known && sourceKeys_[i] != ColourChanges::kUnknownPen;
    }
  }
  for (const StepTarget& target : stepTargets_) {
    std::int32_t best = kNoCost;
    std::size_t source = 0;
    if (byPlanes) {
      // Every change is weighed: that costs less than a branch on each source's cost.
      const ColourChanges::PenTarget pen = changes_.penTarget(ColourState::fromBits(target.state));
      for (std::size_t i = 0; i < sources; ++i) {
        const std::int32_t reached =
            from[i].cost + (known ? ColourChanges::knownPenCost(sourceKeys_[i], pen)
                                  : ColourChanges::penCost(sourceKeys_[i], pen));
        const bool better = reached < best;
        best = better ? reached : best;
        source = better ? i : source;
      }
    } else if (paletteOnly_) {
      // Every change is one of the palette's table.
      for (std::size_t i = 0; i < sources; ++i) {
        if (from[i].cost >= best) continue;  // no change costs less than nothing
        const std::int32_t reached =
            from[i].cost + changes_.paletteCost(ColourState::fromBits(from[i].state),
                                                ColourState::fromBits(target.state));
        if (reached < best) {
          best = reached;
          source = i;
        }
      }
    } else {
      for (std::size_t i = 0; i < sources; ++i) {
        if (from[i].cost >= best) continue;  // no change costs less than nothing
        const std::int32_t reached =
            from[i].cost + costBelow(from[i].state, target.state, best - from[i].cost);
        if (reached < best) {
          best = reached;
          source = i;
        }
      }
    }
    *out++ = {target.state,
              best + glyphLength(target.glyph),
              static_cast<std::int32_t>(fromBegin + source),
              position,
              target.glyph,
              Action::write};
  }
}

// The states a cell can be written in: each option's own bits, and for a plane it leaves
// free, the values that can pay off.
void RowEncoder::Search::writeStep(int col, bool blackOnly) {
  const std::size_t fromBegin = listBegin(col - 1), fromEnd = listEnd(col - 1);
  const CellOptions& cell = plan_.cell(static_cast<std::size_t>(col - 1));
  if (cell.count == 1 && cell.option[0].care == kAllColours) {
    // The commonest cell: one glyph in exactly one state.
    const CellOption& option = cell.option[0];
    if (blackOnly && (option.value & kBackground) != 0) return;
    const auto [best, from] = cheapestSource(fromBegin, fromEnd, option.value);
    entries_.push_back({option.value, best + glyphLength(option.glyph),
                        static_cast<std::int32_t>(from), static_cast<std::int16_t>(col),
                        option.glyph, Action::write});
    return;
  }
  if (plan_.repeats[static_cast<std::size_t>(col - 1)] && shortcuts_.has(Shortcut::copiedStep) &&
      copyStep(col))
    return;
  const auto after = static_cast<std::size_t>(col);
  const bool lastColumn = col == width_;
  // The step is looked up first; its result is kept pruned.
  StepCache::Key key;
  StepCache::startKey(cell,
                      plan_.foregroundNeeds[after] | Bits{plan_.backgroundNeeds[after]} << 16 |
                          Bits{blackOnly} << 24 | Bits{lastColumn} << 25,
                      key);
  // Costs are taken over the first state's.
  const std::int32_t base = entries_[fromBegin].cost;
  bool cached = shortcuts_.has(Shortcut::stepCache);
  for (std::size_t i = fromBegin; cached && i < fromEnd; ++i)
    cached = StepCache::addState(entries_[i].state, entries_[i].cost - base, key);
  if (cached) {
    StepCache::finishKey(key);
    std::size_t count = 0;
    if (const StepCache::Result* result = stepCache_.find(key, count)) {
      took(Shortcut::stepCache);
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t source = fromBegin + result[i].source;
        entries_.push_back({result[i].state, base + result[i].cost,
                            static_cast<std::int32_t>(source), static_cast<std::int16_t>(col),
                            result[i].glyph, Action::write});
      }
      return;
    }
  }
  const std::size_t begin = entries_.size();
  const bool replays = glyphLengthsDiffer_ && shortcuts_.has(Shortcut::replayedStep);
  const bool replayed = replay_.col == col - 1 && replay_.search == searchSerial_ && replays &&
                        replayStep(col, blackOnly, fromBegin, fromEnd);
  if (!replayed) {
    addTargets(cell, fromBegin, fromEnd, after, blackOnly);
    reachTargets(static_cast<std::int16_t>(col), fromBegin, fromEnd);
    prune(begin, false, lastColumn);
    // The last column is pruned apart and has no column after it to replay at.
    if (replays && col + 1 < width_ && plan_.repeats[after])
      keepReplay(col, blackOnly, fromBegin, fromEnd, begin);
  }
  if (cached) keepStep(key, begin, fromBegin, base);
}

// The states a cell can be written in from the list from `fromBegin` to `fromEnd`, with the
// plane values needed after it (at `after`): each option's own bits, and for a plane it leaves
// free, the values that can pay off.
void RowEncoder::Search::addTargets(const CellOptions& cell, std::size_t fromBegin,
                                    std::size_t fromEnd, std::size_t after, bool blackOnly) {
  clearTargets();
  for (int k = 0; k < cell.count; ++k) {
    const CellOption& option = cell.option[k];
    const Bits free = kAllColours & ~option.care;
    addTarget(option.value | (free & 7), option.glyph, blackOnly);  // as a reset leaves it
    if (free == 0) continue;
    for (std::size_t i = fromBegin; i < fromEnd; ++i) {
      if (entries_[i].state != kUnknownBits)
        addTarget(option.value | (entries_[i].state & free), option.glyph, blackOnly);
    }
    if ((free & 0x0F) != 0) {
      for (unsigned needs = plan_.foregroundNeeds[after]; needs != 0; needs &= needs - 1)
        addTarget(option.value | static_cast<Bits>(std::countr_zero(needs)), option.glyph,
                  blackOnly);
    }
    if ((free & 0x70) != 0) {
      for (unsigned needs = plan_.backgroundNeeds[after]; needs != 0; needs &= needs - 1)
        addTarget(option.value | (free & 7) | (static_cast<Bits>(std::countr_zero(needs)) << 4),
                  option.glyph, blackOnly);
    }
  }
}

// Keeps what the step just searched in full needs to be replayed at the next column, when the
// cell there is the same (its list began at `begin`). It and replayStep stay out of writeStep:
// inlined there, they cost the targets that never replay about 1% in the step's own loops.
[[gnu::noinline]] void RowEncoder::Search::keepReplay(int col, bool blackOnly,
                                                      std::size_t fromBegin, std::size_t fromEnd,
                                                      std::size_t begin) {
  replay_.search = searchSerial_;
  replay_.col = col;
  replay_.blackOnly = blackOnly;
  replay_.sourceBegin = fromBegin;
  replay_.sourceEnd = fromEnd;
  replay_.resultBegin = begin;
  replay_.resultEnd = entries_.size();
  replay_.changes.clear();
}

// A cell that repeats the cell before it, with the same needs after it, whose states before
// are those before the cell before it, in the same order (their costs may differ): its
// targets are those of that step, reached from the same states. The step is that step once
// more with the costs of now: each target from the cheapest state to reach it from, the cost
// of each change weighed once for the run, and the same pruning. Where the glyphs
// of a cell's forms differ in length (a space and a full block in UTF-8), the costs of its
// states drift apart from cell to cell and repeat no list, so neither copyStep nor the cache
// serves such a run.
[[gnu::noinline]] bool RowEncoder::Search::replayStep(int col, bool blackOnly,
                                                      std::size_t fromBegin, std::size_t fromEnd) {
  if (col >= width_ || replay_.blackOnly != blackOnly || replay_.resultBegin != fromBegin ||
      replay_.resultEnd != fromEnd || !plan_.repeats[static_cast<std::size_t>(col - 1)] ||
      !sameNeedsAfter(col))
    return false;
  const std::size_t sources = fromEnd - fromBegin;
  if (sources != replay_.sourceEnd - replay_.sourceBegin) return false;
  for (std::size_t i = 0; i < sources; ++i) {
    if (entries_[fromBegin + i].state != entries_[replay_.sourceBegin + i].state) return false;
  }
  const std::size_t targets = stepTargets_.size();
  if (replay_.changes.empty()) replay_.changes.assign(targets * sources, kUnweighed);
  const std::size_t begin = entries_.size();
  entries_.resize(begin + targets);
  const Entry* const from = entries_.data() + fromBegin;
  Entry* out = entries_.data() + begin;
  std::int32_t* change = replay_.changes.data();
  for (const StepTarget& target : stepTargets_) {
    // As reachTargets, each change weighed once: its cost, or what it is known to cost at
    // least (as -1 - that), weighed again only below the best so far. So the choices are the
    // same.
    std::int32_t best = kNoCost;
    std::size_t source = 0;
    for (std::size_t i = 0; i < sources; ++i) {
      if (from[i].cost >= best) continue;
      const std::int32_t limit = best - from[i].cost;
      if (change[i] < 0 && (change[i] == kUnweighed || -1 - change[i] < limit)) {
        const std::int32_t weighed = costBelow(from[i].state, target.state, limit);
        change[i] = weighed < limit ? weighed : -1 - weighed;
      }
      if (change[i] < 0) continue;  // no less than the limit
      const std::int32_t reached = from[i].cost + change[i];
      if (reached < best) {
        best = reached;
        source = i;
      }
    }
    change += sources;
    *out++ = {target.state,
              best + glyphLength(target.glyph),
              static_cast<std::int32_t>(fromBegin + source),
              static_cast<std::int16_t>(col),
              target.glyph,
              Action::write};
  }
  prune(begin, false, false);
  took(Shortcut::replayedStep);
  replay_.col = col;
  replay_.resultBegin = begin;
  replay_.resultEnd = entries_.size();
  return true;
}

// Keeps the result of the step just made, whose entries begin at `begin`, for the cache.
void RowEncoder::Search::keepStep(const StepCache::Key& key, std::size_t begin,
                                  std::size_t fromBegin, std::int32_t base) {
  if (entries_.size() - begin > StepCache::kMaxStates) return;
  stepResult_.clear();
  for (std::size_t i = begin; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    stepResult_.push_back(
        {entry.state, entry.cost - base,
         static_cast<std::uint8_t>(static_cast<std::size_t>(entry.from) - fromBegin), entry.glyph});
  }
  stepCache_.store(key, stepResult_.data(), stepResult_.size());
}

// Whether the plane values needed after `column` are those needed after the column before.
bool RowEncoder::Search::sameNeedsAfter(int column) const {
  const auto after = static_cast<std::size_t>(column);
  return plan_.foregroundNeeds[after] == plan_.foregroundNeeds[after - 1] &&
         plan_.backgroundNeeds[after] == plan_.backgroundNeeds[after - 1];
}

// Whether the list at `position` repeats the one before it: the same states in the same
// order, each dearer by `shift`, all written from the list before them (as a step writes).
// `known` says that it is so without looking.
bool RowEncoder::Search::listRepeats(int position, bool known, std::int32_t& shift) const {
  const std::size_t older = listBegin(position - 1), last = listBegin(position);
  const std::size_t count = listEnd(position) - last;
  if (count == 0 || last - older != count) return false;
  shift = entries_[last].cost - entries_[older].cost;
  if (known) return true;
  for (std::size_t i = 0; i < count; ++i) {
    const Entry& entry = entries_[last + i];
    const Entry& before = entries_[older + i];
    if (entry.state != before.state || entry.cost - before.cost != shift ||
        entry.action != Action::write || entry.from < static_cast<std::int32_t>(older))
      return false;
  }
  return true;
}

// A cell that repeats the cell before it, whose states repeat those before that: the same
// states in the same order, each dearer by the same number of bytes. Then the same targets,
// reached from the same places of the list before, give the same states once more, dearer by
// that number again (every cost of the step shifts alike, so its choices and its pruning do
// not change): they are copied instead of searched. Not in the last column, which is pruned
// apart.
bool RowEncoder::Search::copyStep(int col) {
  if (col < 3 || col >= width_ || !plan_.repeats[static_cast<std::size_t>(col - 1)] ||
      !sameNeedsAfter(col))
    return false;
  // A list that this step copied repeats the one before it already.
  std::int32_t shift = 0;
  if (!listRepeats(col - 1, copiedListEnd_ == listEnd(col - 1), shift)) return false;
  const std::size_t before = listBegin(col - 1);
  const std::size_t count = listEnd(col - 1) - before;
  const auto offset = static_cast<std::int32_t>(count);
  entries_.resize(entries_.size() + count);
  const Entry* const source = entries_.data() + before;
  Entry* out = entries_.data() + before + count;
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = source[i];
    out[i].cost += shift;
    out[i].from = source[i].from + offset;
    out[i].position = static_cast<std::int16_t>(col);
  }
  copiedListEnd_ = entries_.size();
  took(Shortcut::copiedStep);
  return true;
}

// A run of cells that repeat the cell before them, from `col` on, where the states before
// repeat those before that as in copyStep, and each of them comes from a state that comes
// from itself: every step of the run would copy the list before it, dearer by the same number
// of bytes, and each state's path through the run stays in the state it comes from until the
// run's last cell. The run is made at once: one list at its last column, whose states write
// its cells (Action::run) from the list before it; the columns before have none. The number of
// columns it covers, or 0 where it is not made (then copyStep copies them).
int RowEncoder::Search::repeatRun(int col) {
  if (col < 3 || col >= width_ - 1 || !plan_.repeats[static_cast<std::size_t>(col - 1)] ||
      !plan_.repeats[static_cast<std::size_t>(col)] || !sameNeedsAfter(col))
    return 0;
  std::int32_t shift = 0;
  if (!listRepeats(col - 1, false, shift)) return 0;
  const std::size_t twoBefore = listBegin(col - 2), before = listBegin(col - 1);
  const std::size_t count = listEnd(col - 1) - before;
  const Entry* const last = entries_.data() + before;
  for (std::size_t i = 0; i < count; ++i) {
    // Each state comes from one that comes from itself.
    const auto from = static_cast<std::size_t>(last[i].from) - twoBefore;
    if (from >= count || static_cast<std::size_t>(last[from].from) - twoBefore != from) return 0;
  }
  const int end = repeatRunEnd(col);
  if (end == 0) return 0;
  const int columns = end - col + 1;
  // The list before is read by its place: making the run may move the entries.
  makeRun(col, end, before, count, [&](std::size_t i) {
    return std::pair{shift * columns,
                     static_cast<std::size_t>(entries_[before + i].from) - twoBefore};
  });
  return columns;
}

// The last column of the run of repeated cells from `col` on, with the same needs after each;
// the last column is pruned apart, so the run ends before it. 0 where the needs after its end
// differ.
int RowEncoder::Search::repeatRunEnd(int col) const {
  int end = col + 1;
  while (end + 1 < width_ && plan_.repeats[static_cast<std::size_t>(end)] &&
         sameNeedsAfter(end + 1))
    ++end;
  return sameNeedsAfter(end) ? end : 0;
}

// The list of a run from `col` to `end`: one list at its last column, whose entries write its
// cells (Action::run) from the `count` entries of the list before it, at `before`; the columns
// before have none. `step(i)` gives what entry i of the list before costs more at the end and
// the entry of that list that it is written from; it holds no pointer into the entries, which
// making room for the run may move.
template <class Step>
void RowEncoder::Search::makeRun(int col, int end, std::size_t before, std::size_t count,
                                 Step step) {
  for (int position = col; position <= end; ++position) beginPosition();
  const std::size_t at = entries_.size();
  entries_.resize(at + count);
  Entry* out = entries_.data() + at;
  const Entry* const source = entries_.data() + before;
  for (std::size_t i = 0; i < count; ++i) {
    const auto [extra, from] = step(i);
    out[i] = source[i];
    out[i].cost += extra;
    out[i].from = static_cast<std::int32_t>(before + from);
    out[i].position = static_cast<std::int16_t>(end);
    out[i].action = Action::run;
  }
}

// A run of cells that repeat the cell before them, from `col` on, where the glyphs of a cell's
// forms differ in length: the costs of its states drift apart (each state written from itself
// grows by its own glyph's length a cell), so that repeatRun does not serve. As there, each
// state of the list before the run comes from one that comes from itself, and grows as that
// one does. Where every step of the run would give that list again, with each state from the
// same one, the run is made at once as repeatRun makes it. The conditions of such a step are
// comparisons of costs that grow linearly along the run: that each state is reached cheapest
// from the one it comes from (of equal costs the first), that the cheapest state stays the
// cheapest, that every other state is kept and every other target pruned. Each holds from the
// run's first cell up to a bound that its two rates of growth set, so the run goes on to the
// nearest bound. The number of columns it covers, or 0 where it is not made. Only where
// changes cost by planes (their costs are weighed from pens here).
[[gnu::noinline]] int RowEncoder::Search::driftRun(int col) {
  if (!changes_.costsByPlanes() || col < 3 || col >= width_ - 1 ||
      !plan_.repeats[static_cast<std::size_t>(col - 1)] ||
      !plan_.repeats[static_cast<std::size_t>(col)] || !sameNeedsAfter(col))
    return 0;
  // The list before the run has the states of the list before it, in the same order, each
  // written from one that is written from itself.
  const std::size_t older = listBegin(col - 2), before = listBegin(col - 1);
  const std::size_t count = listEnd(col - 1) - before;
  if (count == 0 || before - older != count) return 0;
  const Entry* const from = entries_.data() + before;
  driftSource_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto source = static_cast<std::size_t>(from[i].from) - older;
    if (entries_[older + i].state != from[i].state || from[i].action != Action::write ||
        source >= count)
      return 0;
    driftSource_[i] = source;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (driftSource_[driftSource_[i]] != driftSource_[i]) return 0;
  }
  // A run of a few cells pays less than its try.
  const int end = repeatRunEnd(col);
  if (end - col < kLeastDriftRun - 1) return 0;
  ++driftFailures_;

  // Each state's growth a cell: the glyph's length of the state it comes from.
  driftRate_.resize(count);
  for (std::size_t i = 0; i < count; ++i) driftRate_[i] = glyphLength(from[driftSource_[i]].glyph);
  // The cheapest state after the first cell.
  std::size_t cheapest = 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (from[i].cost + driftRate_[i] < from[cheapest].cost + driftRate_[cheapest]) cheapest = i;
  }
  const std::int32_t cheapestCost = from[cheapest].cost + driftRate_[cheapest];
  const std::int32_t cheapestRate = driftRate_[cheapest];

  // Each condition is `p + q * j >= least` for the cells j = 0, 1, ... after the first; the
  // run's cells after its first, as far as all hold.
  int cells = end - col;
  // First the states of the list, where most runs that are not made fail.
  sourceKeys_.resize(count);
  driftPens_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ColourState state = ColourState::fromBits(from[i].state);
    sourceKeys_[i] = changes_.penKey(state);
    driftPens_[i] = changes_.penTarget(state);
  }
  for (std::size_t self = 0; self < count; ++self) {
    // A state is reached from the one it comes from: from no other for as little (from one
    // before that one, for no less).
    const ColourChanges::PenTarget& target = driftPens_[self];
    const std::size_t source = driftSource_[self];
    const std::int32_t reached =
        from[source].cost + ColourChanges::penCost(sourceKeys_[source], target);
    // Its cost grows as the source's where it is the source's before the cell, and the change
    // and its glyph.
    if (from[self].cost != reached - driftRate_[source] + glyphLength(from[self].glyph)) return 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (i != source &&
          !holdsFor(cells, from[i].cost + ColourChanges::penCost(sourceKeys_[i], target) - reached,
                    driftRate_[i] - driftRate_[source], i < source ? 1 : 0))
        return 0;
    }
    if (self != cheapest) {
      // It stays dearer than the cheapest (or as dear, after it), and is kept: the cheapest
      // does not reach it for as little as the difference of their costs.
      const std::int32_t difference = from[self].cost + driftRate_[self] - cheapestCost;
      if (!holdsFor(cells, difference, driftRate_[self] - cheapestRate, self < cheapest ? 1 : 0) ||
          !holdsFor(cells, ColourChanges::penCost(sourceKeys_[cheapest], target) - difference,
                    cheapestRate - driftRate_[self], 1))
        return 0;
    }
  }

  // Then the other targets of the run's steps, the same at each (the same cell and states
  // before it and needs after it). The sources are among them as what they are written as,
  // with their glyphs and in their order (which a step's pruning keeps); the others are
  // pruned: from every source they cost at least as much more than the cheapest as the
  // cheapest takes to reach them (more, where that is nothing and they come first).
  addTargets(plan_.cell(static_cast<std::size_t>(col - 1)), before, before + count,
             static_cast<std::size_t>(col), false);
  std::size_t matched = 0;
  bool afterCheapest = false;
  for (const StepTarget& target : stepTargets_) {
    if (matched < count && target.state == from[matched].state) {
      if (target.glyph != from[matched].glyph) return 0;
      afterCheapest = afterCheapest || matched == cheapest;
      ++matched;
      continue;
    }
    const ColourChanges::PenTarget pen = changes_.penTarget(ColourState::fromBits(target.state));
    const std::int32_t reach = ColourChanges::penCost(sourceKeys_[cheapest], pen);
    const std::int32_t least = reach == 0 && !afterCheapest ? 1 : 0;
    const std::int32_t length = glyphLength(target.glyph);
    for (std::size_t i = 0; i < count; ++i) {
      if (from[i].state == target.state) return 0;  // a source out of the targets' order
      if (!holdsFor(cells,
                    from[i].cost + ColourChanges::penCost(sourceKeys_[i], pen) + length -
                        cheapestCost - reach,
                    driftRate_[i] - cheapestRate, least))
        return 0;
    }
  }
  if (matched != count) return 0;
  if (cells + 1 >= kLeastDriftRun) {
    --driftFailures_;
    ++driftRuns_;
  }
  const int columns = cells + 1;
  makeRun(col, col + cells, before, count, [&](std::size_t i) {
    return std::pair{driftRate_[i] * columns, driftSource_[i]};
  });
  return columns;
}

// Black blanks from column fromPosition + 1 to toPosition passed with "ESC[nC": the state
// stays.
void RowEncoder::Search::skipStep(int fromPosition, int toPosition) {
  const std::int32_t length = forms::countedLength(toPosition - fromPosition);
  const std::size_t begin = listBegin(toPosition);
  for (std::size_t i = listBegin(fromPosition), end = listEnd(fromPosition); i < end; ++i) {
    const Entry& from = entries_[i];
    entries_.push_back({from.state, from.cost + length, static_cast<std::int32_t>(i),
                        static_cast<std::int16_t>(toPosition), 0, Action::skip});
  }
  prune(begin, true);
}

// After the first cell of a row wrapped into, the rest of the row is erased on a black
// background without blink. Then both rules stand in the row (the cursor after its first
// cell) and see it black whatever background it came in with by scrolling: the row is written
// on as after a line end. A viewer that ignores the erase does not fill a row that scrolls in.
// The states written in are replaced by those erased in: the list of the first column is
// where the erase leaves the cursor.
void RowEncoder::Search::eraseStep() {
  const std::size_t fromBegin = listBegin(1), fromEnd = entries_.size();
  clearTargets();
  addTarget(7, 0, false);  // as a reset leaves it
  for (std::size_t i = fromBegin; i < fromEnd; ++i)
    addTarget(entries_[i].state & ~(kBackground | kBlink), 0, false);
  for (const StepTarget& target : stepTargets_) {
    const auto [best, from] = cheapestSource(fromBegin, fromEnd, target.state);
    entries_.push_back({target.state, best + static_cast<std::int32_t>(kEraseRow.size()),
                        static_cast<std::int32_t>(from), 1, 0, Action::erase});
  }
  positionStart_[1] = fromEnd;
  prune(fromEnd, false);
}

// The line end of the row above: CR LF (LF from column 1) with a black background in force.
void RowEncoder::Search::lineFeedStep(const RowEnd* before, std::size_t count) {
  clearTargets();
  for (std::size_t i = 0; i < count; ++i) {
    if (before[i].exit == Exit::lineEnd && before[i].state != kUnknownBits)
      addTarget(before[i].state & ~lineEndColours_, 0, false);
  }
  for (unsigned needs = plan_.foregroundNeeds[0] | 0x80u; needs != 0; needs &= needs - 1) {
    const auto foreground = static_cast<Bits>(std::countr_zero(needs));
    addTarget(foreground, 0, false);
    if ((lineEndColours_ & kBlink) == 0) addTarget(foreground | kBlink, 0, false);
  }
  for (const StepTarget& target : stepTargets_) {
    std::int32_t best = kNoCost;
    std::size_t from = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (before[i].exit != Exit::lineEnd) continue;
      const std::int32_t reached =
          before[i].cost + cost(before[i].state, target.state) + lineFeedLength(before[i].col);
      if (reached < best) {
        best = reached;
        from = i;
      }
    }
    entries_.push_back(
        {target.state, best, static_cast<std::int32_t>(from), 0, 0, Action::lineFeed});
  }
}

// Keeps of the entries from `begin` on only those that can still pay off: of equal states the
// cheapest, and no state that the cheapest entry reaches for no more than it costs (the change
// can as well be made later). In the last column a state on black and one on another
// background lead to different wraps, so each is measured against the cheapest of its kind.
void RowEncoder::Search::prune(std::size_t begin, bool mayRepeat, bool lastColumn) {
  if (mayRepeat) {
    std::size_t kept = begin;
    for (std::size_t i = begin; i < entries_.size(); ++i) {
      bool repeated = false;
      for (std::size_t k = begin; k < kept; ++k) {
        if (entries_[k].state != entries_[i].state) continue;
        if (entries_[i].cost < entries_[k].cost) entries_[k] = entries_[i];
        repeated = true;
        break;
      }
      if (!repeated) entries_[kept++] = entries_[i];
    }
    entries_.resize(kept);
  }
  if (entries_.size() - begin < 2) return;
  if (lastColumn) {
    pruneLastColumn(begin);
    return;
  }
  Entry* const first = entries_.data() + begin;
  const std::size_t count = entries_.size() - begin;
  std::size_t cheapest = 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (first[i].cost < first[cheapest].cost) cheapest = i;
  }
  const Entry best = first[cheapest];
  std::size_t kept = 0;
  if (paletteOnly_) {
    // Every change is one of the palette's table.
    for (std::size_t i = 0; i < count; ++i) {
      if (i == cheapest || first[i].cost < best.cost ||
          first[i].cost < best.cost + changes_.paletteCost(ColourState::fromBits(best.state),
                                                           ColourState::fromBits(first[i].state)))
        first[kept++] = first[i];
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      // A change costs no less than nothing: a state below the cheapest's cost stays without
      // weighing its change.
      if (i == cheapest || first[i].cost < best.cost ||
          first[i].cost <
              best.cost + costBelow(best.state, first[i].state, first[i].cost - best.cost + 1))
        first[kept++] = first[i];
    }
  }
  if (kept > kMaxStates) {
    std::nth_element(first, first + kMaxStates, first + kept,
                     [](const Entry& a, const Entry& b) { return a.cost < b.cost; });
    kept = kMaxStates;
  }
  entries_.resize(begin + kept);
}

void RowEncoder::Search::pruneLastColumn(std::size_t begin) {
  auto kind = [&](const Entry& entry) {
    return ColourState::fromBits(entry.state).blackBackground() ? 1 : 0;
  };
  std::size_t cheapest[2] = {entries_.size(), entries_.size()};
  for (std::size_t i = begin; i < entries_.size(); ++i) {
    std::size_t& best = cheapest[kind(entries_[i])];
    if (best == entries_.size() || entries_[i].cost < entries_[best].cost) best = i;
  }
  const Entry best[2] = {entries_[std::min(cheapest[0], entries_.size() - 1)],
                         entries_[std::min(cheapest[1], entries_.size() - 1)]};
  std::size_t kept = begin;
  for (std::size_t i = begin; i < entries_.size(); ++i) {
    const int group = kind(entries_[i]);
    const Entry& measure = best[group];
    const std::int32_t over = entries_[i].cost - measure.cost;
    if (i == cheapest[group] || over < 0 ||
        costBelow(measure.state, entries_[i].state, over + 1) > over)
      entries_[kept++] = entries_[i];
  }
  // The bound keeps the cheapest states.
  if (kept - begin > kMaxStates) {
    std::sort(entries_.begin() + begin, entries_.begin() + kept,
              [](const Entry& a, const Entry& b) { return a.cost < b.cost; });
    kept = begin + kMaxStates;
  }
  entries_.resize(kept);
}

// Whether the search of the row under way, whose list at `position` is complete, goes on as a
// search of the row made before in another variant, kept whole: the same states in the same
// order at that position, each dearer by the same number of bytes, and the same steps from
// there to the row's end. Then every step from there on gives what it gave that search, dearer
// by that number (its choices and its pruning do not change), so the search stops here and
// takes that search's ends (joinEnds). The steps after column 1 are the same in every variant
// but one that writes the row whole, and that one too where every cell after the position is
// written in every variant.
bool RowEncoder::Search::joinsSearch(Variant variant, int position) {
  if (entries_.size() * sizeof(Entry) > kKeptSearchBytes) return false;
  for (std::size_t v = 0; v < keptSearches_.size(); ++v) {
    const KeptSearch& other = keptSearches_[v];
    if (!other.kept) continue;
    const bool writesAll = variant == Variant::whole || static_cast<Variant>(v) == Variant::whole;
    if (writesAll && position + 1 < plan_.writtenFrom) continue;
    // Within a run of black blanks, the other search's lists after the position also hold
    // states that passed the run from before it ("ESC[nC"): not all of its paths go through
    // the position.
    if (!writesAll && plan_.cell(static_cast<std::size_t>(position - 1)).empty &&
        plan_.cell(static_cast<std::size_t>(position)).empty)
      continue;
    std::int32_t shift = 0;
    std::size_t otherBegin = 0;
    if (!sameList(position, other.positionStart, shift, otherBegin)) continue;
    const std::size_t begin = listBegin(position);
    join_ = {true, static_cast<Variant>(v), shift, otherBegin, begin, listEnd(position) - begin};
    return true;
  }
  return false;
}

// Whether the list at `position` is that of another search of the row, whose lists begin at
// `otherStart`, with every cost dearer by `shift`; `otherBegin` is where that list begins.
bool RowEncoder::Search::sameList(int position, const std::vector<std::size_t>& otherStart,
                                  std::int32_t& shift, std::size_t& otherBegin) const {
  const auto at = static_cast<std::size_t>(position);
  const std::size_t begin = listBegin(position), count = listEnd(position) - begin;
  if (count == 0 || at + 1 >= otherStart.size() || otherStart[at + 1] - otherStart[at] != count)
    return false;
  otherBegin = otherStart[at];
  const Entry* const mine = entries_.data() + begin;
  const Entry* const theirs = entries_.data() + otherBegin;
  shift = mine[0].cost - theirs[0].cost;
  for (std::size_t i = 0; i < count; ++i) {
    if (mine[i].state != theirs[i].state || mine[i].cost - theirs[i].cost != shift) return false;
  }
  return true;
}

// Where a search that writes every cell and one that passes black blanks have the same list
// at `position` (the same states in the same order, each dearer alike), the cells up to the
// next black blank are written alike by both, and so their lists are those of the other
// search again, dearer alike: they are copied, each entry coming from the copy of its list.
// The number of columns copied (0 where none are).
int RowEncoder::Search::borrowColumns(Variant variant, int position) {
  for (std::size_t v = 0; v < keptSearches_.size(); ++v) {
    const KeptSearch& other = keptSearches_[v];
    if (!other.kept || (variant != Variant::whole && static_cast<Variant>(v) != Variant::whole))
      continue;
    std::int32_t shift = 0;
    std::size_t otherBegin = 0;
    if (!sameList(position, other.positionStart, shift, otherBegin)) continue;
    int end = position;  // the last column copied
    while (end < width_ && !plan_.cell(static_cast<std::size_t>(end)).empty &&
           static_cast<std::size_t>(end) + 2 < other.positionStart.size())
      ++end;
    // Not into a run of the other search that goes on beyond the copy (its columns before the
    // last have no list).
    while (end > position && other.positionStart[static_cast<std::size_t>(end) + 1] ==
                                 other.positionStart[static_cast<std::size_t>(end)])
      --end;
    if (end == position) return 0;
    for (int column = position + 1; column <= end; ++column) {
      beginPosition();
      const auto at = static_cast<std::size_t>(column);
      const std::size_t from = other.positionStart[at], to = other.positionStart[at + 1];
      const std::size_t first = entries_.size();
      entries_.resize(first + (to - from));
      Entry* out = entries_.data() + first;
      for (std::size_t i = from; i < to; ++i, ++out) {
        *out = entries_[i];
        out->cost += shift;
        // The entry it comes from is in a list of the other search from `position` on.
        const auto source = static_cast<std::size_t>(out->from);
        const auto list = static_cast<std::size_t>(entries_[source].position);
        out->from =
            static_cast<std::int32_t>(positionStart_[list] + (source - other.positionStart[list]));
      }
    }
    copiedListEnd_ = 0;
    return end - position;
  }
  return 0;
}

// The ends of a search that joined another: those of the other, dearer alike.
void RowEncoder::Search::joinEnds(Variant variant, const std::vector<RowEnd>& joined,
                                  std::vector<RowEnd>& ends) {
  for (const RowEnd& other : joined) {
    RowEnd end = other;
    end.cost += join_.shift;
    end.variant = variant;
    end.origin = kOriginOnPath;
    end.joinFrom = static_cast<std::int64_t>(join_.from);
    end.joinTo = static_cast<std::int64_t>(join_.to);
    end.joinCount = static_cast<std::int32_t>(join_.count);
    ends.push_back(end);
  }
}

void RowEncoder::Search::searchRow(Variant variant, const RowEnd* before, std::size_t count) {
  join_.made = false;
  ++searchSerial_;
  searchBegin_ = entries_.size();
  copiedListEnd_ = 0;
  positionStart_.resize(static_cast<std::size_t>(width_) + 1);
  positionStart_[0] = searchBegin_;
  positions_ = 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (entersFrom(variant, before[i].exit)) {
      entries_.push_back(
          {before[i].state, before[i].cost, static_cast<std::int32_t>(i), 0, 0, Action::enter});
    }
  }
  if (variant == Variant::afterLineEnd) lineFeedStep(before, count);
  prune(searchBegin_, false);
  if (entries_.size() == searchBegin_) return;

  const int last = variant == Variant::whole          ? width_
                   : variant == Variant::afterLineEnd ? plan_.last
                                                      : std::max(plan_.last, 1);
  for (int col = 1; col <= last;) {
    if (col > 1 && keptSearchCount_ > 0) {
      if (shortcuts_.has(Shortcut::joinedSearch) && joinsSearch(variant, col - 1)) {
        took(Shortcut::joinedSearch);
        return;
      }
      if (const int columns =
              shortcuts_.has(Shortcut::borrowedColumns) ? borrowColumns(variant, col - 1) : 0;
          columns > 0) {
        took(Shortcut::borrowedColumns);
        col += columns;
        continue;
      }
    }
    const bool mustWrite =
        variant == Variant::whole || (variant != Variant::afterLineEnd && col == 1);
    if (mustWrite || !plan_.cell(static_cast<std::size_t>(col - 1)).empty) {
      // A run of repeated cells, made at once.
      int columns = 0;
      if (col < last && plan_.repeats[static_cast<std::size_t>(col - 1)] &&
          plan_.repeats[static_cast<std::size_t>(col)]) {
        if (shortcuts_.has(Shortcut::repeatRun)) columns = repeatRun(col);
        if (columns > 0) took(Shortcut::repeatRun);
        if (columns == 0 && glyphLengthsDiffer_ && shortcuts_.has(Shortcut::driftRun) &&
            driftPays()) {
          columns = driftRun(col);
          if (columns > 0) took(Shortcut::driftRun);
        }
      }
      if (columns > 0) {
        col += columns;
        continue;
      }
      beginPosition();
      writeStep(col, variant == Variant::afterWrap && col == 1);
      if (listBegin(col) == entries_.size()) {
        // No state can write the cell here: this variant cannot go through the row.
        entries_.resize(searchBegin_);
        return;
      }
      if (variant == Variant::erased && col == 1) eraseStep();
      ++col;
      continue;
    }
    // A run of black blanks (it ends before `last`, which is not blank): passed over, or for a
    // run no longer than "ESC[nC" written as well.
    int blanksEnd = col;
    while (plan_.cell(static_cast<std::size_t>(blanksEnd)).empty) ++blanksEnd;
    const bool writable = blanksEnd - col + 1 < 4;
    for (int position = col; position <= blanksEnd; ++position) {
      beginPosition();
      if (writable) writeStep(position, false);
    }
    skipStep(col - 1, blanksEnd);
    col = blanksEnd + 1;
  }
}

// The ends of the search just made. Its entries stay where they are, for writing the row,
// while they fit the room for them; otherwise they are dropped, and the row is searched again
// when it is written.
void RowEncoder::Search::collectEnds(Variant variant, std::vector<RowEnd>& ends) {
  if (entries_.size() == searchBegin_) return;
  const bool keep = entries_.size() * sizeof(Entry) <= kKeptSearchBytes;
  const auto kept = keep ? static_cast<std::int64_t>(searchBegin_) : -1;
  // Other searches of the row read this one only to join it or borrow its lists.
  if (keep &&
      (shortcuts_.has(Shortcut::joinedSearch) || shortcuts_.has(Shortcut::borrowedColumns))) {
    KeptSearch& made = keptSearches_[static_cast<std::size_t>(variant)];
    made.kept = true;
    ++keptSearchCount_;
    made.positionStart.assign(positionStart_.begin(),
                              positionStart_.begin() + static_cast<std::ptrdiff_t>(positions_));
  }
  const int position = static_cast<int>(positions_) - 1;
  for (std::size_t i = listBegin(position); i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    // The origin of an end of a search that is kept is found along its path when it is needed;
    // here, before the search is dropped.
    std::int32_t origin = kOriginOnPath;
    if (!keep) {
      std::size_t at = i;
      while (entries_[at].position != 0) at = static_cast<std::size_t>(entries_[at].from);
      origin = entries_[at].from;
    }
    RowEnd end{entry.state, entry.cost, origin,        static_cast<std::int32_t>(i - searchBegin_),
               kept,        0,          Exit::lineEnd, variant};
    if (position == width_ && display_.wraps) {
      end.exit = ColourState::fromBits(entry.state).blackBackground() ? Exit::wrapBlack
                                                                      : Exit::wrapColoured;
    } else {
      end.col = static_cast<std::int16_t>(position + 1);
    }
    ends.push_back(end);
  }
  if (!keep) entries_.resize(searchBegin_);
}

// Of the ends of one kind (and column) only those that can still pay off, as in prune.
void RowEncoder::Search::mergeEnds(std::vector<RowEnd>& ends) {
  auto sameKind = [](const RowEnd& a, const RowEnd& b) {
    return a.exit == b.exit && a.col == b.col;
  };
  std::vector<RowEnd>& kept = mergedEnds_;
  kept.clear();
  for (const RowEnd& end : ends) {
    auto same = std::find_if(kept.begin(), kept.end(), [&](const RowEnd& k) {
      return sameKind(k, end) && k.state == end.state;
    });
    if (same == kept.end()) {
      kept.push_back(end);
    } else if (end.cost < same->cost) {
      *same = end;
    }
  }
  ends.clear();
  for (const RowEnd& end : kept) {
    const RowEnd* best = nullptr;
    for (const RowEnd& other : kept) {
      if (sameKind(other, end) && (best == nullptr || other.cost < best->cost)) best = &other;
    }
    if (best == &end ||
        costBelow(best->state, end.state, end.cost - best->cost + 1) > end.cost - best->cost)
      ends.push_back(end);
  }
}

// From the end of the last row to the input's final cursor and colours: a move down is made
// with line feeds on a black background (after a wrap, from a space on the row below), then
// "ESC[nC"; the cursor never goes up, nor left (a CR alone, which ansilove ignores).
//
// A target whose rows never wrap ends with "ESC[0m" and the line end of the last row instead.
RowEncoder::Search::FinalMove RowEncoder::Search::finalMove(const RowEnd& end) const {
  FinalMove toCursor;
  if (!display_.wraps) {
    toCursor.cost = kResetLength + lineFeedLength(end.col);
    toCursor.lineFeeds = 1;
    return toCursor;
  }
  const Bits last = finalState();
  const int targetRow = frame_.cursorRow;
  const int targetCol = std::clamp(frame_.cursorCol, 1, width_);
  int row = rows_;
  int col = end.col;
  if (end.exit == Exit::wrapBlack || end.exit == Exit::wrapColoured) {
    // A DOS screen stands at column 1 of the row below, a VT terminal still on the row.
    if (targetRow < row + 1 || (targetRow == row + 1 && targetCol == 1)) {
      toCursor.cost = cost(end.state, last);
      return toCursor;
    }
    toCursor.space = true;
    toCursor.erase = end.exit == Exit::wrapColoured;
    row += 1;
    col = 2;
  }
  int moveBytes = toCursor.space ? 1 : 0;
  if (toCursor.erase) moveBytes += static_cast<int>(kEraseRow.size());
  if (targetRow > row) {
    toCursor.lineFeeds = targetRow - row;
    toCursor.right = targetCol - 1;
    moveBytes += lineFeedLength(col) + toCursor.lineFeeds - 1;
  } else if (targetRow == row && targetCol > col) {
    toCursor.right = targetCol - col;
  }
  if (toCursor.right > 0) moveBytes += forms::countedLength(toCursor.right);
  if (toCursor.lineFeeds == 0 && !toCursor.space) {
    toCursor.cost = cost(end.state, last) + moveBytes;
    toCursor.lineState = end.state;
    return toCursor;
  }
  // Line feeds need a black background; the space, which is a cell, a black blank.
  const Bits hidden = toCursor.space ? kBackground | kBlink : kBackground;
  for (Bits candidate : {end.state & ~hidden, last & ~hidden, Bits{7}}) {
    if (end.state == kUnknownBits && candidate == (kUnknownBits & ~hidden)) continue;
    const std::int32_t total = cost(end.state, candidate) + cost(candidate, last) + moveBytes;
    if (total < toCursor.cost) {
      toCursor.cost = total;
      toCursor.lineState = candidate;
    }
  }
  return toCursor;
}

// Whether a row is the row above again (as the empty rows that a long move down leaves), with
// the same ends before it as that row had, in the same order, but for their costs.
bool RowEncoder::Search::repeatsRowAbove(int row, const std::vector<RowEnd>& older,
                                         const std::vector<RowEnd>& previous) const {
  if (row < 3 || older.size() != previous.size()) return false;
  const PlaneNeeds& needs = startNeeds_[static_cast<std::size_t>(row)];
  const PlaneNeeds& aboveNeeds = startNeeds_[static_cast<std::size_t>(row - 1)];
  if (needs.foreground != aboveNeeds.foreground || needs.background != aboveNeeds.background)
    return false;
  const PictureCell* cells = screen_.row(row);
  const PictureCell* above = screen_.row(row - 1);
  // Rows never drawn have no cells.
  if ((cells == nullptr) != (above == nullptr)) return false;
  if (cells != nullptr && !std::equal(cells, cells + width_, above)) return false;
  for (std::size_t i = 0; i < previous.size(); ++i) {
    if (previous[i].state != older[i].state || previous[i].exit != older[i].exit ||
        previous[i].col != older[i].col)
      return false;
  }
  return true;
}

// Of such a row, whether the ends that a variant enters from (or whose line end it takes) are
// each dearer than those the
// row above entered from by the same number of bytes, `shift`. The variant's search of the
// row is then that of the row above with every cost shifted alike, which changes no choice and
// no pruning: its ends are those of the row above, dearer by `shift`. An end's origin is a
// place in the list of the row before, and its entries are those of the row above, which write
// the row the same from the same place of that list: both are taken as they are.
bool RowEncoder::Search::shiftOfEntries(Variant variant, const std::vector<RowEnd>& older,
                                        const std::vector<RowEnd>& previous,
                                        std::int32_t& shift) const {
  bool found = false;
  for (std::size_t i = 0; i < previous.size(); ++i) {
    const Exit exit = previous[i].exit;
    const bool lineEnd = variant == Variant::afterLineEnd && exit == Exit::lineEnd;
    if (!lineEnd && !entersFrom(variant, exit)) continue;
    const std::int32_t difference = previous[i].cost - older[i].cost;
    if (found && difference != shift) return false;
    shift = difference;
    found = true;
  }
  return found;
}

const RowEnd* RowEncoder::Search::endsBefore(int row, std::size_t& count) const {
  if (row == 1) {
    count = 1;
    return &startEnd_;
  }
  const std::size_t begin = rowEndsStart_[static_cast<std::size_t>(row - 2)];
  count = rowEndsStart_[static_cast<std::size_t>(row - 1)] - begin;
  return &rowEnds_[begin];
}

void RowEncoder::Search::searchRows() {
  startEnd_ = {startState(), 0, -1, -1, -1, 1, Exit::start, Variant::afterLineEnd};
  std::vector<RowEnd> previous{startEnd_}, ends;
  planStarts();
  if (shortcuts_.has(Shortcut::losingWraps)) planWrapGains();
  // Some entries a cell, as art needs them, for the rows searched since the last row written
  // (a few hundred at most), within the room that is kept for them.
  const std::size_t cells = static_cast<std::size_t>(rows_) * static_cast<std::size_t>(width_);
  entries_.reserve(std::min({4 * cells, std::size_t{256} * static_cast<std::size_t>(width_) * 4,
                             kKeptSearchBytes / sizeof(Entry)}) +
                   4096);
  std::vector<RowEnd> older;  // the ends of the row above the previous one
  // Per variant, the ends that its search of the row above gave (before they were merged),
  // and whether it was searched.
  std::array<std::vector<RowEnd>, 4> aboveEnds, rowEnds;
  std::array<bool, 4> aboveSearched{}, rowSearched{};
  chosen_.assign(static_cast<std::size_t>(rows_), 0);
  for (int row = 1; row <= rows_; ++row) {
    ends.clear();
    const bool likeAbove =
        shortcuts_.has(Shortcut::rowLikeAbove) && repeatsRowAbove(row, older, previous);
    // A row searched as the row above once more takes that row's entries.
    if (row > 1 && previous.size() == 1 && !likeAbove) writeFixedRows(row - 1);
    if (!likeAbove) planRow(row);  // else the plan of the row above is the row's
    if (row % 32 == 0 && driftFailures_ > 0) --driftFailures_;
    rowSearched.fill(false);
    for (KeptSearch& made : keptSearches_) made.kept = false;
    keptSearchCount_ = 0;
    // Each variant's ends: its search, or the search of the row above once more (see
    // shiftOfEntries).
    auto searchVariant = [&](Variant variant) {
      const auto v = static_cast<std::size_t>(variant);
      std::vector<RowEnd>& found = rowEnds[v];
      found.clear();
      rowSearched[v] = true;
      std::int32_t shift = 0;
      if (likeAbove && aboveSearched[v] && shiftOfEntries(variant, older, previous, shift)) {
        found = aboveEnds[v];
        took(Shortcut::rowLikeAbove);
        for (RowEnd& end : found) end.cost += shift;
      } else {
        searchRow(variant, previous.data(), previous.size());
        if (join_.made) {
          joinEnds(variant, rowEnds[static_cast<std::size_t>(join_.with)], found);
        } else {
          collectEnds(variant, found);
        }
      }
      ends.insert(ends.end(), found.begin(), found.end());
      return !found.empty();
    };
    bool lineEnds = false, wraps = false, colouredWraps = false;
    for (const RowEnd& end : previous) {
      lineEnds = lineEnds || end.exit == Exit::start || end.exit == Exit::lineEnd;
      wraps = wraps || end.exit == Exit::wrapBlack;
      colouredWraps = colouredWraps || end.exit == Exit::wrapColoured;
    }
    if (lineEnds) searchVariant(Variant::afterLineEnd);
    // A full row is written whole anyway, and then from any wrap.
    bool wrapped = false;
    if (wraps && !plan_.full) wrapped = searchVariant(Variant::afterWrap);
    // After a wrap from a coloured cell the row must be written whole. After one from a black
    // cell that only pays for a row with few black blanks to pass or leave out: it is not
    // tried for one with more.
    if (colouredWraps || (wraps && (!wrapped || plan_.blanks <= kWholeRowBlanks)))
      searchVariant(Variant::whole);
    // Where the row must be written whole, erasing it after its first cell may cost less.
    if ((colouredWraps || (wraps && !wrapped)) && !plan_.full) searchVariant(Variant::erased);
    std::swap(aboveEnds, rowEnds);
    aboveSearched = rowSearched;
    mergeEnds(ends);
    dropLosingWraps(row, ends);
    rowEndsStart_.push_back(rowEnds_.size());
    rowEnds_.insert(rowEnds_.end(), ends.begin(), ends.end());
    std::swap(older, previous);
    std::swap(previous, ends);
  }
  rowEndsStart_.push_back(rowEnds_.size());

  // The cheapest end with the way to the final cursor, then back row by row.
  std::int32_t best = kNoCost;
  for (std::size_t i = 0; i < previous.size(); ++i) {
    const std::int32_t total = previous[i].cost + finalMove(previous[i]).cost;
    if (total < best) {
      best = total;
      chosen_.back() = static_cast<std::int32_t>(i);
    }
  }
  chooseRows(rows_, fixedRows_ + 1);
  size_ = static_cast<std::uint64_t>(best) + (frame_.clearsFirst ? kClearAndHome.size() : 0) -
          static_cast<std::uint64_t>(savedByRepeats_);
  nextRow_ = fixedRows_ + 1;
}

// From the chosen end of row `last` back to row `first`: the chosen end of each row above
// it, and what REP saves on each. REP shortens the rows as they are written. A row whose
// search was not kept would have to be searched again to know by how much: its bytes are
// counted without REP, so that the size is then an upper bound, which is enough to tell
// whether the rewrite is smaller than its input (one that is not, by that bound, comes out as
// the input). The path of a row is followed once for both its origin and what REP saves on it.
void RowEncoder::Search::chooseRows(int last, int first) {
  for (int row = last; row >= first; --row) {
    const RowEnd& chosen =
        rowEnds_[rowEndsStart_[static_cast<std::size_t>(row - 1)] +
                 static_cast<std::size_t>(chosen_[static_cast<std::size_t>(row - 1)])];
    const bool repeats = display_.repeats && chosen.searchAt >= 0;
    if (repeats || (row > first && chosen.origin == kOriginOnPath))
      followPath(entries_.data(), static_cast<std::size_t>(chosen.searchAt + chosen.entry), chosen);
    if (row > first) {
      chosen_[static_cast<std::size_t>(row - 2)] =
          chosen.origin == kOriginOnPath ? entries_[path_.back()].from : chosen.origin;
    }
    if (repeats) savedByRepeats_ += repeatSavings(entries_.data());
  }
}

// A row with a single end lies on the path whatever comes after it: that row and those above
// it since the last such row are chosen and written now, and their searches dropped. So the
// search keeps the entries of a few rows, not of the whole drawing.
void RowEncoder::Search::writeFixedRows(int row) {
  chooseRows(row, fixedRows_ + 1);
  for (int fixed = fixedRows_ + 1; fixed <= row; ++fixed) writeRow(fixed, fixedBytes_);
  fixedRows_ = row;
  entries_.resize(0);
}

// The path through a row, from the row's end `end` at `exit` back to its entry, into path_.
void RowEncoder::Search::followPath(const Entry* entries, std::size_t exit, const RowEnd& end) {
  path_.clear();
  const auto joinFrom = static_cast<std::size_t>(std::max<std::int64_t>(end.joinFrom, 0));
  const std::size_t joinEnd =
      end.joinFrom < 0 ? 0 : joinFrom + static_cast<std::size_t>(end.joinCount);
  for (std::size_t i = exit;; i = static_cast<std::size_t>(entries[i].from)) {
    if (i >= joinFrom && i < joinEnd) i = static_cast<std::size_t>(end.joinTo) + (i - joinFrom);
    path_.push_back(i);
    if (entries[i].position == 0) break;
  }
}

// The bytes that REP saves on the path in path_, as writeRow writes it.
std::int32_t RowEncoder::Search::repeatSavings(const Entry* entries) const {
  std::int32_t saving = 0;
  int repeats = 0;
  const Entry* previous = &entries[path_.back()];
  for (auto step = path_.rbegin() + 1; step < path_.rend(); ++step) {
    const Entry& entry = entries[*step];
    if (continuesRun(*previous, entry)) {
      repeats += cellsOf(entries, entry);
    } else {
      repeats += runLeadIn(entries, *previous, entry);
      saving += repeatSaving(repeats, glyphLength(previous->glyph));
      repeats = 0;
    }
    previous = &entry;
  }
  return saving + repeatSaving(repeats, glyphLength(previous->glyph));
}

// The glyphs of a run after its first: as REP where that is shorter, else as themselves.
void RowEncoder::Search::writeRepeats(int repeats, unsigned char glyph, std::string& out) const {
  if (repeats == 0) return;
  if (repeatSaving(repeats, glyphLength(glyph)) > 0) {
    char repeat[forms::kMaxFormLength];
    out.append(repeat, forms::writeCounted(repeat, repeats, 'b'));
    return;
  }
  writeGlyphs(glyph, repeats, out);
}

void RowEncoder::Search::writeRow(int row, std::string& out) {
  std::size_t count = 0;
  const RowEnd* before = endsBefore(row, count);
  const RowEnd& chosen =
      rowEnds_[rowEndsStart_[static_cast<std::size_t>(row - 1)] +
               static_cast<std::size_t>(chosen_[static_cast<std::size_t>(row - 1)])];
  std::size_t start = 0;
  if (chosen.searchAt >= 0) {
    start = static_cast<std::size_t>(chosen.searchAt);
  } else {
    planRow(row);
    searchRow(chosen.variant, before, count);
    start = searchBegin_;
  }
  const Entry* const entries = entries_.data();

  followPath(entries, start + static_cast<std::size_t>(chosen.entry), chosen);
  const std::vector<std::size_t>& path = path_;
  const RowEnd& entered = before[static_cast<std::size_t>(entries[path.back()].from)];
  Bits state = entered.state;
  // The glyphs that repeat the last one written, held back until the run ends: they go out as
  // REP or as themselves before any other byte, and at the row's end.
  int repeats = 0;
  const Entry* previous = nullptr;
  for (auto step = path.rbegin(); step != path.rend(); ++step) {
    const Entry& entry = entries[*step];
    if (previous != nullptr && continuesRun(*previous, entry)) {
      repeats += cellsOf(entries, entry);
      state = entry.state;
      previous = &entry;
      continue;
    }
    const int leadIn = previous != nullptr ? runLeadIn(entries, *previous, entry) : 0;
    if (repeats + leadIn > 0) {
      writeRepeats(repeats + leadIn, previous->glyph, out);
      repeats = 0;
    }
    previous = &entry;
    switch (entry.action) {
      case Action::enter: break;
      case Action::lineFeed:
        writeChange(state, entry.state, out);
        out += lineFeed(entered.col);
        break;
      case Action::write:
        writeChange(state, entry.state, out);
        writeGlyphs(entry.glyph, 1, out);
        break;
      case Action::run: {
        // The cells before the last in the glyph and state of the entry it comes from.
        const Entry& source = entries[static_cast<std::size_t>(entry.from)];
        writeGlyphs(source.glyph, std::max(cellsOf(entries, entry) - 1 - leadIn, 0), out);
        writeChange(state, entry.state, out);
        writeGlyphs(entry.glyph, 1, out);
        break;
      }
      case Action::erase:
        writeChange(state, entry.state, out);
        out += kEraseRow;
        break;
      case Action::skip: {
        char move[forms::kMaxFormLength];
        const int columns = entry.position - entries[static_cast<std::size_t>(entry.from)].position;
        out.append(move, forms::writeCounted(move, columns, 'C'));
        break;
      }
    }
    state = entry.state;
  }
  if (repeats > 0) writeRepeats(repeats, previous->glyph, out);
  if (chosen.searchAt < 0) entries_.resize(start);  // the search made again is done with
}

void RowEncoder::Search::writeFinalMove(std::string& out) const {
  const RowEnd& end = rowEnds_[rowEndsStart_[static_cast<std::size_t>(rows_ - 1)] +
                               static_cast<std::size_t>(chosen_.back())];
  const FinalMove toCursor = finalMove(end);
  if (!display_.wraps) {
    out += "\x1b[0m";
    out += lineFeed(end.col);
    return;
  }
  Bits state = end.state;
  if (toCursor.space || toCursor.lineFeeds > 0) {
    writeChange(state, toCursor.lineState, out);
    state = toCursor.lineState;
  }
  if (toCursor.space) out += ' ';
  if (toCursor.erase) out += kEraseRow;
  if (toCursor.lineFeeds > 0) {
    const bool atFirstColumn = !toCursor.space && end.col == 1;
    out += atFirstColumn ? "\n" : "\r\n";
    out.append(static_cast<std::size_t>(toCursor.lineFeeds - 1), '\n');
  }
  if (toCursor.right > 0) {
    char move[forms::kMaxFormLength];
    out.append(move, forms::writeCounted(move, toCursor.right, 'C'));
  }
  writeChange(state, finalState(), out);
}

std::uint64_t RowEncoder::Search::size() {
  if (!searched_) {
    searchRows();
    searched_ = true;
  }
  return size_;
}

bool RowEncoder::Search::next(std::string& out) {
  if (done_) return false;
  const std::size_t begin = out.size();
  size();
  if (!begun_) {
    begun_ = true;
    if (frame_.clearsFirst) out += kClearAndHome;
  }
  if (fixedGiven_ < fixedBytes_.size()) {
    const std::size_t piece = std::min(fixedBytes_.size() - fixedGiven_, kPieceSize);
    out.append(fixedBytes_, fixedGiven_, piece);
    fixedGiven_ += piece;
    if (fixedGiven_ < fixedBytes_.size()) return true;
    std::string().swap(fixedBytes_);
  }
  while (nextRow_ <= rows_ && out.size() - begin < kPieceSize) writeRow(nextRow_++, out);
  if (nextRow_ > rows_) {
    writeFinalMove(out);
    done_ = true;
  }
  return true;
}

RowEncoder::RowEncoder(const FinalScreen& screen, const PictureFrame& frame,
                       const DisplayTarget& target, SearchShortcuts shortcuts)
    : search_(std::make_unique<Search>(screen, frame, target, shortcuts)) {}

RowEncoder::~RowEncoder() = default;

bool RowEncoder::next(std::string& out) {
  return search_->next(out);
}

std::uint64_t RowEncoder::size() {
  return search_->size();
}

std::uint64_t RowEncoder::taken(Shortcut shortcut) const {
  return search_->taken(shortcut);
}

std::string encodePicture(const FinalScreen& screen, const PictureFrame& frame,
                          const DisplayTarget& target, SearchShortcuts shortcuts) {
  RowEncoder encoder(screen, frame, target, shortcuts);
  std::string out;
  while (encoder.next(out)) {
  }
  return out;
}

}  // namespace kestralo
