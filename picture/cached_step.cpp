// Shortcut: the step cache (step_cache.h). A step's result (its states, their costs over the
// first state before it, and where each comes from) depends only on the cell's options, the
// plane values needed after it and the states before it with their costs over the first
// one's: every cost of a step shifts alike, so its choices and its pruning do not change.
// The result kept for the same key is the step's result again.
// Guarded by RowEncoder.ShortcutsGiveThePlainSearchsBytes.
#include "picture/row_search.h"

#include <cstddef>
#include <cstdint>

namespace kestralo::row_search {

// The key of the step writing the cell at `col`: false where the step is not one that is kept.
bool Search::stepKey(int col, bool blackOnly, StepCache::Key& key) const {
  const auto after = static_cast<std::size_t>(col);
  StepCache::startKey(plan_.cell(after - 1),
                      plan_.foregroundNeeds[after] | Bits{plan_.backgroundNeeds[after]} << 16 |
                          Bits{blackOnly} << 24 | Bits{col == width_} << 25,
                      key);
  // Costs are taken over the first state's.
  const std::size_t fromBegin = listBegin(col - 1), fromEnd = listEnd(col - 1);
  const std::int32_t base = entries_[fromBegin].cost;
  for (std::size_t i = fromBegin; i < fromEnd; ++i) {
    if (!StepCache::addState(entries_[i].state, entries_[i].cost - base, key)) return false;
  }
  StepCache::finishKey(key);
  return true;
}

// The step's result from the cache, where it is kept there.
bool Search::takeCachedStep(const StepCache::Key& key, int col) {
  std::size_t count = 0;
  const StepCache::Result* result = stepCache_.find(key, count);
  if (result == nullptr) return false;
  took(Shortcut::stepCache);
  const std::size_t fromBegin = listBegin(col - 1);
  const std::int32_t base = entries_[fromBegin].cost;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t source = fromBegin + result[i].source;
    entries_.push_back({result[i].state, base + result[i].cost, static_cast<std::int32_t>(source),
                        static_cast<std::int16_t>(col), result[i].glyph, Action::write});
  }
  return true;
}

// Keeps the result of the step at `col` just made, whose entries begin at `begin`, for the
// cache.
void Search::keepStep(const StepCache::Key& key, int col, std::size_t begin) {
  if (entries_.size() - begin > StepCache::kMaxStates) return;
  const std::size_t fromBegin = listBegin(col - 1);
  const std::int32_t base = entries_[fromBegin].cost;
  stepResult_.clear();
  for (std::size_t i = begin; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    stepResult_.push_back(
        {entry.state, entry.cost - base,
         static_cast<std::uint8_t>(static_cast<std::size_t>(entry.from) - fromBegin), entry.glyph});
  }
  stepCache_.store(key, stepResult_.data(), stepResult_.size());
}

}  // namespace kestralo::row_search
