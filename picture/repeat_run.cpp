// Shortcut: the repeat run. Where every step of a run of repeated cells would copy the list
// before it (as the copied step does), and each state's path stays in the state it comes
// from, the run is made at once: one list at its last column, whose entries write its cells
// (Action::run) from the list before it, with the costs the copies would reach.
// Guarded by RowEncoder.ShortcutsGiveThePlainSearchsBytes.
#include "picture/row_search.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace kestralo::row_search {

// A run of cells that repeat the cell before them, from `col` on, where the states before
// repeat those before that as in copyStep, and each of them comes from a state that comes
// from itself: every step of the run would copy the list before it, dearer by the same number
// of bytes, and each state's path through the run stays in the state it comes from until the
// run's last cell. The run is made at once: one list at its last column, whose states write
// its cells (Action::run) from the list before it; the columns before have none. The number of
// columns it covers, or 0 where it is not made (then copyStep copies them).
int Search::repeatRun(int col) {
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
int Search::repeatRunEnd(int col) const {
  int end = col + 1;
  while (end + 1 < width_ && plan_.repeats[static_cast<std::size_t>(end)] &&
         sameNeedsAfter(end + 1))
    ++end;
  return sameNeedsAfter(end) ? end : 0;
}

}  // namespace kestralo::row_search
