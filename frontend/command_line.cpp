/*
 * Holds the help texts and turns the arguments left for the command text into a CommandLine.
 * formCommandText joins them into one upper-case string, wantsHelp tests it, and parseCommandLine
 * cuts out the parts that start with "/", reads the switches from them and takes the rest as the
 * file specification. The switches are matched in capitals only, so the text has to come through
 * formCommandText first.
 */
#include "frontend/command_line.h"

#include <algorithm>

#include "ansi/colours.h"

namespace kestralo {

// The /W range in these lines is plain text, while parseCommandLine checks against kMinWidth and
// kMaxWidth; a change of those limits has to be made here too.
const std::array<std::string_view, 22> kHelpLines = {
    "ANSI file optimizer version 0.90 alpha",
    "Compresses ANSI files to smaller sizes without affecting their look!",
    "",
    "KESTRALO <filespec> [/L [/S]] [/Wxx] [/P] [/O] [/Z] [/B]",
    "",
    "  <filespec>..The files with ANSI codes.  May have a directory part.",
    "  /L..........Linear ANSI (non-animated ANSI displaying in top-down order)",
    "              mode for better compression.  Lines are also ended with a",
    "              black background set, to make scrolling ANSIs look better.",
    "              May have weird results on animated ANSIs.  Use at your own risk!",
    "  /S..........Compress spaces and invisible characters.  Must be used with",
    "              the /L option.  May not work on all animated ANSI's.",
    "  /Wxx........The width of the ANSI (8-4096).  Default is 80 columns.",
    "  /P..........Preserve ANSI codes not recognized by KESTRALO. (very rare!)",
    "  /O..........Overwrite existing *.NEW output files.",
    "",
    "OUTPUT: Optimized ANSI files get the suffix '.NEW' in current directory.",
    "WARNING: This compressor may not work on all ANSI files and can actually",
    "         introduce defects.  Please carefully review the output files if",
    "         plan on replacing the original ANSI files!",
    "NO WARRANTY: This program comes with no warranty, and is only guaranteed",
    "             to use up space on your hard disk.  Use at your own risk!",
};

const std::array<std::string_view, 44> kShellHelpLines = {
    "",
    "  /Z..........Smallest output: a still picture (drawn top-down, never",
    "              cleared) is written again from its final screen, to show the",
    "              same on DOS screens and in terminals.  Others as without /Z.",
    "  /B..........Also convert files that begin as a picture, archive, sound or",
    "              program (PNG, GIF, ZIP, ELF...); they are skipped otherwise.",
    "  /Tname......The display the output is for (implies /Z); also --target=name:",
    "    dos       DOS, the art viewers and CP437 terminals (the default)",
    "    syncterm  as dos, with REP (ESC[nb) for runs: for SyncTERM and",
    "              xterm-class terminals only, e.g. kestralo art.ans /Tsyncterm",
    "    utf8      UTF-8 terminals of any width from the picture's up, in exact",
    "              24-bit colours: kestralo art.ans --target=utf8, then",
    "              cat art.NEW in the terminal",
    "    utf8-16   as utf8, in the terminal's own 16 colours:",
    "              kestralo - --target=utf8-16 <art.ans >art.txt",
    "              Other inputs than still pictures come out in UTF-8 and the",
    "              target's colours, but may not look right in a terminal.",
    "",
    "On a POSIX shell:",
    "kestralo NAME... [switches]  Files and patterns with \"/\" between folders,",
    "                             as *.ans or 'art/*', in any folder, converted",
    "                             in turn into the current directory.",
    "                             Switches may stand anywhere.",
    "kestralo - [switches]        Filter: standard input to standard output.",
    "kestralo -- NAME...          Every argument after \"--\" is a name or pattern.",
    "kestralo --help, -h          This help.",
    "kestralo --version           The version.",
    "",
    "Options (anywhere before \"--\"; short ones may be bundled, as -rq):",
    "  -d DIR, --dest=DIR   Outputs into the folder DIR under the inputs' own names;",
    "                       with -r the tree below each folder named is mirrored.",
    "  -i, --in-place       Replace each input by its output when that is smaller,",
    "                       keeping mode and times; links are not replaced.",
    "  -p, --preserve       Outputs keep the inputs' mode and times (owner as root).",
    "  -n, --dry-run        Everything but writing: the same lines, no file touched.",
    "  -q, --quiet          Only the errors and the total.",
    "  -r, --recursive      Walk the folders named: the files a pattern given too",
    "                       selects (default *.ANS), hidden ones and links left out.",
    "  -j N, --jobs=N       Convert N files at once (default: the processors).",
    "  --input=terminal|dos Read every drawing as terminal art (UTF-8 text in",
    "                       xterm colours) or as DOS art; else each by its bytes.",
    "Not together: -i and -d; -i, -d, -p, -n or -r and \"-\".",
    "Exit status: 0 every file converted or skipped, 1 a file failed or was",
    "refused, 2 a wrong command line, 130 Escape or Ctrl-C, 128+N signal N.",
};

// KESTRALO_VERSION has to be a string literal, because the two are joined by standing side by
// side.
const std::string_view kVersionLine = "kestralo " KESTRALO_VERSION;

std::string formCommandText(const std::vector<std::string>& arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  // The command tail ends at its first CR or NUL.
  tail.resize(std::min(tail.find_first_of(std::string_view("\r\0", 2)), tail.size()));
  // For a tail that is empty or all blanks the search gives npos; the min turns it into size(),
  // where substr returns an empty string instead of throwing.
  std::string commandText = tail.substr(std::min(tail.find_first_not_of(' '), tail.size()));
  for (char& c : commandText) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return commandText;
}

bool wantsHelp(std::string_view commandText) {
  // A "?" anywhere asks for help, so it cannot serve as a wildcard in the command text: "ART?.ANS"
  // brings up the help.
  return commandText.find_first_not_of(' ') == std::string_view::npos ||
         commandText.find('?') != std::string_view::npos;
}

CommandLine parseCommandLine(std::string_view commandText) {
  CommandLine result;
  // A blank at each end: every option word then ends at a blank or a "/", and there is
  // always a blank after the last one.
  std::string working = " " + std::string(commandText) + " ";

  // Moves one option word per turn: " ART/L/S " gives "/L " and leaves " ART/S ", then gives "/S "
  // and leaves " ART ". In "/W 80" the blank ends the word, so the 80 stays behind in the file
  // specification.
  for (std::size_t p = working.find('/'); p != std::string::npos; p = working.find('/')) {
    std::size_t slash = working.find('/', p + 1);
    std::size_t blank = working.find(' ', p + 1);
    // The blank at the end is never erased, so blank is always found. The end lies past p, so each
    // turn removes at least the "/" and the loop comes to an end.
    std::size_t end = (slash != std::string::npos && slash < blank) ? slash : blank;
    result.optionWords.append(working, p, end - p);
    result.optionWords += ' ';
    working.erase(p, end - p);
  }

  // Every option word holds one "/", at its start, so a switch counts by the first letter
  // after its slash.
  std::string_view words = result.optionWords;
  Options& options = result.options;
  options.linear = words.find("/L") != std::string_view::npos;
  options.preserveUnknown = words.find("/P") != std::string_view::npos;
  options.compressSpaces = words.find("/S") != std::string_view::npos;
  options.overwrite = words.find("/O") != std::string_view::npos;
  options.finalScreen = words.find("/Z") != std::string_view::npos;
  options.binaryFiles = words.find("/B") != std::string_view::npos;
  if (std::size_t w = words.find("/W"); w != std::string_view::npos) {
    // Only the first /W counts. The text passed runs on into the following words, but the number
    // stops at their "/": "80 /P " reads as 80.
    const std::optional<int> number = readWidthNumber(words.substr(w + 2));
    // A number outside the limits is stored all the same, and one that does not fit becomes 0, so
    // unusableWidth has to be looked at before width is used. "/W99999" gives width 0 and
    // unusableWidth "/W99999".
    options.width = number.value_or(0);
    if (!number || *number < kMinWidth || *number > kMaxWidth) {
      result.unusableWidth = std::string(words.substr(w, words.find(' ', w) - w));
    }
  }
  if (std::size_t t = words.find("/T"); t != std::string_view::npos) {
    const std::string_view rest = words.substr(t + 2);
    const std::string_view name = rest.substr(0, rest.find(' '));
    const DisplayTarget* target = findDisplayTarget(name);
    if (target != nullptr) {
      options.target = target;
      options.targetNamed = true;
      // Naming a known target switches this on even without /Z; an unknown name leaves the options
      // as they were.
      options.finalScreen = true;
    } else {
      result.unknownTarget = std::string(name);
    }
  }

  std::size_t first = working.find_first_not_of(' ');
  if (first != std::string::npos) {
    // Only the outer blanks go, so "ART /L B" leaves the single specification "ART  B", with both
    // inner blanks.
    result.fileSpec = working.substr(first, working.find_last_not_of(' ') - first + 1);
    result.patternGiven = true;
  }
  // Only the name part can hold an extension: a "." of a folder part (..\PACK\*) is none.
  const std::size_t namePart = result.fileSpec.rfind('\\') + 1;  // 0 without a folder part
  // "ART" becomes "ART.ANS", while "ART." stays as it is because it has a point.
  if (result.fileSpec.find('.', namePart) == std::string::npos) result.fileSpec += ".ANS";
  return result;
}

// Works on decimal digits, not floating point, so that ties are seen exactly when rounding. Blanks
// between digits are skipped ("1 3 2" is 132). Text without a number gives 0; nullopt means a
// value that is too large or too small.
std::optional<int> readWidthNumber(std::string_view text) {
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  auto isDigit = [&] { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };

  // The value is kept exactly: its digits and the power of ten of the last one.
  bool negative = false;
  std::string digits;
  long long exponent = 0;
  constexpr long long kExponentLimit = 1'000'000;

  skipBlanks();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool seenPoint = false;
  for (;; ++i) {
    skipBlanks();
    if (isDigit()) {
      // Leading zeros are not stored, but those after the point still lower the exponent: "0.05"
      // gives digits "5" and exponent -2.
      if (!digits.empty() || text[i] != '0') digits += text[i];
      if (seenPoint) --exponent;
    } else if (i < text.size() && text[i] == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (i < text.size() && (text[i] == 'E' || text[i] == 'D')) {
    ++i;
    skipBlanks();
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    long long written = 0;
    for (skipBlanks(); isDigit(); ++i, skipBlanks()) {
      // The cap keeps a long row of exponent digits from overflowing; the value before the cap is
      // at most 10,000,009.
      written = std::min(written * 10 + (text[i] - '0'), kExponentLimit);
    }
    exponent += negativeExponent ? -written : written;
  }
  if (digits.empty()) return 0;

  // Split into the integer part and the fraction, then round half to even.
  long long integerLength = static_cast<long long>(digits.size()) + exponent;
  if (integerLength > 6) return std::nullopt;  // at least 1,000,000
  long long magnitude = 0;
  // Places past the written digits count as zeros: "12E2" has digits "12" and integerLength 4,
  // which makes 1200.
  for (long long k = 0; k < integerLength; ++k) {
    magnitude = magnitude * 10 + (k < static_cast<long long>(digits.size()) ? digits[k] - '0' : 0);
  }
  std::string_view fraction;
  std::size_t leadingZeros = 0;  // zeros between the point and the first written digit
  if (integerLength >= 0) {
    if (integerLength < static_cast<long long>(digits.size())) {
      fraction = std::string_view(digits).substr(static_cast<std::size_t>(integerLength));
    }
  } else {
    fraction = digits;
    // With a zero right after the point the fraction is below 0.1, so the rounding step skips it.
    leadingZeros = static_cast<std::size_t>(-integerLength);
  }
  if (!fraction.empty() && leadingZeros == 0) {
    bool above = fraction.find_first_not_of('0', 1) != std::string_view::npos;
    // A tie goes to the even neighbour: "80.5" stays 80 and "81.5" becomes 82, but "80.51" has a
    // further digit other than 0 and becomes 81.
    if (fraction[0] > '5' || (fraction[0] == '5' && (above || magnitude % 2 == 1))) ++magnitude;
  }
  long long value = negative ? -magnitude : magnitude;
  // Checked after rounding, since that can cross the limit: "32767.5" rounds to 32768 and is
  // refused. The result has to fit a signed 16-bit number.
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace kestralo
