// The engine's side of /Z: the recording pass that reads an input into a final screen.
#include <algorithm>
#include <memory>

#include "engine/engine.h"
#include "engine/hot_path.h"
#include "picture/picture_recorder.h"
#include "picture/target_stream.h"

namespace kestralo {

Engine::~Engine() = default;

void Engine::beginPicture() {
  if (recorder_ == nullptr) recorder_ = std::make_unique<PictureRecorder>();
  coloursSet_ = false;
  recorder_->begin(model.width, pictureLimit_, *options.target, iceColours_);
}

bool Engine::endPicture() {
  if (recorder_ == nullptr) return false;
  coloursSet_ = coloursSet_ || emit.attributeMode != kAttributesDormant;
  return recorder_->finish(model.row, model.col, packAttribute(), model.foregroundRgb,
                           model.backgroundRgb, coloursSet_);
}

std::uint64_t Engine::pictureSize() {
  return recorder_ != nullptr ? recorder_->size() : 0;
}

bool Engine::nextPictureBytes(std::string& out) {
  return recorder_ != nullptr && recorder_->nextBytes(out);
}

void Engine::dropPicture() {
  if (recorder_ != nullptr) recorder_->release();
}

void Engine::abandonPicture() {
  if (recorder_ != nullptr) recorder_->release();
}

// Text takes its cells from the model's cursor on, as advanceCursor moves it: to column 1 of
// the next row after the last column, but not below the scroll region's bottom or the
// deepest row.
void Engine::recordText(const unsigned char* text, const unsigned char* end) {
  if (!recorder_->still()) return;
  const TextAttribute attribute = packAttribute();
  int row = model.row;
  int col = model.col;
  while (text < end) {
    const auto count = std::min(static_cast<std::size_t>(end - text),
                                static_cast<std::size_t>(model.width - col + 1));
    recorder_->draw(row, col, text, count, attribute, model.foregroundRgb, model.backgroundRgb);
    text += count;
    col += static_cast<int>(count);
    if (col > model.width) {
      col = 1;
      if (row != model.scrollBottom && row != model.maxRow) ++row;
    }
  }
}

bool Engine::pictureStill() const {
  return recorder_ != nullptr && recorder_->still();
}

void Engine::spoilPicture() {
  if (recorder_ != nullptr) recorder_->spoil();
}

void Engine::clearPicture() {
  if (recorder_ != nullptr)
    recorder_->clearScreen(model.background == 0 && model.backgroundRgb == kNoRgb);
}

}  // namespace kestralo
