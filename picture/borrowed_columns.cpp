// Shortcut: the borrowed columns. Where the variant that writes every cell and one that passes
// black blanks have the same list at a position (each dearer alike), both write the cells up
// to the next black blank the same way: their lists are copied from the other search, dearer
// alike.
// Guarded by RowEncoder.ShortcutsGiveThePlainSearchsBytes.
#include "picture/row_search.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestralo::row_search {

// Where a search that writes every cell and one that passes black blanks have the same list
// at `position` (the same states in the same order, each dearer alike), the cells up to the
// next black blank are written alike by both, and so their lists are those of the other
// search again, dearer alike: they are copied, each entry coming from the copy of its list.
// The number of columns copied (0 where none are).
int Search::borrowColumns(Variant variant, int position) {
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

}  // namespace kestralo::row_search
