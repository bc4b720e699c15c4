// Shortcut: the row like the one above. A row that is the row above again (its cells and what
// follows it), entered from the same ends as that row was, in the same order, each dearer by
// the same number of bytes for the ends a variant enters from: that variant's search is the
// one of the row above with every cost shifted alike, which changes no choice and no pruning,
// so its ends are those of the row above, dearer by that number.
// Guarded by RowEncoder.ShortcutsGiveThePlainSearchsBytes.
#include "picture/row_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestralo::row_search {

// Whether a row is the row above again (as the empty rows that a long move down leaves), with
// the same ends before it as that row had, in the same order, but for their costs.
bool Search::repeatsRowAbove(int row, const std::vector<RowEnd>& older,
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
bool Search::shiftOfEntries(Variant variant, const std::vector<RowEnd>& older,
                            const std::vector<RowEnd>& previous, std::int32_t& shift) const {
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

}  // namespace kestralo::row_search
