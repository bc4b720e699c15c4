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
// states before it and their costs less the cheapest's (each in a file of its own, which says
// why it keeps the result and names the test that shows it does): cached_step.cpp,
// replayed_step.cpp, copied_step.cpp, repeat_run.cpp, drift_run.cpp, joined_search.cpp,
// borrowed_columns.cpp, row_like_above.cpp, losing_wraps.cpp. Each can be turned off on its own
// (SearchShortcuts); with all off the search is the plain shortest path, and shares nothing
// between its steps, its variants and its rows.
//
// The files: row_plan.h (a row's cells and needs), search_types.h (entries and row ends),
// this class, row_search.cpp (the rows and their variants), row_steps.cpp (the steps along a
// row), state_lists.h (the operations on a position's list of states), final_move.cpp (the
// way to the final cursor) and row_writer.cpp (the path to bytes).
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
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "picture/cell_options.h"
#include "picture/colour_changes.h"
#include "picture/display_target.h"
#include "picture/final_screen.h"
#include "picture/row_encoder.h"
#include "picture/row_plan.h"
#include "picture/search_types.h"
#include "picture/state_lists.h"
#include "picture/step_cache.h"

namespace kestralo::row_search {

class Search {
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

  // Costs and bytes of the changes between states, and of glyphs.
  int cost(Bits from, Bits to) const {
    return changes_.cost(ColourState::fromBits(from), ColourState::fromBits(to));
  }
  int costBelow(Bits from, Bits to, std::int32_t limit) const {
    return changes_.costBelow(ColourState::fromBits(from), ColourState::fromBits(to), limit);
  }
  // The cheapest of the `count` entries at `from` to reach `state` from: the cost there and the
  // entry, by its place among them.
  [[gnu::always_inline]] std::pair<std::int32_t, std::size_t> cheapestSource(const Entry* from,
                                                                             std::size_t count,
                                                                             Bits state) const {
    const auto costOf = [from](std::size_t i) { return from[i].cost; };
    if (paletteOnly_) {
      // Every change is one of the palette's table.
      return row_search::cheapestSource(count, costOf, [&](std::size_t i, std::int32_t) {
        return changes_.paletteCost(ColourState::fromBits(from[i].state),
                                    ColourState::fromBits(state));
      });
    }
    return row_search::cheapestSource(count, costOf, [&](std::size_t i, std::int32_t limit) {
      return costBelow(from[i].state, state, limit);
    });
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

  // The rows and their variants (row_search.cpp).
  void planRow(int row);
  void planStarts();
  void searchRows();
  void searchRow(Variant variant, const RowEnd* before, std::size_t count);
  void collectEnds(Variant variant, std::vector<RowEnd>& ends);
  const RowEnd* endsBefore(int row, std::size_t& count) const;
  // Starts the list of the next position.
  void beginPosition() { positionStart_[positions_++] = entries_.size(); }
  std::size_t listBegin(int position) const {
    return positionStart_[static_cast<std::size_t>(position)];
  }
  std::size_t listEnd(int position) const {
    const auto next = static_cast<std::size_t>(position) + 1;
    return next < positions_ ? positionStart_[next] : entries_.size();
  }

  // The steps along a row (row_steps.cpp).
  void writeStep(int col, bool blackOnly);
  void addTargets(const CellOptions& cell, std::size_t fromBegin, std::size_t fromEnd,
                  std::size_t after, bool blackOnly);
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
  void skipStep(int fromPosition, int toPosition);
  void eraseStep();
  void lineFeedStep(const RowEnd* before, std::size_t count);

  // The pruning of lists and of a row's ends (state_lists.cpp).
  void prune(std::size_t begin, bool mayRepeat, bool lastColumn = false);
  void pruneLastColumn(std::size_t begin);
  void mergeEnds(std::vector<RowEnd>& ends);

  // The shortcuts, each in its file.
  bool stepKey(int col, bool blackOnly, StepCache::Key& key) const;  // cached_step.cpp
  bool takeCachedStep(const StepCache::Key& key, int col);
  void keepStep(const StepCache::Key& key, int col, std::size_t begin);
  void keepReplay(int col, bool blackOnly, std::size_t fromBegin, std::size_t fromEnd,
                  std::size_t begin);  // replayed_step.cpp
  bool replayStep(int col, bool blackOnly, std::size_t fromBegin, std::size_t fromEnd);
  bool copyStep(int col);  // copied_step.cpp
  bool sameNeedsAfter(int column) const;
  bool listRepeats(int position, bool known, std::int32_t& shift) const;
  int repeatRun(int col);  // repeat_run.cpp
  int repeatRunEnd(int col) const;
  template <class Step>
  void makeRun(int col, int end, std::size_t before, std::size_t count, Step step);
  int driftRun(int col);  // drift_run.cpp
  // Runs are tried while they are made often enough to pay for the tries: in some pictures the
  // costs of nearly every run's states part in a cell or two, and a try costs about a step.
  // Every 32nd row forgives a failed try.
  bool driftPays() const { return driftFailures_ <= 2 * driftRuns_ + 4; }
  bool joinsSearch(Variant variant, int position);  // joined_search.cpp
  bool sameList(int position, const std::vector<std::size_t>& otherStart, std::int32_t& shift,
                std::size_t& otherBegin) const;
  void joinEnds(Variant variant, const std::vector<RowEnd>& joined, std::vector<RowEnd>& ends);
  int borrowColumns(Variant variant, int position);  // borrowed_columns.cpp
  bool repeatsRowAbove(int row, const std::vector<RowEnd>& older,
                       const std::vector<RowEnd>& previous) const;  // row_like_above.cpp
  bool shiftOfEntries(Variant variant, const std::vector<RowEnd>& older,
                      const std::vector<RowEnd>& previous, std::int32_t& shift) const;
  void planWrapGains();  // losing_wraps.cpp
  void dropLosingWraps(int row, std::vector<RowEnd>& ends);

  // The way from the last row's end to the final cursor (final_move.cpp).
  struct FinalMove {
    std::int32_t cost = kNoCost;
    Bits lineState = 0;  // the state in force at the line feeds (and the space)
    bool space = false;  // a space below a wrapped row, so that the cursor may go on from it
    bool erase = false;  // and the rest of that row erased, as it may have come in coloured
    int lineFeeds = 0;
    int right = 0;  // columns moved right at the end
  };
  FinalMove finalMove(const RowEnd& end) const;
  void writeFinalMove(std::string& out) const;

  // The writer (row_writer.cpp).
  void chooseRows(int last, int first);
  void writeFixedRows(int row);
  void followPath(const Entry* entries, std::size_t exit, const RowEnd& end);
  template <class Step, class Run>
  void overRepeats(const Entry* entries, Step step, Run run) const;
  std::int32_t repeatSavings(const Entry* entries) const;
  void writeRepeats(int repeats, unsigned char glyph, std::string& out) const;
  void writeRow(int row, std::string& out);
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
  // The path of the row being written or chosen, from its end back to its entry.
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

// The list of a run from `col` to `end`: one list at its last column, whose entries write its
// cells (Action::run) from the `count` entries of the list before it, at `before`; the columns
// before have none. `step(i)` gives what entry i of the list before costs more at the end and
// the entry of that list that it is written from; it holds no pointer into the entries, which
// making room for the run may move.
template <class Step>
inline void Search::makeRun(int col, int end, std::size_t before, std::size_t count, Step step) {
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

}  // namespace kestralo::row_search
