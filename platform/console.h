// Console output: lines, columns, colours and the cursor, on a terminal or into a transcript.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestralo::platform {

// Writes bytes to the console's destination; returns false, with errno set to the reason,
// once the destination is gone.
using ConsoleSink = std::function<bool(std::string_view)>;
// The number of columns of the terminal the console shows on, as it stands now; 0 when it
// is not known.
using ConsoleWidth = std::function<int()>;

// The console keeps track of the cursor's column on the current line (from 1). Each
// character counts as one column; the continuation bytes of a UTF-8 character take none.
//
// On a terminal, column moves, colours and the cursor shape become ANSI sequences and every
// byte is shown as it is printed. Anywhere else (a pipe or a file), the console keeps the
// current line as it would stand on the screen and writes it when the line ends: the
// transcript holds the finished lines, each ending in CR LF, with no control sequences and
// no intermediate repaints.
class Console {
 public:
  Console(ConsoleSink sink, bool terminal, ConsoleWidth width = {});
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  bool isTerminal() const { return terminal_; }
  // The terminal's columns as they stand now; 0 anywhere else, or when the terminal does not
  // tell: a line of any length then stands as one line.
  int width() const { return terminal_ && width_ ? width_() : 0; }

  // Prints the bytes at the cursor, without a line end.
  void print(std::string_view text);
  // Ends the line: CR LF.
  void endLine();
  // Prints blanks until the cursor stands at `column`. When the cursor already stands
  // beyond it, the line is ended first and the blanks go on the new line.
  void tabTo(int column);
  int column() const { return column_; }
  // Moves the cursor to `column` of the current line.
  void moveToColumn(int column);
  // Blanks the current line from the cursor to its end; the cursor stays.
  void clearToEndOfLine();

  // PC colours: foreground 0-15 (8 is intensity), background 0-7.
  void setColours(int foreground, int background);
  // Makes the cursor visible, shaped by the PC scan lines it covers (0 top to 7 bottom).
  void showCursor(int firstScanLine, int lastScanLine);
  // The bytes that give a terminal back its own colours and cursor shape; empty elsewhere.
  std::string resetSequence() const;
  // Gives the terminal back its own colours and cursor shape (only if they were changed).
  void restore();

  // Writes what is buffered; a transcript line still open stays open.
  void flush();
  // The system's reason why the destination stopped taking bytes; 0 while it takes them all.
  int failure() const { return failure_; }

 private:
  void emit(std::string_view bytes);
  void putTranscript(std::string_view text);

  ConsoleSink sink_;
  bool terminal_;
  ConsoleWidth width_;
  bool sinkBroken_ = false;
  int failure_ = 0;
  bool changedLook_ = false;
  int column_ = 1;
  std::string buffer_;
  // Transcript mode: the characters of the current line, one entry per column.
  std::vector<std::string> cells_;
};

}  // namespace kestralo::platform
