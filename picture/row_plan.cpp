#include "picture/row_plan.h"

#include <algorithm>

namespace kestralo::row_search {

void planCells(const PictureCell* cells, int width, RowPlan& plan, CellOptionsMemo& memo) {
  const auto size = static_cast<std::size_t>(width);
  plan.cells.resize(size);
  // Room for every cell, so that the options kept apart stay where they are.
  plan.apart.clear();
  plan.apart.reserve(size);
  plan.repeats.assign(size, 1);
  static const CellOptions kEmpty = cellOptions(PictureCell{});
  memo.beginRow();
  // By runs of one cell (a row never drawn is one run of black blanks), through pointers of
  // their own: a store through a pointer to bytes may change any other memory, so the vectors
  // would be read again after each.
  const CellOptions** options = plan.cells.data();
  std::uint8_t* repeats = plan.repeats.data();
  int last = 0, blanks = 0;
  bool gap = false;
  for (std::size_t begin = 0; begin < size;) {
    std::size_t end = size;
    const CellOptions* cell = &kEmpty;
    if (cells != nullptr) {
      const PictureCell& first = cells[begin];
      end = begin + 1;
      while (end < size && cells[end] == first) ++end;
      cell = memo.ofRow(first);
      if (cell == nullptr) cell = &plan.apart.emplace_back(cellOptions(first));
    }
    repeats[begin] = 0;
    std::fill(options + begin, options + end, cell);
    if (!cell->empty) {
      last = static_cast<int>(end);
    } else {
      blanks += static_cast<int>(end - begin);
      gap = gap || end > 1;
    }
    begin = end;
  }
  plan.last = last;
  plan.blanks = blanks;
  plan.full = !gap;
  plan.writtenFrom = width + 1;
  while (plan.writtenFrom > 1 && !plan.cell(static_cast<std::size_t>(plan.writtenFrom - 2)).empty)
    --plan.writtenFrom;
}

// What a row needs first: the values fixed from column 1 on, up to the first cell that fixes
// the plane in every option; `after` (what follows the row) counts for a plane that the whole
// row leaves free.
PlaneNeeds startNeeds(const PictureCell* cells, int width, const PlaneNeeds& after,
                      CellOptionsMemo& memo) {
  static const PlaneNeeds kEmpty = cellOptions(PictureCell{}).needs;
  PlaneNeeds start;
  bool foregroundOpen = true, backgroundOpen = true;
  PlaneNeeds needs = kEmpty;
  for (int col = 0; col < width && (foregroundOpen || backgroundOpen); ++col) {
    // Art repeats its cells.
    if (cells != nullptr && (col == 0 || !(cells[col] == cells[col - 1])))
      needs = memo.of(cells[col]).needs;
    if (foregroundOpen) start.foreground |= needs.foreground;
    if (backgroundOpen) start.background |= needs.background;
    foregroundOpen = foregroundOpen && needs.foregroundFree;
    backgroundOpen = backgroundOpen && needs.backgroundFree;
  }
  if (foregroundOpen) start.foreground |= after.foreground;
  if (backgroundOpen) start.background |= after.background;
  return start;
}

// The last column of a row that is not a black blank (0 for none).
int lastShown(const PictureCell* cells, int width, CellOptionsMemo& memo) {
  if (cells == nullptr) return 0;
  int last = width;
  while (last > 0 &&
         ((last < width && cells[last - 1] == cells[last]) || memo.of(cells[last - 1]).empty))
    --last;
  return last;
}

// The needs after each column, with `after` as what follows the row's end.
void planNeeds(RowPlan& plan, const PlaneNeeds& after) {
  const std::size_t width = plan.cells.size();
  plan.foregroundNeeds.resize(width + 1);
  plan.backgroundNeeds.resize(width + 1);
  // Through pointers of their own, as a store through a pointer to bytes may change any other
  // memory.
  const CellOptions* const* cells = plan.cells.data();
  std::uint16_t* foreground = plan.foregroundNeeds.data();
  std::uint8_t* background = plan.backgroundNeeds.data();
  unsigned foregroundAfter = after.foreground;
  // The line end needs a black background.
  unsigned backgroundAfter = after.background | 1u;
  foreground[width] = static_cast<std::uint16_t>(foregroundAfter);
  background[width] = static_cast<std::uint8_t>(backgroundAfter);
  for (std::size_t j = width; j > 0; --j) {
    const PlaneNeeds& needs = cells[j - 1]->needs;
    foregroundAfter = needs.foreground | (needs.foregroundFree ? foregroundAfter : 0u);
    backgroundAfter = needs.background | (needs.backgroundFree ? backgroundAfter : 0u);
    foreground[j - 1] = static_cast<std::uint16_t>(foregroundAfter);
    background[j - 1] = static_cast<std::uint8_t>(backgroundAfter);
  }
}

}  // namespace kestralo::row_search
