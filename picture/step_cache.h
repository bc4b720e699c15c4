// A cache of the row search's steps. The states that a cell is written in, and which entry
// before it each comes from, depend only on the cell's options, the plane values needed after
// it, the states before it and their costs less the first one's (every cost of a step
// shifts alike, so its choices and its pruning do not change). Art draws the same cells in the
// same colours over and over, so most steps have been made before: the cache gives their result
// again, exactly as the step would find it, for a few lookups instead of the colour changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "picture/cell_options.h"

namespace kestralo {

class StepCache {
 public:
  // A step with more states before or after it than this is not kept.
  static constexpr std::size_t kMaxStates = 16;

  // A state of a step's result: its colour bits, its cost over the first state before the
  // step, the state before it that it is reached from (by its place in that list) and its glyph.
  struct Result {
    std::uint64_t state;
    std::int32_t cost;
    std::uint8_t source;
    unsigned char glyph;
  };

  // What a step depends on, packed for comparing.
  struct Key {
    std::array<std::uint64_t, 5 + kMaxStates> words;
    std::size_t size = 0;
    std::uint64_t hash = 0;
  };

  // Only the hashes start cleared: a slot is read once its hash says that it is filled.
  StepCache() : hashes_(kSlots, 0), slots_(std::make_unique_for_overwrite<Slot[]>(kSlots)) {}

  // The key of a step writing `cell`, with `needs` (the plane values needed after the cell
  // and the step's flags); then each state before the step is added with its cost over the
  // first one's, and the key finished. False from addState when the step is not one that is kept.
  static void startKey(const CellOptions& cell, std::uint64_t needs, Key& key) {
    key.size = 0;
    for (int k = 0; k < 2; ++k) {
      const CellOption& option = cell.option[k];
      const bool used = k < cell.count;
      key.words[key.size++] = used ? option.value : ~std::uint64_t{0};
      key.words[key.size++] = used ? option.care | std::uint64_t{option.glyph} << 56 : 0;
    }
    key.words[key.size++] = needs;
  }
  static bool addState(std::uint64_t state, std::int32_t cost, Key& key) {
    // States hold 40 bits (the unknown state all 64): the cost goes above them.
    const std::int64_t shifted = std::int64_t{cost} + kCostLimit / 2;
    if (key.size == key.words.size() || state >= kStateLimit || shifted < 0 ||
        shifted >= kCostLimit)
      return false;
    key.words[key.size++] = state | static_cast<std::uint64_t>(shifted) << 40;
    return true;
  }
  static void finishKey(Key& key) {
    // The words are mixed two by two, side by side, and the sum mixed once more.
    std::uint64_t hash = key.size;
    for (std::size_t i = 0; i + 1 < key.size; i += 2)
      hash += (key.words[i] ^ 0x9E3779B97F4A7C15u) * (key.words[i + 1] ^ 0xBF58476D1CE4E5B9u);
    if (key.size % 2 != 0) hash += key.words[key.size - 1] * 0x94D049BB133111EBu;
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9u;
    hash ^= hash >> 32;
    key.hash = hash | 1;  // 0 marks an empty slot
  }

  // The result kept for the key, or nullptr; `count` is set to its number of states.
  const Result* find(const Key& key, std::size_t& count) const {
    const std::size_t at = key.hash % kSlots;
    if (hashes_[at] != key.hash) return nullptr;
    const Slot& slot = slots_[at];
    if (slot.keySize != key.size) return nullptr;
    for (std::size_t i = 0; i < key.size; ++i) {
      if (slot.key[i] != key.words[i]) return nullptr;
    }
    count = slot.resultSize;
    return slot.result.data();
  }

  // Keeps a result for the key (replacing what its slot held).
  void store(const Key& key, const Result* result, std::size_t count) {
    if (count > kMaxStates) return;
    const std::size_t at = key.hash % kSlots;
    hashes_[at] = key.hash;
    Slot& slot = slots_[at];
    slot.keySize = static_cast<std::uint8_t>(key.size);
    for (std::size_t i = 0; i < key.size; ++i) slot.key[i] = key.words[i];
    slot.resultSize = static_cast<std::uint8_t>(count);
    for (std::size_t i = 0; i < count; ++i) slot.result[i] = result[i];
  }

 private:
  // A drawing makes a thousand or two different steps, and steps that share a slot push each
  // other out: with 2,048 slots, a quarter of the steps searched in full in some drawings were
  // steps made before and pushed out.
  static constexpr std::size_t kSlots = 4096;
  static constexpr std::uint64_t kStateLimit = std::uint64_t{1} << 40;
  static constexpr std::int32_t kCostLimit = 1 << 23;

  struct Slot {
    std::uint8_t keySize;
    std::uint8_t resultSize;
    std::array<std::uint64_t, 5 + kMaxStates> key;
    std::array<Result, kMaxStates> result;
  };
  std::vector<std::uint64_t> hashes_;
  std::unique_ptr<Slot[]> slots_;
};

}  // namespace kestralo
