// The plan of a row for its search: its cells as options (what each cell accepts), where its
// runs of one cell are, and what each plane of the colours must hold after each column.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/cell_options.h"
#include "picture/final_screen.h"

namespace kestralo::row_search {

// A row's cells as options, the last column that is not empty, and per column j (0 to
// width) the plane values needed after column j before that plane is fixed again.
struct RowPlan {
  // Per column, the options of its cell: those the memo of cells keeps (art repeats its
  // cells), or kept here where two cells of the row share a slot of the memo.
  std::vector<const CellOptions*> cells;
  std::vector<CellOptions> apart;
  const CellOptions& cell(std::size_t index) const { return *cells[index]; }
  std::vector<std::uint8_t> repeats;  // per column: the cell is the one before it again
  std::vector<std::uint16_t> foregroundNeeds;
  std::vector<std::uint8_t> backgroundNeeds;
  int last = 0;
  bool full = false;  // no black blank from column 2 on
  int blanks = 0;
  int writtenFrom = 0;  // the first column from which every cell to the row's end is written
};

// The options of the cells met so far, by the cell: art draws with a few hundred at most.
class CellOptionsMemo {
 public:
  // The options of a cell, for the moment.
  const CellOptions& of(const PictureCell& cell) {
    const Slot* slot = slotOf(cell, 0);
    if (slot != nullptr) return slot->options;
    spare_ = cellOptions(cell);
    return spare_;
  }

  // Starts the plan of a row: the options that ofRow gives stay where they are until the next
  // one starts.
  void beginRow() { ++row_; }
  // The options of a cell of the row begun, or nullptr where another cell of the row holds
  // their slot.
  const CellOptions* ofRow(const PictureCell& cell) {
    const Slot* slot = slotOf(cell, row_);
    return slot != nullptr ? &slot->options : nullptr;
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t row = 0;  // the last row begun that took it (0 for none)
    CellOptions options;
  };
  Slot* slotOf(const PictureCell& cell, std::uint32_t row) {
    // 0 marks a slot not filled.
    const std::uint64_t key =
        1 + (std::uint64_t{cell.glyph} | std::uint64_t{cell.attribute} << 8 |
             std::uint64_t{cell.foregroundRgb} << 16 | std::uint64_t{cell.backgroundRgb} << 32);
    Slot& slot = slots_[(key * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits)];
    if (slot.key != key) {
      if (slot.row == row_ && row_ != 0) return nullptr;  // a cell of the row begun holds it
      slot.key = key;
      slot.options = cellOptions(cell);
    }
    if (row != 0) slot.row = row;
    return &slot;
  }

  static constexpr int kSlotBits = 9;
  std::array<Slot, std::size_t{1} << kSlotBits> slots_{};
  std::uint32_t row_ = 0;
  CellOptions spare_;
};

// Plans the cells of a row of `width` cells (nullptr for a row never drawn).
void planCells(const PictureCell* cells, int width, RowPlan& plan, CellOptionsMemo& memo);
// What a row needs first, with `after` what follows it.
PlaneNeeds startNeeds(const PictureCell* cells, int width, const PlaneNeeds& after,
                      CellOptionsMemo& memo);
// The last column of a row that is not a black blank (0 for none).
int lastShown(const PictureCell* cells, int width, CellOptionsMemo& memo);
// The needs after each column, with `after` as what follows the row's end.
void planNeeds(RowPlan& plan, const PlaneNeeds& after);

}  // namespace kestralo::row_search
