// Shortcut: the copied step. A cell that repeats the cell before it, with the same needs after
// it, whose list before repeats the list before that one (the same states in the same order,
// each dearer by the same number of bytes, all written from the list before): the same
// targets reached from the same places give the same states once more, dearer by that number
// again, since every cost of the step shifts alike and neither its choices nor its pruning
// change. The list is copied instead of searched.
// Guarded by RowEncoder.ShortcutsGiveThePlainSearchsBytes.
#include "picture/row_search.h"

#include <cstddef>
#include <cstdint>

namespace kestralo::row_search {

// Whether the plane values needed after `column` are those needed after the column before.
bool Search::sameNeedsAfter(int column) const {
  const auto after = static_cast<std::size_t>(column);
  return plan_.foregroundNeeds[after] == plan_.foregroundNeeds[after - 1] &&
         plan_.backgroundNeeds[after] == plan_.backgroundNeeds[after - 1];
}

// Whether the list at `position` repeats the one before it: the same states in the same
// order, each dearer by `shift`, all written from the list before them (as a step writes).
// `known` says that it is so without looking.
bool Search::listRepeats(int position, bool known, std::int32_t& shift) const {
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
bool Search::copyStep(int col) {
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

}  // namespace kestralo::row_search
