/*
 * Hands each call on to the one search an encoder owns, and drains such an encoder for callers who
 * want the whole rewrite at once.
 */
#include "picture/row_encoder.h"

#include <memory>
#include <string>

#include "picture/row_search.h"

namespace kestralo {

RowEncoder::RowEncoder(const FinalScreen& screen, const PictureFrame& frame,
                       const DisplayTarget& target, SearchShortcuts shortcuts)
    : search_(std::make_unique<row_search::Search>(screen, frame, target, shortcuts)) {}

// Defaulted here because unique_ptr can delete a Search only where its type is complete.
RowEncoder::~RowEncoder() = default;

bool RowEncoder::next(std::string& out) {
  return search_->next(out);
}

std::uint64_t RowEncoder::size() {
  return search_->size();
}

std::uint64_t RowEncoder::taken(Shortcut shortcut) const {
  return search_->taken(shortcut);
}

std::string encodePicture(const FinalScreen& screen, const PictureFrame& frame,
                          const DisplayTarget& target, SearchShortcuts shortcuts) {
  RowEncoder encoder(screen, frame, target, shortcuts);
  std::string out;
  // Each call appends to what `out` holds, so the loop needs no body.
  while (encoder.next(out)) {
  }
  return out;
}

}  // namespace kestralo
