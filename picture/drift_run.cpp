// Shortcut: the drift run. A run of repeated cells where glyphs differ in length, whose
// states' costs drift apart linearly along the run: every condition of a step giving the list
// before it again (each state reached cheapest from the one it comes from, the cheapest state
// staying the cheapest, every other state kept and every other target pruned) is a comparison
// of costs that grow linearly, which holds up to a bound: the run is made at once up to the
// nearest bound, with the costs the steps would reach.
// Guarded by RowEncoder.ShortcutsGiveThePlainSearchsBytes.
#include "picture/row_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestralo::row_search {

// Whether `p + q * j >= least` holds for the cells j = 0 to `cells`; if not, `cells` is cut to
// the last cell where it does (-1 where it fails at once).
[[gnu::always_inline]] inline bool holdsFor(int& cells, std::int32_t p, std::int32_t q,
                                            std::int32_t least) {
  if (p < least) {
    cells = -1;
  } else if (q < 0) {
    cells = std::min(cells, static_cast<int>((p - least) / -q));
  }
  return cells > 0;
}

// The fewest cells that driftRun tries to make a run of, and that count as paying for a try.
constexpr int kLeastDriftRun = 4;

// A run of cells that repeat the cell before them, from `col` on, where the glyphs of a cell's
// forms differ in length: the costs of its states drift apart (each state written from itself
// grows by its own glyph's length a cell), so that repeatRun does not serve. As there, each
// state of the list before the run comes from one that comes from itself, and grows as that
// one does. Where every step of the run would give that list again, with each state from the
// same one, the run is made at once as repeatRun makes it. The conditions of such a step are
// comparisons of costs that grow linearly along the run: that each state is reached cheapest
// from the one it comes from (of equal costs the first), that the cheapest state stays the
// cheapest, that every other state is kept and every other target pruned. Each holds from the
// run's first cell up to a bound that its two rates of growth set, so the run goes on to the
// nearest bound. The number of columns it covers, or 0 where it is not made. Only where
// changes cost by planes (their costs are weighed from pens here).
[[gnu::noinline]] int Search::driftRun(int col) {
  if (!changes_.costsByPlanes() || col < 3 || col >= width_ - 1 ||
      !plan_.repeats[static_cast<std::size_t>(col - 1)] ||
      !plan_.repeats[static_cast<std::size_t>(col)] || !sameNeedsAfter(col))
    return 0;
  // The list before the run has the states of the list before it, in the same order, each
  // written from one that is written from itself.
  const std::size_t older = listBegin(col - 2), before = listBegin(col - 1);
  const std::size_t count = listEnd(col - 1) - before;
  if (count == 0 || before - older != count) return 0;
  const Entry* const from = entries_.data() + before;
  driftSource_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto source = static_cast<std::size_t>(from[i].from) - older;
    if (entries_[older + i].state != from[i].state || from[i].action != Action::write ||
        source >= count)
      return 0;
    driftSource_[i] = source;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (driftSource_[driftSource_[i]] != driftSource_[i]) return 0;
  }
  // A run of a few cells pays less than its try.
  const int end = repeatRunEnd(col);
  if (end - col < kLeastDriftRun - 1) return 0;
  ++driftFailures_;

  // Each state's growth a cell: the glyph's length of the state it comes from.
  driftRate_.resize(count);
  for (std::size_t i = 0; i < count; ++i) driftRate_[i] = glyphLength(from[driftSource_[i]].glyph);
  // The cheapest state after the first cell.
  std::size_t cheapest = 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (from[i].cost + driftRate_[i] < from[cheapest].cost + driftRate_[cheapest]) cheapest = i;
  }
  const std::int32_t cheapestCost = from[cheapest].cost + driftRate_[cheapest];
  const std::int32_t cheapestRate = driftRate_[cheapest];

  // Each condition is `p + q * j >= least` for the cells j = 0, 1, ... after the first; the
  // run's cells after its first, as far as all hold.
  int cells = end - col;
  // First the states of the list, where most runs that are not made fail.
  sourceKeys_.resize(count);
  driftPens_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ColourState state = ColourState::fromBits(from[i].state);
    sourceKeys_[i] = changes_.penKey(state);
    driftPens_[i] = changes_.penTarget(state);
  }
  for (std::size_t self = 0; self < count; ++self) {
    // A state is reached from the one it comes from: from no other for as little (from one
    // before that one, for no less).
    const ColourChanges::PenTarget& target = driftPens_[self];
    const std::size_t source = driftSource_[self];
    const std::int32_t reached =
        from[source].cost + ColourChanges::penCost(sourceKeys_[source], target);
    // Its cost grows as the source's where it is the source's before the cell, and the change
    // and its glyph.
    if (from[self].cost != reached - driftRate_[source] + glyphLength(from[self].glyph)) return 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (i != source &&
          !holdsFor(cells, from[i].cost + ColourChanges::penCost(sourceKeys_[i], target) - reached,
                    driftRate_[i] - driftRate_[source], i < source ? 1 : 0))
        return 0;
    }
    if (self != cheapest) {
      // It stays dearer than the cheapest (or as dear, after it), and is kept: the cheapest
      // does not reach it for as little as the difference of their costs.
      const std::int32_t difference = from[self].cost + driftRate_[self] - cheapestCost;
      if (!holdsFor(cells, difference, driftRate_[self] - cheapestRate, self < cheapest ? 1 : 0) ||
          !holdsFor(cells, ColourChanges::penCost(sourceKeys_[cheapest], target) - difference,
                    cheapestRate - driftRate_[self], 1))
        return 0;
    }
  }

  // Then the other targets of the run's steps, the same at each (the same cell and states
  // before it and needs after it). The sources are among them as what they are written as,
  // with their glyphs and in their order (which a step's pruning keeps); the others are
  // pruned: from every source they cost at least as much more than the cheapest as the
  // cheapest takes to reach them (more, where that is nothing and they come first).
  addTargets(plan_.cell(static_cast<std::size_t>(col - 1)), before, before + count,
             static_cast<std::size_t>(col), false);
  std::size_t matched = 0;
  bool afterCheapest = false;
  for (const StepTarget& target : stepTargets_) {
    if (matched < count && target.state == from[matched].state) {
      if (target.glyph != from[matched].glyph) return 0;
      afterCheapest = afterCheapest || matched == cheapest;
      ++matched;
      continue;
    }
    const ColourChanges::PenTarget pen = changes_.penTarget(ColourState::fromBits(target.state));
    const std::int32_t reach = ColourChanges::penCost(sourceKeys_[cheapest], pen);
    const std::int32_t least = reach == 0 && !afterCheapest ? 1 : 0;
    const std::int32_t length = glyphLength(target.glyph);
    for (std::size_t i = 0; i < count; ++i) {
      if (from[i].state == target.state) return 0;  // a source out of the targets' order
      if (!holdsFor(cells,
                    from[i].cost + ColourChanges::penCost(sourceKeys_[i], pen) + length -
                        cheapestCost - reach,
                    driftRate_[i] - cheapestRate, least))
        return 0;
    }
  }
  if (matched != count) return 0;
  if (cells + 1 >= kLeastDriftRun) {
    --driftFailures_;
    ++driftRuns_;
  }
  const int columns = cells + 1;
  makeRun(col, col + cells, before, count, [&](std::size_t i) {
    return std::pair{driftRate_[i] * columns, driftSource_[i]};
  });
  return columns;
}

}  // namespace kestralo::row_search
