// The recording of a still picture while its input is read. The interpreter reads the input
// as it always does; its text is drawn into a final screen as well, and the recorder checks
// as it goes that the input is a still picture:
//   - it never draws on a row above the lowest row it has drawn on
//     (drawing over a cell of that row is fine: the final screen keeps the last character);
//   - it never clears the screen after its first visible character (before it, a clear on
//     a black background is kept as the output's first bytes);
//   - it uses no erase, insert, delete or scroll-region sequence, and with /P it holds no
//     unrecognised sequence.
// An input that draws nothing is no picture either. A picture whose cells would take more
// than the limit is not recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ansi/colours.h"
#include "picture/final_screen.h"
#include "picture/row_encoder.h"

namespace kestralo {

class PictureRecorder {
 public:
  PictureRecorder();
  ~PictureRecorder();
  PictureRecorder(const PictureRecorder&) = delete;
  PictureRecorder& operator=(const PictureRecorder&) = delete;

  // Starts recording a picture of `width` columns, whose cells may take `byteLimit` bytes, to
  // be written for `target`; `iceColours` tells that blink shows as a bright background.
  void begin(int width, std::size_t byteLimit, const DisplayTarget& target = kDosTarget,
             bool iceColours = false);
  bool recording() const { return recording_; }
  // Whether the input is still a still picture as far as it has been read.
  bool still() const { return recording_ && still_; }

  // Glyphs drawn from a cell on, all within its row, in the colours given.
  void draw(int row, int col, const unsigned char* glyphs, std::size_t count,
            TextAttribute attribute, RgbColour foreground, RgbColour background);
  // The screen is cleared (ESC[2J, form feed), on a black background or another.
  void clearScreen(bool blackBackground);
  // A sequence that a final screen cannot hold.
  void spoil();

  // The end of the input, with its final cursor and colours: whether it is a still picture,
  // which nextBytes then gives, rewritten. `coloursSet` tells whether the input set colours.
  bool finish(int cursorRow, int cursorCol, TextAttribute attribute, RgbColour foreground,
              RgbColour background, bool coloursSet);
  // The next part of the rewrite; false once all of it has been given.
  bool nextBytes(std::string& out);
  // The bytes of the whole rewrite, after finish found a still picture.
  std::uint64_t size();
  // Ends the recording and gives back the screen's memory.
  void release();

 private:
  FinalScreen screen_;
  bool recording_ = false;
  bool still_ = false;
  bool cleared_ = false;
  bool visible_ = false;            // anything but blanks on black has been drawn
  bool defaultColoursOnly_ = true;  // every cell drawn so far is in 7 on 0
  PictureFrame frame_;
  const DisplayTarget* target_ = &kDosTarget;
  std::unique_ptr<RowEncoder> encoder_;
};

}  // namespace kestralo
