#include "platform/console.h"

#include <cerrno>
#include <utility>

namespace kestralo::platform {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, white) to the ANSI order.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool isContinuationByte(unsigned char c) {
  return c >= 0x80 && c < 0xC0;
}

// Above this the buffer goes out even in the middle of a line.
constexpr std::size_t kFlushThreshold = 4096;

}  // namespace

Console::Console(ConsoleSink sink, bool terminal, ConsoleWidth width)
    : sink_(std::move(sink)), terminal_(terminal), width_(std::move(width)) {}

Console::~Console() {
  if (!terminal_ && !cells_.empty()) {
    // A line that never ended is still written, as it stands.
    for (const std::string& cell : cells_) buffer_ += cell;
    cells_.clear();
  }
  flush();
}

void Console::emit(std::string_view bytes) {
  buffer_ += bytes;
  if (buffer_.size() >= kFlushThreshold) flush();
}

void Console::flush() {
  if (buffer_.empty()) return;
  if (!sinkBroken_ && !sink_(buffer_)) {
    sinkBroken_ = true;
    failure_ = errno != 0 ? errno : EIO;
  }
  buffer_.clear();
}

void Console::putTranscript(std::string_view text) {
  for (unsigned char c : text) {
    if (isContinuationByte(c) && column_ > 1 &&
        static_cast<std::size_t>(column_ - 1) <= cells_.size()) {
      cells_[column_ - 2].push_back(static_cast<char>(c));
      continue;
    }
    if (cells_.size() < static_cast<std::size_t>(column_)) cells_.resize(column_, " ");
    cells_[column_ - 1].assign(1, static_cast<char>(c));
    ++column_;
  }
}

void Console::print(std::string_view text) {
  if (terminal_) {
    emit(text);
    for (unsigned char c : text) {
      if (!isContinuationByte(c)) ++column_;
    }
  } else {
    putTranscript(text);
  }
}

void Console::endLine() {
  if (!terminal_) {
    for (const std::string& cell : cells_) buffer_ += cell;
    cells_.clear();
  }
  buffer_ += "\r\n";
  column_ = 1;
  flush();
}

void Console::tabTo(int column) {
  if (column_ > column) endLine();
  if (column_ < column) print(std::string(column - column_, ' '));
}

void Console::moveToColumn(int column) {
  if (column < 1) column = 1;
  if (terminal_) emit("\x1b[" + std::to_string(column) + "G");
  column_ = column;
}

void Console::clearToEndOfLine() {
  if (terminal_) {
    emit("\x1b[K");
  } else if (cells_.size() >= static_cast<std::size_t>(column_)) {
    cells_.resize(column_ - 1);
  }
}

void Console::setColours(int foreground, int background) {
  if (!terminal_) return;
  std::string sequence = "\x1b[0";
  if (foreground & 8) sequence += ";1";
  sequence += ";3" + std::to_string(kAnsiColour[foreground & 7]);
  sequence += ";4" + std::to_string(kAnsiColour[background & 7]) + "m";
  emit(sequence);
  changedLook_ = true;
}

void Console::showCursor(int firstScanLine, int lastScanLine) {
  if (!terminal_) return;
  // A cursor in the lower half of the cell is an underline, a taller one a block; the PC
  // cursor blinks.
  bool underline = firstScanLine >= 4 && lastScanLine >= firstScanLine;
  emit(underline ? "\x1b[?25h\x1b[3 q" : "\x1b[?25h\x1b[1 q");
  changedLook_ = true;
}

std::string Console::resetSequence() const {
  return terminal_ ? "\x1b[0m\x1b[0 q\x1b[?25h" : "";
}

void Console::restore() {
  if (!changedLook_) return;
  emit(resetSequence());
  changedLook_ = false;
  flush();
}

}  // namespace kestralo::platform
