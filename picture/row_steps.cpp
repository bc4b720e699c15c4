// The steps of the plain search along a row: the states that a cell can be written in, each
// reached from the cheapest state before it, then pruned; a run of black blanks passed; the
// rest of a row erased; the line end of the row above.
#include "picture/row_search.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ansi/byte_forms.h"

namespace kestralo::row_search {

// The states a cell can be written in: each option's own bits, and for a plane it leaves
// free, the values that can pay off.
void Search::writeStep(int col, bool blackOnly) {
  const std::size_t fromBegin = listBegin(col - 1), fromEnd = listEnd(col - 1);
  const CellOptions& cell = plan_.cell(static_cast<std::size_t>(col - 1));
  if (cell.count == 1 && cell.option[0].care == kAllColours) {
    // The commonest cell: one glyph in exactly one state.
    const CellOption& option = cell.option[0];
    if (blackOnly && (option.value & kBackground) != 0) return;
    const auto [best, from] =
        cheapestSource(entries_.data() + fromBegin, fromEnd - fromBegin, option.value);
    entries_.push_back({option.value, best + glyphLength(option.glyph),
                        static_cast<std::int32_t>(fromBegin + from), static_cast<std::int16_t>(col),
                        option.glyph, Action::write});
    return;
  }
  if (plan_.repeats[static_cast<std::size_t>(col - 1)] && shortcuts_.has(Shortcut::copiedStep) &&
      copyStep(col))
    return;
  const auto after = static_cast<std::size_t>(col);
  const bool lastColumn = col == width_;
  // A step made before is taken from the cache; one made now is kept there, pruned.
  StepCache::Key key;
  const bool cached = shortcuts_.has(Shortcut::stepCache) && stepKey(col, blackOnly, key);
  if (cached && takeCachedStep(key, col)) return;
  const std::size_t begin = entries_.size();
  const bool replays = glyphLengthsDiffer_ && shortcuts_.has(Shortcut::replayedStep);
  const bool replayed = replay_.col == col - 1 && replay_.search == searchSerial_ && replays &&
                        replayStep(col, blackOnly, fromBegin, fromEnd);
  if (!replayed) {
    addTargets(cell, fromBegin, fromEnd, after, blackOnly);
    reachTargets(static_cast<std::int16_t>(col), fromBegin, fromEnd);
    prune(begin, false, lastColumn);
    // The last column is pruned apart and has no column after it to replay at.
    if (replays && col + 1 < width_ && plan_.repeats[after])
      keepReplay(col, blackOnly, fromBegin, fromEnd, begin);
  }
  if (cached) keepStep(key, col, begin);
}

// The states a cell can be written in from the list from `fromBegin` to `fromEnd`, with the
// plane values needed after it (at `after`): each option's own bits, and for a plane it leaves
// free, the values that can pay off.
void Search::addTargets(const CellOptions& cell, std::size_t fromBegin, std::size_t fromEnd,
                        std::size_t after, bool blackOnly) {
  clearTargets();
  for (int k = 0; k < cell.count; ++k) {
    const CellOption& option = cell.option[k];
    const Bits free = kAllColours & ~option.care;
    addTarget(option.value | (free & 7), option.glyph, blackOnly);  // as a reset leaves it
    if (free == 0) continue;
    for (std::size_t i = fromBegin; i < fromEnd; ++i) {
      if (entries_[i].state != kUnknownBits)
        addTarget(option.value | (entries_[i].state & free), option.glyph, blackOnly);
    }
    if ((free & 0x0F) != 0) {
      for (unsigned needs = plan_.foregroundNeeds[after]; needs != 0; needs &= needs - 1)
        addTarget(option.value | static_cast<Bits>(std::countr_zero(needs)), option.glyph,
                  blackOnly);
    }
    if ((free & 0x70) != 0) {
      for (unsigned needs = plan_.backgroundNeeds[after]; needs != 0; needs &= needs - 1)
        addTarget(option.value | (free & 7) | (static_cast<Bits>(std::countr_zero(needs)) << 4),
                  option.glyph, blackOnly);
    }
  }
}

void Search::clearTargets() {
  for (const StepTarget& target : stepTargets_) {
    if (target.state <= 0xFF) {
      stepTargetSeen_[target.state / 64] = 0;
    } else if (rgbTargets_ > 0) {
      --rgbTargets_;
      std::size_t at = rgbTargetSlot(target.state);
      while (rgbTargetSeen_[at] != target.state) at = (at + 1) % rgbTargetSeen_.size();
      rgbTargetSeen_[at] = 0;
    }
  }
  stepTargets_.clear();
}

// A target with an RGB colour, which stays one when its covered palette colours are cleared.
void Search::addRgbTarget(Bits state, unsigned char glyph) {
  if (pensOnly_) state = ColourState::fromBits(state).withoutCoveredPalette().bits();
  if (rgbTargets_ * 2 >= rgbTargetSeen_.size()) {
    if (std::any_of(stepTargets_.begin(), stepTargets_.end(),
                    [&](const StepTarget& target) { return target.state == state; }))
      return;
  } else {
    // Others in a small table of their own, by hash, while it has room; no state over 0xFF is
    // 0.
    std::size_t at = rgbTargetSlot(state);
    while (rgbTargetSeen_[at] != 0) {
      if (rgbTargetSeen_[at] == state) return;
      at = (at + 1) % rgbTargetSeen_.size();
    }
    rgbTargetSeen_[at] = state;
    ++rgbTargets_;
  }
  stepTargets_.push_back({state, glyph});
}

// Each target is reached from the entry before it that gets there with the fewest bytes, and
// written with one more.
void Search::reachTargets(std::int16_t position, std::size_t fromBegin, std::size_t fromEnd) {
  const std::size_t at = entries_.size();
  entries_.resize(at + stepTargets_.size());
  const Entry* const from = entries_.data() + fromBegin;
  const std::size_t sources = fromEnd - fromBegin;
  Entry* out = entries_.data() + at;
  // Between palette states a table serves better.
  const bool byPlanes = changes_.costsByPlanes() && screen_.rgbColours().size() > 1;
  bool known = true;
  if (byPlanes) {
    // Each change is weighed from the source's pen key and the target's costs by planes.
    sourceKeys_.resize(sources);
    for (std::size_t i = 0; i < sources; ++i) {
      sourceKeys_[i] = changes_.penKey(ColourState::fromBits(from[i].state));
      known = known && sourceKeys_[i] != ColourChanges::kUnknownPen;
    }
  }
  const std::uint64_t* const keys = sourceKeys_.data();
  for (const StepTarget& target : stepTargets_) {
    std::pair<std::int32_t, std::size_t> cheapest;
    if (byPlanes) {
      const ColourChanges::PenTarget pen = changes_.penTarget(ColourState::fromBits(target.state));
      cheapest = cheapestSourceOfAll(
          sources, [from](std::size_t i) { return from[i].cost; },
          [&](std::size_t i) {
            return known ? ColourChanges::knownPenCost(keys[i], pen)
                         : ColourChanges::penCost(keys[i], pen);
          });
    } else {
      cheapest = cheapestSource(from, sources, target.state);
    }
    const auto [best, source] = cheapest;
    *out++ = {target.state,
              best + glyphLength(target.glyph),
              static_cast<std::int32_t>(fromBegin + source),
              position,
              target.glyph,
              Action::write};
  }
}

// Black blanks from column fromPosition + 1 to toPosition passed with "ESC[nC": the state
// stays.
void Search::skipStep(int fromPosition, int toPosition) {
  const std::int32_t length = forms::countedLength(toPosition - fromPosition);
  const std::size_t begin = listBegin(toPosition);
  for (std::size_t i = listBegin(fromPosition), end = listEnd(fromPosition); i < end; ++i) {
    const Entry& from = entries_[i];
    entries_.push_back({from.state, from.cost + length, static_cast<std::int32_t>(i),
                        static_cast<std::int16_t>(toPosition), 0, Action::skip});
  }
  prune(begin, true);
}

// After the first cell of a row wrapped into, the rest of the row is erased on a black
// background without blink. Then both rules stand in the row (the cursor after its first
// cell) and see it black whatever background it came in with by scrolling: the row is written
// on as after a line end. A viewer that ignores the erase does not fill a row that scrolls in.
// The states written in are replaced by those erased in: the list of the first column is
// where the erase leaves the cursor.
void Search::eraseStep() {
  const std::size_t fromBegin = listBegin(1), fromEnd = entries_.size();
  clearTargets();
  addTarget(7, 0, false);  // as a reset leaves it
  for (std::size_t i = fromBegin; i < fromEnd; ++i)
    addTarget(entries_[i].state & ~(kBackground | kBlink), 0, false);
  for (const StepTarget& target : stepTargets_) {
    const auto [best, from] =
        cheapestSource(entries_.data() + fromBegin, fromEnd - fromBegin, target.state);
    entries_.push_back({target.state, best + static_cast<std::int32_t>(kEraseRow.size()),
                        static_cast<std::int32_t>(fromBegin + from), 1, 0, Action::erase});
  }
  positionStart_[1] = fromEnd;
  prune(fromEnd, false);
}

// The line end of the row above: CR LF (LF from column 1) with a black background in force.
void Search::lineFeedStep(const RowEnd* before, std::size_t count) {
  clearTargets();
  for (std::size_t i = 0; i < count; ++i) {
    if (before[i].exit == Exit::lineEnd && before[i].state != kUnknownBits)
      addTarget(before[i].state & ~lineEndColours_, 0, false);
  }
  for (unsigned needs = plan_.foregroundNeeds[0] | 0x80u; needs != 0; needs &= needs - 1) {
    const auto foreground = static_cast<Bits>(std::countr_zero(needs));
    addTarget(foreground, 0, false);
    if ((lineEndColours_ & kBlink) == 0) addTarget(foreground | kBlink, 0, false);
  }
  // Only the line ends of the row above are sources.
  const auto costOf = [before](std::size_t i) {
    return before[i].exit == Exit::lineEnd ? before[i].cost : kNoCost;
  };
  for (const StepTarget& target : stepTargets_) {
    const auto [best, from] =
        row_search::cheapestSource(count, costOf, [&](std::size_t i, std::int32_t) {
          return cost(before[i].state, target.state) + lineFeedLength(before[i].col);
        });
    entries_.push_back(
        {target.state, best, static_cast<std::int32_t>(from), 0, 0, Action::lineFeed});
  }
}

}  // namespace kestralo::row_search
