// The command line: its text, the help screen, the switches and the file pattern.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "picture/display_target.h"
#include "picture/terminal_art.h"

namespace kestralo {

// The switches, filled once from the command line before any file is touched.
struct Options {
  bool linear = false;           // /L
  bool compressSpaces = false;   // /S
  bool preserveUnknown = false;  // /P
  bool overwrite = false;        // /O
  bool finalScreen = false;      // /Z: a still picture is written again from its final screen
  bool binaryFiles = false;      // /B: files that begin as a known binary format are converted too
  int width = 0;  // the number after the first /W; 0 when it has none or one too large to read
  // /Tname or --target=name: the display the output is for; either implies /Z.
  const DisplayTarget* target = &kDosTarget;
  bool targetNamed = false;  // a target was named, so terminal art is written for it
  // --input=terminal|dos: every drawing read as terminal art or as DOS art; by what it holds
  // without the switch.
  InputReading input = InputReading::automatic;
};

// The help screen, one entry per line (each is printed with a CR LF line end).
extern const std::array<std::string_view, 22> kHelpLines;
// The lines that "--help" shows after the help screen: /Z, /B, /T and the display targets, the
// forms for POSIX shells, their options and the exit statuses.
extern const std::array<std::string_view, 44> kShellHelpLines;
// What "--version" shows: the program's name and version.
extern const std::string_view kVersionLine;

// The arguments joined with single blanks, cut at a CR or NUL byte, with the leading blanks
// removed and a-z turned into A-Z. Trailing blanks stay.
std::string formCommandText(const std::vector<std::string>& arguments);

// Whether the command line asks for the help screen: it is blank, or holds a "?" anywhere.
bool wantsHelp(std::string_view commandText);

struct CommandLine {
  std::string optionWords;  // every option word, in order, each followed by one blank
  Options options;
  std::string fileSpec;  // the file pattern for the directory search
  // Whether anything but option words and blanks was left for the pattern: the command text
  // names files, besides giving switches.
  bool patternGiven = false;
  // The name after the first /T when it names no display target (an empty /T names none).
  std::optional<std::string> unknownTarget;
  // The first /W word ("/W6000") when its number is no width of 8 to 4096 columns.
  std::optional<std::string> unusableWidth;
};

// Takes the option words out of the command text, recognises the switches and forms the
// file pattern from what is left.
CommandLine parseCommandLine(std::string_view commandText);

// Reads a decimal number the way the /W switch does: blanks skipped, an optional sign,
// digits with at most one decimal point, an optional exponent ("E" or "D", optional sign,
// digits), up to the first byte that cannot continue it. Text without digits reads as 0.
// The value is rounded to the nearest integer, halves to the even neighbour. Returns
// nothing when the result does not fit 16 bits.
std::optional<int> readWidthNumber(std::string_view text);

}  // namespace kestralo
