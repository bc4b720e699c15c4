// The plain search over the rows: each row searched in the ways its entries allow (its
// variants), step by step along its cells, and the ends it leaves for the row below.
#include "picture/row_search.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestralo::row_search {

// A row with more black blanks than this is not written whole after a black wrap (see searchRows).
constexpr int kWholeRowBlanks = 32;

void Search::planRow(int row) {
  planCells(row <= screen_.lastRow() ? screen_.row(row) : nullptr, width_, plan_, cellOptions_);
  planNeeds(plan_, startNeeds_[static_cast<std::size_t>(row)]);
}

// What each row needs first, from the last row up; after the last row, the final colours.
void Search::planStarts() {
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

void Search::searchRows() {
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

void Search::searchRow(Variant variant, const RowEnd* before, std::size_t count) {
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
void Search::collectEnds(Variant variant, std::vector<RowEnd>& ends) {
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

const RowEnd* Search::endsBefore(int row, std::size_t& count) const {
  if (row == 1) {
    count = 1;
    return &startEnd_;
  }
  const std::size_t begin = rowEndsStart_[static_cast<std::size_t>(row - 2)];
  count = rowEndsStart_[static_cast<std::size_t>(row - 1)] - begin;
  return &rowEnds_[begin];
}

}  // namespace kestralo::row_search
