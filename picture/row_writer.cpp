// The writer: the chosen path of each row, followed back from its end, written as bytes; on a
// target with REP, each run of one glyph on the path (glyphs with no bytes between them) as its
// first glyph and REP where that is shorter.
#include "picture/row_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ansi/byte_forms.h"

namespace kestralo::row_search {

// A run of one glyph written again and again may be written as its first glyph and then REP
// ("ESC[nb": the glyph just written, n more times): the bytes that saves for n repeats of a
// glyph of `glyphLength` bytes, none where REP is no shorter (one repeat, "ESC[b", never pays).
int repeatSaving(int repeats, int glyphLength) {
  return std::max(0, repeats * glyphLength - forms::countedLength(repeats));
}

// Rows are handed out in pieces of about this size.
constexpr std::size_t kPieceSize = std::size_t{64} * 1024;

// From the chosen end of row `last` back to row `first`: the chosen end of each row above
// it, and what REP saves on each. REP shortens the rows as they are written. A row whose
// search was not kept would have to be searched again to know by how much: its bytes are
// counted without REP, so that the size is then an upper bound, which is enough to tell
// whether the rewrite is smaller than its input (one that is not, by that bound, comes out as
// the input). The path of a row is followed once for both its origin and what REP saves on it.
void Search::chooseRows(int last, int first) {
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
void Search::writeFixedRows(int row) {
  chooseRows(row, fixedRows_ + 1);
  for (int fixed = fixedRows_ + 1; fixed <= row; ++fixed) writeRow(fixed, fixedBytes_);
  fixedRows_ = row;
  entries_.resize(0);
}

// The path through a row, from the row's end `end` at `exit` back to its entry, into path_.
void Search::followPath(const Entry* entries, std::size_t exit, const RowEnd& end) {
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

// REP over the path in path_, as a pass of its own: its steps from the row's entry on, each
// given to `step(entry, held)` with how many of its glyphs a run of one glyph holds (`held`),
// and each such run to `run(count, glyph)` before the first step that it does not hold, or at
// the row's end. A run is glyphs written one after another with no bytes between them, in
// states that change nothing: it holds all of a write that goes on as the write before it, and
// the cells before the last of a run written from such a write (they repeat its glyph in its
// state). Without REP no step is held.
template <class Step, class Run>
void Search::overRepeats(const Entry* entries, Step step, Run run) const {
  const std::size_t steps = path_.size();
  int pending = 0;
  const Entry* previous = nullptr;
  for (std::size_t k = 0; k < steps; ++k) {
    const Entry& entry = entries[path_[steps - 1 - k]];
    int held = 0;
    if (display_.repeats && previous != nullptr) {
      if (continuesRun(*previous, entry)) {
        held = cellsOf(entries, entry);
        pending += held;
      } else {
        held = runLeadIn(entries, *previous, entry);
        if (pending + held > 0) run(pending + held, previous->glyph);
        pending = 0;
      }
    }
    step(entry, held);
    previous = &entry;
  }
  if (pending > 0) run(pending, previous->glyph);
}

// The bytes that REP saves on the path in path_.
std::int32_t Search::repeatSavings(const Entry* entries) const {
  std::int32_t saving = 0;
  overRepeats(
      entries, [](const Entry&, int) {},
      [&](int count, unsigned char glyph) { saving += repeatSaving(count, glyphLength(glyph)); });
  return saving;
}

// The glyphs of a run after its first: as REP where that is shorter, else as themselves.
[[gnu::always_inline]] inline void Search::writeRepeats(int repeats, unsigned char glyph,
                                                        std::string& out) const {
  if (repeats == 0) return;
  if (repeatSaving(repeats, glyphLength(glyph)) > 0) {
    char repeat[forms::kMaxFormLength];
    out.append(repeat, forms::writeCounted(repeat, repeats, 'b'));
    return;
  }
  writeGlyphs(glyph, repeats, out);
}

void Search::writeRow(int row, std::string& out) {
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
  const RowEnd& entered = before[static_cast<std::size_t>(entries[path_.back()].from)];
  Bits state = entered.state;
  // Each step writes what runs of one glyph do not hold of it; the runs go out as REP or as
  // their glyphs.
  const auto writeEntry = [&](const Entry& entry, int held) {
    if (held > 0 && held == cellsOf(entries, entry)) {
      state = entry.state;
      return;
    }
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
        writeGlyphs(source.glyph, cellsOf(entries, entry) - 1 - held, out);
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
  };
  overRepeats(entries, writeEntry,
              [&](int count, unsigned char glyph) { writeRepeats(count, glyph, out); });
  if (chosen.searchAt < 0) entries_.resize(start);  // the search made again is done with
}

std::uint64_t Search::size() {
  if (!searched_) {
    searchRows();
    searched_ = true;
  }
  return size_;
}

bool Search::next(std::string& out) {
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

}  // namespace kestralo::row_search
