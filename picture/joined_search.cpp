// Shortcut: the joined search. A variant's search of a row whose list at a position is that
// of another variant's search made before (the same states in the same order, each dearer by
// the same number of bytes), with the same steps from there to the row's end, would give that
// search's lists again, dearer alike (no choice and no pruning changes): it stops there and
// takes that search's ends, dearer by that number.
// Guarded by RowEncoder.ShortcutsGiveThePlainSearchsBytes and
// RowEncoder.ShortcutsGiveThePlainSearchsBytesAfterBlanksAtARowsStart.
#include "picture/row_search.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestralo::row_search {

// Whether the search of the row under way, whose list at `position` is complete, goes on as a
// search of the row made before in another variant, kept whole: the same states in the same
// order at that position, each dearer by the same number of bytes, and the same steps from
// there to the row's end. Then every step from there on gives what it gave that search, dearer
// by that number (its choices and its pruning do not change), so the search stops here and
// takes that search's ends (joinEnds). The steps after column 1 are the same in every variant
// but one that writes the row whole, and that one too where every cell after the position is
// written in every variant.
bool Search::joinsSearch(Variant variant, int position) {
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
bool Search::sameList(int position, const std::vector<std::size_t>& otherStart, std::int32_t& shift,
                      std::size_t& otherBegin) const {
  const auto at = static_cast<std::size_t>(position);
  const std::size_t begin = listBegin(position), count = listEnd(position) - begin;
  if (count == 0 || at + 1 >= otherStart.size() || otherStart[at + 1] - otherStart[at] != count)
    return false;
  otherBegin = otherStart[at];
  return sameStates(entries_.data() + begin, entries_.data() + otherBegin, count, shift);
}

// The ends of a search that joined another: those of the other, dearer alike.
void Search::joinEnds(Variant variant, const std::vector<RowEnd>& joined,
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

}  // namespace kestralo::row_search
