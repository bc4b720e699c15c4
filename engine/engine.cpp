// Engine set-up, the per-file reset and the end-of-input codes.
#include "engine/engine.h"
#include "engine/hot_path.h"
#include "picture/picture_recorder.h"
#include "picture/target_stream.h"

#include <algorithm>

namespace kestralo {

Engine::Engine(EngineOptions engineOptions) : options(engineOptions) {
  initEngine();
}

// The screen's size, then the state every file starts from.
void Engine::initEngine() {
  model.maxRow = kMaxRow;
  model.width = kDefaultWidth;
  resetForFile();
}

bool Engine::applyWidth(int width) {
  if (width < kMinWidth || width > kMaxWidth) return false;
  model.width = width;
  return true;
}

void Engine::resetForFile() {
  model.foreground = 7;
  model.background = 0;
  model.foregroundRgb = kNoRgb;
  model.backgroundRgb = kNoRgb;
  model.row = 1;
  model.col = 1;
  model.scrollTop = 1;
  model.scrollBottom = model.maxRow;
  emit = EmitState{1, 1, kUnknownAttribute, kRelativeOnly, kAttributesDormant};
  // Nothing of an earlier file reaches this one: a sequence it left open is dropped, and a
  // restore before any save goes to the top left corner in relative mode.
  model.savedRow = 0;
  model.savedCol = 0;
  model.savedPositionMode = kRelativeOnly;
  escapeState_ = 0;
  paramLength_ = 0;
  workNumber_ = 0;
  applyIceColours(iceColours_);
}

// A UTF-8 target writes the stream output of each file afresh, from unknown colours.
void Engine::applyIceColours(bool iceColours) {
  iceColours_ = iceColours;
  if (options.target->glyphs == GlyphCode::utf8) {
    targetStream_ = std::make_unique<TargetStream>(*options.target, iceColours);
  } else {
    targetStream_.reset();
  }
}

void Engine::finishFile(std::string& out) {
  beginOutput();
  writeAttribute(packAttribute());
  writeMove(emit.row, emit.col, model.row, model.col);
  writeAttribute(packAttribute());
  appendStreamOutputTo(out);
}

void Engine::appendStreamOutputTo(std::string& out) {
  if (targetStream_ != nullptr) {
    targetStream_->translate({output_.data(), outputOffset()}, out);
  } else {
    appendOutputTo(out);
  }
}

void Engine::beginOutput() {
  outPos_ = output_.data();
  outEnd_ = outPos_ + output_.size();
  rgbInPlay_ = (model.foregroundRgb & model.backgroundRgb & emit.foregroundRgb &
                emit.backgroundRgb) != kNoRgb;
}

void Engine::appendOutputTo(std::string& out) const {
  out.append(output_.data(), outputOffset());
}

void Engine::growOutput(std::size_t bytes) {
  const std::size_t used = outputOffset();
  output_.resize(std::max(2 * output_.size(), used + bytes));
  outPos_ = output_.data() + used;
  outEnd_ = output_.data() + output_.size();
}

std::string Engine::encodeAttribute(TextAttribute attribute) {
  std::string out;
  encodeAttribute(attribute, out);
  return out;
}

std::string Engine::encodeMove(int fromRow, int fromCol, int toRow, int toCol) {
  std::string out;
  encodeMove(fromRow, fromCol, toRow, toCol, out);
  return out;
}

std::string Engine::emitMoveAndAttribute(int fromRow, int fromCol, int toRow, int toCol,
                                         TextAttribute attribute) {
  std::string out;
  emitMoveAndAttribute(fromRow, fromCol, toRow, toCol, attribute, out);
  return out;
}

}  // namespace kestralo
