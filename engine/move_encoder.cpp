// The cursor-movement encoder: the shortest of a fixed set of candidate moves from where the
// output has left the terminal's cursor to where the model wants the next character.
//
// The candidates' lengths are computed first and only the winner is built, so a losing
// line-feed or space candidate over thousands of rows costs nothing.
#include <cstdlib>
#include <cstring>

#include "ansi/byte_forms.h"
#include "engine/engine.h"
#include "engine/hot_path.h"

namespace kestralo {
namespace {

using forms::countedLength;
using forms::rightFromFirstLength;

enum class Candidate { none, absolute, relative, lineFeed, space };

struct Choice {
  Candidate kind = Candidate::none;
  int length = 0;

  // Later candidates win ties; an empty candidate never wins.
  void consider(Candidate candidate, int candidateLength) {
    if (candidateLength == 0) return;
    if (kind == Candidate::none || length >= candidateLength) {
      kind = candidate;
      length = candidateLength;
    }
  }
};

int verticalLength(int dr) {
  return dr == 0 ? 0 : countedLength(std::abs(dr));
}
int horizontalLength(int dc) {
  return dc == 0 ? 0 : countedLength(std::abs(dc));
}

char* writeVertical(char* p, int dr) {
  if (dr > 0) return forms::writeCounted(p, dr, 'B');
  if (dr < 0) return forms::writeCounted(p, -dr, 'A');
  return p;
}

char* writeHorizontal(char* p, int dc) {
  if (dc > 0) return forms::writeCounted(p, dc, 'C');
  if (dc < 0) return forms::writeCounted(p, -dc, 'D');
  return p;
}

char* writeRepeated(char* p, std::size_t count, char c) {
  std::memset(p, c, count);
  return p + count;
}

// The line-feed candidate without its SGR part; `linear` only changes the dr = 0 case,
// which in normal mode is the same CR-and-right form.
int lineFeedLength(int dr, int fromCol, int toCol) {
  const int carriageReturn = fromCol != 1 ? 1 : 0;
  if (dr >= 0) return carriageReturn + dr + rightFromFirstLength(toCol);
  if (toCol == 1) return carriageReturn + countedLength(-dr);
  return 0;
}

char* writeLineFeed(char* p, int dr, int fromCol, int toCol) {
  if (fromCol != 1) *p++ = '\r';
  if (dr >= 0)
    return forms::writeRightFromFirst(writeRepeated(p, static_cast<std::size_t>(dr), '\n'), toCol);
  return forms::writeCounted(p, -dr, 'A');
}

}  // namespace

void Engine::writeMove(int fromRow, int fromCol, int toRow, int toCol) {
  if (fromRow == toRow && fromCol == toCol) return;

  // A row outside the scroll region cannot be reached reliably by relative moves.
  if (fromRow < model.scrollTop || toRow < model.scrollTop || fromRow > model.scrollBottom ||
      toRow > model.scrollBottom) {
    reserveOutput(forms::kMaxFormLength);
    outPos_ = forms::writeAbsolute(outPos_, toRow, toCol);
    emit.row = toRow;
    emit.col = toCol;
    return;
  }

  // The input positioned its cursor absolutely: the output does so once as well.
  if (emit.positionMode == kAbsolutePending) {
    reserveOutput(forms::kMaxFormLength);
    outPos_ = forms::writeAbsolute(outPos_, toRow, toCol);
    emit.positionMode = kAbsoluteUsable;
    emit.row = toRow;
    emit.col = toCol;
    return;
  }

  const int dr = toRow - fromRow;
  const int dc = toCol - fromCol;

  // The commonest moves, on the same row, chosen directly (the candidates below would choose
  // the same): to the right, see writeRightMove; back to column 1, the CR, a single byte.
  if (dr == 0) {
    if (dc > 0) {
      writeRightMove(fromCol, toCol);
      emit.row = toRow;
      return;
    }
    if (toCol == 1) {
      reserveOutput(1);
      put('\r');
      emit.row = toRow;
      emit.col = toCol;
      return;
    }
  }

  const int relativeLength = verticalLength(dr) + horizontalLength(dc);
  Choice best;

  if (!options.linear) {
    if (emit.positionMode == kAbsoluteUsable)
      best.consider(Candidate::absolute, forms::absoluteLength(toRow, toCol));
    best.consider(Candidate::relative, relativeLength);
    best.consider(Candidate::lineFeed, lineFeedLength(dr, fromCol, toCol));

    reserveOutput(static_cast<std::size_t>(best.length) + forms::kMaxFormLength);
    switch (best.kind) {
      case Candidate::absolute: outPos_ = forms::writeAbsolute(outPos_, toRow, toCol); break;
      case Candidate::relative: outPos_ = writeHorizontal(writeVertical(outPos_, dr), dc); break;
      default: outPos_ = writeLineFeed(outPos_, dr, fromCol, toCol); break;
    }
    emit.row = toRow;
    emit.col = toCol;
    return;
  }

  // Linear mode: downward moves are line feeds, sent with a black background; rightward
  // moves may be spaces while the background in force is black.
  best.consider(Candidate::relative, dr > 0 ? 0 : relativeLength);

  const Colours entry = coloursOf(emit);
  if (spacesMayMove(entry.attribute, entry.backgroundRgb)) {
    int spaceLength = 0;
    if (dr == 0 && dc > 0) spaceLength = dc;
    if (dr > 0) spaceLength = (fromCol != 1 ? 1 : 0) + dr + (toCol - 1);
    best.consider(Candidate::space, spaceLength);
  }

  // The black background keeps the foreground in force, its RGB colour included.
  char blackBackground[kColourBytesMax];
  std::size_t blackBackgroundLength = 0;
  Colours coloursAfterBlack = entry;
  if (dr > 0) {
    blackBackgroundLength =
        colourBytes({entry.attribute & 0x8F, entry.foregroundRgb, kNoRgb}, blackBackground);
    coloursAfterBlack = coloursOf(emit);
    setColours(emit, entry);
  }
  best.consider(Candidate::lineFeed,
                static_cast<int>(blackBackgroundLength) + lineFeedLength(dr, fromCol, toCol));

  // The chosen candidate's length is exact; the margin covers the fixed forms.
  reserveOutput(static_cast<std::size_t>(best.length) + forms::kMaxFormLength);
  switch (best.kind) {
    case Candidate::relative: outPos_ = writeHorizontal(writeVertical(outPos_, dr), dc); break;
    case Candidate::space:
      if (dr == 0) {
        outPos_ = writeRepeated(outPos_, static_cast<std::size_t>(dc), ' ');
      } else {
        if (fromCol != 1) put('\r');
        outPos_ = writeRepeated(outPos_, static_cast<std::size_t>(dr), '\n');
        outPos_ = writeRepeated(outPos_, static_cast<std::size_t>(toCol - 1), ' ');
      }
      break;
    default:
      std::memcpy(outPos_, blackBackground, blackBackgroundLength);
      outPos_ = writeLineFeed(outPos_ + blackBackgroundLength, dr, fromCol, toCol);
      if (dr > 0) setColours(emit, coloursAfterBlack);
      break;
  }
  emit.row = toRow;
  emit.col = toCol;
}

void Engine::encodeMove(int fromRow, int fromCol, int toRow, int toCol, std::string& out) {
  if (fromRow == toRow && fromCol == toCol) return;
  beginOutput();
  writeMove(fromRow, fromCol, toRow, toCol);
  appendOutputTo(out);
}

}  // namespace kestralo
