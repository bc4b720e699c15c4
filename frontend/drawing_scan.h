// What a drawing's bytes tell before it is converted: where its picture ends, how its lines
// end, whether it holds bytes that the art viewers draw and DOS does not, and how wide its
// widest row is. The viewers read a file in these ways where DOS's console reads it another:
//   - Ctrl-Z (26) ends the picture: DOS's `type`, the viewers and the editors stop there;
//   - a file with LF but no CR anywhere was saved on a system whose line end is LF alone, and
//     each LF is read as CR LF;
//   - BEL (7) and FF (12) are glyphs to the viewers (a bullet and the female sign), controls to
//     DOS.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestralo {

struct DrawingFacts {
  std::uint64_t pictureLength = 0;  // the bytes before the first Ctrl-Z, or all of them
  bool lineFeedsAlone = false;      // LF but no CR anywhere
  bool viewerGlyphs = false;        // BEL or FF before the first Ctrl-Z
  // The columns of the widest row of the picture, counted between line ends (glyphs and the
  // cursor's moves along its row); only counted when lineFeedsAlone.
  int widestRow = 0;
};

// Reads a drawing in parts of any size, in order.
class DrawingScan {
 public:
  void scan(std::string_view bytes);
  // The facts, once every part has been scanned.
  DrawingFacts finish();

 private:
  void countColumns(std::string_view bytes);

  enum class State : std::uint8_t { text, escape, sequence };

  DrawingFacts facts_;
  bool pictureEnded_ = false;
  bool carriageReturn_ = false;
  bool lineFeed_ = false;
  // The count of columns, which runs ahead of knowing whether the file holds a CR: it stops
  // at the first CR.
  State state_ = State::text;
  long long column_ = 0;
  long long widest_ = 0;
  int number_ = 0;
  bool firstNumber_ = true;
};

}  // namespace kestralo
