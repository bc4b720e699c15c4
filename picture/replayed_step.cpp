// Shortcut: the replayed step. A cell that repeats the cell before it, with the same needs
// after it, from the same states in the same order (their costs may differ), has that step's
// targets, reached from the same states: the step is made again with the costs of now, each
// change from a state to a target weighed once for the run (or known to cost at least a
// bound, and weighed again only below a better one), so each target comes from the same
// source a full step would pick, and the pruning is the same. Only where glyphs differ in
// length (their states' costs drift apart along a run, so neither the copied step nor the
// cache serves).
// Guarded by RowEncoder.ShortcutsGiveThePlainSearchsBytes.
#include "picture/row_search.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestralo::row_search {

// Keeps what the step just searched in full needs to be replayed at the next column, when the
// cell there is the same (its list began at `begin`). It and replayStep stay out of writeStep:
// inlined there, they cost the targets that never replay about 1% in the step's own loops.
[[gnu::noinline]] void Search::keepReplay(int col, bool blackOnly, std::size_t fromBegin,
                                          std::size_t fromEnd, std::size_t begin) {
  replay_.search = searchSerial_;
  replay_.col = col;
  replay_.blackOnly = blackOnly;
  replay_.sourceBegin = fromBegin;
  replay_.sourceEnd = fromEnd;
  replay_.resultBegin = begin;
  replay_.resultEnd = entries_.size();
  replay_.changes.clear();
}

// A cell that repeats the cell before it, with the same needs after it, whose states before
// are those before the cell before it, in the same order (their costs may differ): its
// targets are those of that step, reached from the same states. The step is that step once
// more with the costs of now: each target from the cheapest state to reach it from, the cost
// of each change weighed once for the run, and the same pruning. Where the glyphs
// of a cell's forms differ in length (a space and a full block in UTF-8), the costs of its
// states drift apart from cell to cell and repeat no list, so neither copyStep nor the cache
// serves such a run.
[[gnu::noinline]] bool Search::replayStep(int col, bool blackOnly, std::size_t fromBegin,
                                          std::size_t fromEnd) {
  if (col >= width_ || replay_.blackOnly != blackOnly || replay_.resultBegin != fromBegin ||
      replay_.resultEnd != fromEnd || !plan_.repeats[static_cast<std::size_t>(col - 1)] ||
      !sameNeedsAfter(col))
    return false;
  const std::size_t sources = fromEnd - fromBegin;
  if (sources != replay_.sourceEnd - replay_.sourceBegin) return false;
  for (std::size_t i = 0; i < sources; ++i) {
    if (entries_[fromBegin + i].state != entries_[replay_.sourceBegin + i].state) return false;
  }
  const std::size_t targets = stepTargets_.size();
  if (replay_.changes.empty()) replay_.changes.assign(targets * sources, kUnweighed);
  const std::size_t begin = entries_.size();
  entries_.resize(begin + targets);
  const Entry* const from = entries_.data() + fromBegin;
  Entry* out = entries_.data() + begin;
  std::int32_t* change = replay_.changes.data();
  for (const StepTarget& target : stepTargets_) {
    // As reachTargets, each change weighed once: its cost, or what it is known to cost at
    // least (as -1 - that), weighed again only below the best so far. So the choices are the
    // same.
    const auto [best, source] = row_search::cheapestSource(
        sources, [from](std::size_t i) { return from[i].cost; },
        [&](std::size_t i, std::int32_t limit) {
          if (change[i] < 0 && (change[i] == kUnweighed || -1 - change[i] < limit)) {
            const std::int32_t weighed = costBelow(from[i].state, target.state, limit);
            change[i] = weighed < limit ? weighed : -1 - weighed;
          }
          return change[i] < 0 ? limit : change[i];  // no less than the limit, where below 0
        });
    change += sources;
    *out++ = {target.state,
              best + glyphLength(target.glyph),
              static_cast<std::int32_t>(fromBegin + source),
              static_cast<std::int16_t>(col),
              target.glyph,
              Action::write};
  }
  prune(begin, false, false);
  took(Shortcut::replayedStep);
  replay_.col = col;
  replay_.resultBegin = begin;
  replay_.resultEnd = entries_.size();
  return true;
}

}  // namespace kestralo::row_search
