// The pruning of the search's lists: of a step's list (and of the last column's, whose states
// on black and on other backgrounds lead to different wraps), and of a row's ends.
#include "picture/row_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestralo::row_search {

// Keeps of the entries from `begin` on only those that can still pay off: of equal states the
// cheapest, and no state that the cheapest entry reaches for no more than it costs (the change
// can as well be made later). In the last column a state on black and one on another
// background lead to different wraps, so each is measured against the cheapest of its kind.
void Search::prune(std::size_t begin, bool mayRepeat, bool lastColumn) {
  if (mayRepeat) {
    std::size_t kept = begin;
    for (std::size_t i = begin; i < entries_.size(); ++i) {
      bool repeated = false;
      for (std::size_t k = begin; k < kept; ++k) {
        if (entries_[k].state != entries_[i].state) continue;
        if (entries_[i].cost < entries_[k].cost) entries_[k] = entries_[i];
        repeated = true;
        break;
      }
      if (!repeated) entries_[kept++] = entries_[i];
    }
    entries_.resize(kept);
  }
  if (entries_.size() - begin < 2) return;
  if (lastColumn) {
    pruneLastColumn(begin);
    return;
  }
  Entry* const first = entries_.data() + begin;
  const std::size_t count = entries_.size() - begin;
  const std::size_t cheapest = cheapestEntry(first, count);
  const Entry best = first[cheapest];
  const auto keep = [&](auto change) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (i == cheapest || staysBeside(first[i].cost, best.cost, [&](std::int32_t limit) {
            return change(first[i].state, limit);
          }))
        first[kept++] = first[i];
    }
    return kept;
  };
  // In a picture of palette colours every change is one of the palette's table.
  const std::size_t kept = paletteOnly_ ? keep([&](Bits state, std::int32_t) {
    return changes_.paletteCost(ColourState::fromBits(best.state), ColourState::fromBits(state));
  })
                                        : keep([&](Bits state, std::int32_t limit) {
                                            return costBelow(best.state, state, limit);
                                          });
  entries_.resize(begin + keepCheapest(first, kept, false));
}

void Search::pruneLastColumn(std::size_t begin) {
  auto kind = [&](const Entry& entry) {
    return ColourState::fromBits(entry.state).blackBackground() ? 1 : 0;
  };
  std::size_t cheapest[2] = {entries_.size(), entries_.size()};
  for (std::size_t i = begin; i < entries_.size(); ++i) {
    std::size_t& best = cheapest[kind(entries_[i])];
    if (best == entries_.size() || entries_[i].cost < entries_[best].cost) best = i;
  }
  const Entry best[2] = {entries_[std::min(cheapest[0], entries_.size() - 1)],
                         entries_[std::min(cheapest[1], entries_.size() - 1)]};
  std::size_t kept = begin;
  for (std::size_t i = begin; i < entries_.size(); ++i) {
    const int group = kind(entries_[i]);
    const Entry& measure = best[group];
    if (i == cheapest[group] ||
        staysBeside(entries_[i].cost, measure.cost, [&](std::int32_t limit) {
          return costBelow(measure.state, entries_[i].state, limit);
        }))
      entries_[kept++] = entries_[i];
  }
  entries_.resize(begin + keepCheapest(entries_.data() + begin, kept - begin, true));
}

// Of the ends of one kind (and column) only those that can still pay off, as in prune.
void Search::mergeEnds(std::vector<RowEnd>& ends) {
  auto sameKind = [](const RowEnd& a, const RowEnd& b) {
    return a.exit == b.exit && a.col == b.col;
  };
  std::vector<RowEnd>& kept = mergedEnds_;
  kept.clear();
  for (const RowEnd& end : ends) {
    auto same = std::find_if(kept.begin(), kept.end(), [&](const RowEnd& k) {
      return sameKind(k, end) && k.state == end.state;
    });
    if (same == kept.end()) {
      kept.push_back(end);
    } else if (end.cost < same->cost) {
      *same = end;
    }
  }
  ends.clear();
  for (const RowEnd& end : kept) {
    const RowEnd* best = nullptr;
    for (const RowEnd& other : kept) {
      if (sameKind(other, end) && (best == nullptr || other.cost < best->cost)) best = &other;
    }
    if (best == &end || staysBeside(end.cost, best->cost, [&](std::int32_t limit) {
          return costBelow(best->state, end.state, limit);
        }))
      ends.push_back(end);
  }
}

}  // namespace kestralo::row_search
