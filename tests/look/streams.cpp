/*
 * Builds random byte streams for the tests and runs the engine over a stream piece by piece. The
 * generators draw their choices from the caller's mt19937 through uniform, so the generator's
 * state and the arguments fix a stream; a draw added, removed or moved changes what follows for
 * the same seed. Small helpers write one piece each, and the two art generators string such pieces
 * together by weight. convertInChunks stands apart: it uses no randomness and makes a new Engine
 * for each call.
 */
#include "streams.h"

#include <algorithm>
#include <iterator>

namespace kestralo::look {
namespace {

// Both ends are included, and low must not exceed high. The standard leaves the distribution's
// method to the library, so one seed may give different streams under different standard
// libraries.
int uniform(std::mt19937& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

bool chance(std::mt19937& random, int percent) {
  return uniform(random, 1, 100) <= percent;
}

std::string csi(std::string_view parameters, char final) {
  std::string sequence = "\x1b[";
  sequence += parameters;
  sequence += final;
  return sequence;
}

// A count as art writes it: often none, sometimes 0 or 1, mostly small.
std::string count(std::mt19937& random, int most) {
  // Half of the counts come from the default branch, which needs most to be at least 2; the
  // smallest fixed value passed here is 3.
  switch (uniform(random, 0, 5)) {
    case 0: return "";
    case 1: return "0";
    case 2: return "1";
    default: return std::to_string(uniform(random, 2, most));
  }
}

// Text bytes: printable ASCII and CP437 drawing characters mostly, any non-control byte
// (NUL, 26, 255, ...) now and then.
std::string textRun(std::mt19937& random) {
  std::string run;
  const int length = uniform(random, 1, 12);
  for (int i = 0; i < length; ++i) {
    int c = 0;
    switch (uniform(random, 0, 9)) {
      case 0: c = 32; break;
      case 1:
        // Bytes that would act as controls (BEL, BS, TAB, LF, FF, CR, ESC) are drawn again, so
        // that a run stays text. The number of draws therefore varies.
        do c = uniform(random, 0, 255);
        while (c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 27);
        break;
      case 2:
      case 3: c = uniform(random, 176, 223); break;
      default: c = uniform(random, 33, 126); break;
    }
    run.push_back(static_cast<char>(c));
  }
  return run;
}

std::string colours(std::mt19937& random) {
  static constexpr const char* kValues[] = {"0",  "1",  "5",  "7",  "8",  "",   "30", "31", "32",
                                            "33", "34", "35", "36", "37", "40", "41", "42", "43",
                                            "44", "45", "46", "47", "4",  "22", "?5"};
  std::string parameters;
  // No values at all gives ESC[m, and an empty value gives forms such as "1;" or ";31", since the
  // separators are written either way.
  const int n = uniform(random, 0, 4);
  for (int i = 0; i < n; ++i) {
    if (i > 0) parameters += ';';
    parameters += kValues[uniform(random, 0, static_cast<int>(std::size(kValues)) - 1)];
  }
  return csi(parameters, 'm');
}

// A true-colour sequence: mostly "ESC[0;R;G;Bt" or "ESC[1;R;G;Bt" with values from a few
// colours (so that the same colour comes again), now and then any value, with leading zeros,
// or a form the screen does not take.
std::string trueColour(std::mt19937& random) {
  static constexpr int kLevels[] = {0, 7, 84, 128, 168, 255};
  auto value = [&] {
    if (chance(random, 80)) return std::to_string(kLevels[uniform(random, 0, 5)]);
    std::string digits = std::to_string(uniform(random, 0, 255));
    return chance(random, 20) ? "0" + digits : digits;
  };
  std::string parameters = chance(random, 50) ? "0" : "1";
  for (int i = 0; i < 3; ++i) parameters += ';' + value();
  if (chance(random, 8)) {
    static constexpr const char* kOthers[] = {"1;256;0;0", "2;1;2;3", "1;2;3",   "0;1;2;3;4",
                                              "1;;2;3",    "",        "0;1;?2;3"};
    parameters = kOthers[uniform(random, 0, static_cast<int>(std::size(kOthers)) - 1)];
  }
  return csi(parameters, 't');
}

}  // namespace

std::string convertInChunks(std::string_view input, const Switches& switches,
                            std::size_t chunkSize) {
  Engine engine(EngineOptions{switches.linear, switches.compressSpaces, switches.preserveUnknown});
  engine.applyWidth(switches.width);
  engine.resetForFile();
  std::string output, chunkOutput;
  // The loop advances by chunkSize, which must be at least 1; substr cuts the last chunk short.
  for (std::size_t at = 0; at < input.size(); at += chunkSize) {
    // All of chunkOutput is added after each call with no clearing between, so this relies on
    // interpretChunk replacing its contents, not appending to them.
    engine.interpretChunk(input.substr(at, chunkSize), chunkOutput);
    output += chunkOutput;
  }
  // Emptied so that the last chunk's bytes cannot come out twice if finishFile appends. For empty
  // input the result is just what finishFile writes.
  chunkOutput.clear();
  engine.finishFile(chunkOutput);
  return output + chunkOutput;
}

std::string wellFormedArt(std::mt19937& random, int width, std::size_t pieces) {
  std::string art;
  for (std::size_t i = 0; i < pieces; ++i) {
    // Kinds 0 to 13 and 36 to 39 give text, 18 of 40 or 45%; 14 to 17 give colours, and each kind
    // from 18 to 35 has one chance in 40. A piece may add nothing, as kinds 29, 31 and 32 often
    // do.
    const int kind = uniform(random, 0, 39);
    if (kind < 14) {
      art += textRun(random);
    } else if (kind < 18) {
      art += chance(random, 30) ? trueColour(random) : colours(random);
    } else {
      switch (kind) {
        case 18: art += "\r\n"; break;
        case 19: art += "\r\n"; break;
        case 20: art += chance(random, 50) ? "\r" : "\n"; break;
        case 21: art += chance(random, 50) ? "\t" : "\b"; break;
        case 22: art += csi(count(random, 12), 'A'); break;
        case 23: art += csi(count(random, 12), 'B'); break;
        case 24: art += csi(count(random, width + 10), 'C'); break;
        case 25: art += csi(count(random, width + 10), 'D'); break;
        case 26: {
          std::string position;
          // Form 1 leaves out the row, as in ESC[;5H, and form 2 the column, as in ESC[7H. Either
          // number may be 0, and the column may pass the width by 5.
          const int form = uniform(random, 0, 3);
          if (form != 1) position += std::to_string(uniform(random, 0, 30));
          if (form != 2) position += ';' + std::to_string(uniform(random, 0, width + 5));
          art += csi(position, chance(random, 80) ? 'H' : 'f');
          break;
        }
        case 27: art += csi("", chance(random, 50) ? 's' : 'u'); break;
        case 28: art += csi(count(random, 3), 'K'); break;
        case 29:
          if (chance(random, 30)) art += csi(std::to_string(uniform(random, 0, 2)), 'J');
          break;
        case 30: {
          static constexpr char kEdits[] = {'L', 'M', '@', 'P'};
          art += csi(count(random, 6), kEdits[uniform(random, 0, 3)]);
          break;
        }
        case 31:
          if (chance(random, 25)) {
            // Top and bottom are drawn independently, so the bottom may lie above the top, as in
            // ESC[9;4r.
            const int top = uniform(random, 0, 12);
            art +=
                chance(random, 30)
                    ? csi(std::to_string(top), 'r')
                    : csi(std::to_string(top) + ';' + std::to_string(uniform(random, 0, 30)), 'r');
          }
          break;
        case 32:
          if (chance(random, 20)) art += "\f";
          break;
        case 33: art += "\x1bM"; break;
        case 35:
          // The literals are split because D and E are hexadecimal digits and would be read as
          // part of the \x escape. M, in the case above, is not one and needs no split.
          art += chance(random, 50) ? "\x1b"
                                      "D"
                                    : "\x1b"
                                      "E";
          break;
        case 34: {
          static constexpr const char* kIgnored[] = {"\x1b[?7h",  "\x1b[6n", "\x1b[=3h",
                                                     "\x1b[1;2t", "\x1b(",   "\a"};
          art += kIgnored[uniform(random, 0, static_cast<int>(std::size(kIgnored)) - 1)];
          break;
        }
        default: art += textRun(random); break;
      }
    }
  }
  return art;
}

std::string topDownArt(std::mt19937& random, int width, std::size_t pieces) {
  std::string art;
  for (std::size_t i = 0; i < pieces; ++i) {
    switch (uniform(random, 0, 12)) {
      case 0: art += colours(random); break;
      case 1: art += chance(random, 50) ? trueColour(random) : colours(random); break;
      case 2: art += "\r\n"; break;
      case 3: art += chance(random, 70) ? "\t" : "\n"; break;
      case 4: art += csi(count(random, width + 10), 'C'); break;
      case 5: art += csi(count(random, 4), 'B'); break;
      case 6:
        art += chance(random, 50) ? "\x1b"
                                    "D"
                                  : "\x1b"
                                    "E";
        break;
      default: art += textRun(random); break;
    }
  }
  return art;
}

std::string arbitraryBytes(std::mt19937& random, std::size_t length) {
  static constexpr char kFavourites[] = {
      '\x1b', '[', ';', '?', '0', '1', '3', '9', 'm', 'A', 'B', 'C', 'D',  'H',  'f',  's', 'u',
      'K',    'J', 'L', 'M', '@', 'P', 'r', 'n', 'E', 't', '5', '2', '\r', '\n', '\t', '\f'};
  std::string bytes(length, '\0');
  for (auto& c : bytes) {
    // The favourites also turn up among the other 40%, which may be any of the 256 values. Bytes
    // are drawn one by one, so a sequence may be cut off at the end.
    c = chance(random, 60)
            ? kFavourites[uniform(random, 0, static_cast<int>(std::size(kFavourites)) - 1)]
            : static_cast<char>(uniform(random, 0, 255));
  }
  return bytes;
}

}  // namespace kestralo::look
