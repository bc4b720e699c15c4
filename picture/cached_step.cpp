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

// Keeps the result of the step just made, whose entries begin at `begin`, for the cache.
void Search::keepStep(const StepCache::Key& key, std::size_t begin, std::size_t fromBegin,
                      std::int32_t base) {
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

}  // namespace kestralo::row_search
