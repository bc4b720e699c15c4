// The operations on a list of states (the entries at a position of a row, or the ends of a
// row): the cheapest source to reach a state from, whether a state stays beside the cheapest
// one, and the bound on a list's length. The search's steps, its shortcuts and the merging of
// a row's ends all use these, so that each rule stands once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "picture/search_types.h"

namespace kestralo::row_search {

// The cheapest of `count` sources to reach a state from: the cost there and the source. Source
// i costs `costOf(i)`, and `change(i, limit)` is what the change from it costs where that is
// below `limit` (anything no less otherwise). No change costs less than nothing, so a source
// no cheaper than the best so far is not weighed. Of equal costs the first.
template <class CostOf, class Change>
[[gnu::always_inline]] inline std::pair<std::int32_t, std::size_t> cheapestSource(std::size_t count,
                                                                                  CostOf costOf,
                                                                                  Change change) {
  std::int32_t best = kNoCost;
  std::size_t source = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t before = costOf(i);
    if (before >= best) continue;
    const std::int32_t reached = before + change(i, best - before);
    if (reached < best) {
      best = reached;
      source = i;
    }
  }
  return {best, source};
}

// The same where every change is weighed anyway (`change(i)`, exact): without a branch on each
// source's cost, which costs more than the weighing where changes are weighed from pens.
template <class CostOf, class Change>
[[gnu::always_inline]] inline std::pair<std::int32_t, std::size_t> cheapestSourceOfAll(
    std::size_t count, CostOf costOf, Change change) {
  std::int32_t best = kNoCost;
  std::size_t source = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t reached = costOf(i) + change(i);
    const bool better = reached < best;
    best = better ? reached : best;
    source = better ? i : source;
  }
  return {best, source};
}

// The cheapest of `count` entries, by its place (of equal costs the first).
inline std::size_t cheapestEntry(const Entry* first, std::size_t count) {
  std::size_t cheapest = 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (first[i].cost < first[cheapest].cost) cheapest = i;
  }
  return cheapest;
}

// Whether a state of `cost` stays beside the cheapest state of its list, of `cheapest`: where
// it costs less, or where the cheapest does not reach it for as little as the difference (else
// that change can as well be made later, and the state can pay off no more than the cheapest).
// `change(limit)` is what the change from the cheapest to it costs where below `limit`.
template <class Change>
[[gnu::always_inline]] inline bool staysBeside(std::int32_t cost, std::int32_t cheapest,
                                               Change change) {
  const std::int32_t over = cost - cheapest;
  return over < 0 || change(over + 1) > over;
}

// The bound on a list: of more than kMaxStates entries, the kMaxStates cheapest are kept.
// `sorted` keeps them in the order of their costs (as the last column of a row does), else in
// an order of their own; the bytes depend on it, as the first of equal sources is taken.
inline std::size_t keepCheapest(Entry* first, std::size_t count, bool sorted) {
  if (count <= kMaxStates) return count;
  const auto cheaper = [](const Entry& a, const Entry& b) { return a.cost < b.cost; };
  if (sorted) {
    std::sort(first, first + count, cheaper);
  } else {
    std::nth_element(first, first + kMaxStates, first + count, cheaper);
  }
  return kMaxStates;
}

// Whether the `count` entries at `mine` hold the states of those at `theirs`, in the same
// order, each dearer by the same number of bytes, `shift`.
inline bool sameStates(const Entry* mine, const Entry* theirs, std::size_t count,
                       std::int32_t& shift) {
  shift = mine[0].cost - theirs[0].cost;
  for (std::size_t i = 0; i < count; ++i) {
    if (mine[i].state != theirs[i].state || mine[i].cost - theirs[i].cost != shift) return false;
  }
  return true;
}

}  // namespace kestralo::row_search
