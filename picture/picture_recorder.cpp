/*
 * Feeds an input's text into the final screen and drops the still state at the first thing a still
 * picture cannot do. The calls run begin(), then the drawing, then finish(), which builds the
 * encoder, then nextBytes() until it returns false.
 */
#include "picture/picture_recorder.h"

#include <algorithm>

namespace kestralo {

PictureRecorder::PictureRecorder() = default;

PictureRecorder::~PictureRecorder() = default;

void PictureRecorder::begin(int width, std::size_t byteLimit, const DisplayTarget& target,
                            bool iceColours) {
  encoder_.reset();
  screen_ = FinalScreen(byteLimit);
  screen_.begin(width);
  recording_ = true;
  still_ = true;
  cleared_ = false;
  visible_ = false;
  frame_ = PictureFrame{};
  frame_.iceColours = iceColours;
  // Only the address is kept, so the target must live until finish() has used it.
  target_ = &target;
  defaultColoursOnly_ = true;
}

void PictureRecorder::draw(int row, int col, const unsigned char* glyphs, std::size_t count,
                           TextAttribute attribute, RgbColour foreground, RgbColour background) {
  if (!still() || count == 0) return;
  if (attribute != 7 || foreground != kNoRgb || background != kNoRgb) defaultColoursOnly_ = false;
  if (!visible_) {
    // Blanks on black show nothing.
    const bool blank = (attribute & 0xF0) == 0 && background == kNoRgb &&
                       std::all_of(glyphs, glyphs + count, [](unsigned char glyph) {
                         return glyph == ' ' || glyph == 0 || glyph == 255;
                       });
    // A space in attribute 0x07 is blank, but one in 0x17 counts as visible.
    visible_ = !blank;
  }
  // A refusal by the screen is final, since later draws return at the top until the next begin().
  still_ = screen_.draw(row, col, glyphs, count, attribute, foreground, background);
}

// Before anything visible is drawn, a clear on black leaves the screen as it finds it: blank.
void PictureRecorder::clearScreen(bool blackBackground) {
  if (!still()) return;
  if (!visible_ && blackBackground) {
    // Starting over drops the blanks drawn so far, so drawing may begin again on a higher row.
    if (!screen_.empty()) screen_.begin(screen_.width());
    cleared_ = true;
  } else {
    still_ = false;
  }
}

void PictureRecorder::spoil() {
  still_ = false;
}

bool PictureRecorder::finish(int cursorRow, int cursorCol, TextAttribute attribute,
                             RgbColour foreground, RgbColour background, bool coloursSet) {
  bool picture = still() && !screen_.empty();
  frame_.clearsFirst = cleared_;
  frame_.cursorRow = cursorRow;
  frame_.cursorCol = cursorCol;
  // These lookups can add the final colours to the table, or find it full, so the table is checked
  // only afterwards and the encoder built last.
  frame_.colours =
      ColourState(attribute, screen_.rgbIndex(foreground), screen_.rgbIndex(background));
  frame_.writesColours = coloursSet || !defaultColoursOnly_ || attribute != 7 ||
                         foreground != kNoRgb || background != kNoRgb;
  picture = picture && !screen_.rgbTableFull();
  recording_ = false;
  if (!picture) {
    release();
    return false;
  }
  encoder_ = std::make_unique<RowEncoder>(screen_, frame_, *target_);
  return true;
}

bool PictureRecorder::nextBytes(std::string& out) {
  if (encoder_ == nullptr) return false;
  if (encoder_->next(out)) return true;
  // With the encoder gone, further calls return false and size() gives 0.
  release();
  return false;
}

std::uint64_t PictureRecorder::size() {
  return encoder_ != nullptr ? encoder_->size() : 0;
}

void PictureRecorder::release() {
  encoder_.reset();
  // A new screen is assigned because begin() would only clear the vectors and keep their capacity.
  screen_ = FinalScreen();  // gives back the cells' memory
  recording_ = false;
}

}  // namespace kestralo
