// Terminal art in tmux: every file of ../shared/terminal-art (or of the folder that the
// environment variable KESTRALO_TERMINAL_ART names) that is terminal art comes out as
// the same picture as its input, at the picture's width and at a wider one, never larger than
// the input nor than the simple rewrite that ../shared/tools/simple_rewrite.py makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "final_screen_check.h"
#include "picture/display_target.h"
#include "picture/terminal_art.h"
#include "picture/terminal_reader.h"
#include "picture/terminal_writer.h"
#include "screen_renderer.h"
#include "tmux_screen.h"

namespace kestralo::look {
namespace {

constexpr int kWider = 17;  // columns more than the picture's in the wider pane

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A cell as it looks: a blank and a full block in one colour alike, a half block as its mirror
// with the colours swapped, and the foreground of a blank left out.
TerminalCell lookOf(TerminalCell cell) {
  auto swapped = [&](char32_t mirror) {
    if (cell.foreground == kOwnColour || cell.background == kOwnColour) return;
    cell.character = mirror;
    std::swap(cell.foreground, cell.background);
  };
  if (cell.character == U'\u2584') swapped(U'\u2580');
  if (cell.character == U'\u2590') swapped(U'\u258C');
  if ((cell.character == U'\u2580' || cell.character == U'\u258C') &&
      cell.foreground == cell.background)
    cell.character = U' ';
  if (cell.character == U'\u2588' && !cell.bold && !cell.blink) {
    // The background of a full block does not show.
    if (cell.foreground == kOwnColour) {
      cell.background = kOwnColour;
    } else {
      cell.character = U' ';
      cell.background = cell.foreground;
    }
  }
  if (cell.character == U' ') {
    cell.foreground = kOwnColour;
    cell.bold = cell.blink = false;
  }
  return cell;
}

// The first place where two screens look different, or "" when they look alike; the columns of
// `shown` past those of `expected` show nothing.
std::string difference(const TerminalScreen& expected, const TerminalScreen& shown) {
  for (int row = 1; row <= shown.height; ++row) {
    for (int col = 1; col <= shown.width; ++col) {
      const TerminalCell want = row <= expected.height && col <= expected.width
                                    ? lookOf(expected.cell(row, col))
                                    : TerminalCell{};
      const TerminalCell got = lookOf(shown.cell(row, col));
      if (!(want == got)) {
        return "row " + std::to_string(row) + " col " + std::to_string(col) + ": U+" +
               std::to_string(static_cast<std::uint32_t>(want.character)) + " fg " +
               std::to_string(want.foreground) + " bg " + std::to_string(want.background) +
               " shows as U+" + std::to_string(static_cast<std::uint32_t>(got.character)) + " fg " +
               std::to_string(got.foreground) + " bg " + std::to_string(got.background);
      }
    }
  }
  return "";
}

// The size of the simple rewrite of a file, or -1 when the script could not run.
long simpleRewriteSize(const std::filesystem::path& file) {
  const std::string script = KESTRALO_SIMPLE_REWRITE;
  if (!std::filesystem::exists(script)) return -1;
  const std::string command = "python3 '" + script + "' '" + file.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  ::pclose(pipe);
  const std::size_t at = text.find("out=");
  return at == std::string::npos ? -1 : std::stol(text.substr(at + 4));
}

struct ArtFile {
  std::string name;
  std::string bytes;
  int width = 0, height = 0;
};

TEST(TerminalArtInTmux, ShowsTheSamePictureNeverLarger) {
  // The folder beside the project, or another that KESTRALO_TERMINAL_ART names.
  const char* chosen = std::getenv("KESTRALO_TERMINAL_ART");
  const std::filesystem::path folder = chosen != nullptr ? chosen : KESTRALO_TERMINAL_ART_DIR;
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << folder << " is absent";
  std::vector<ArtFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".md") continue;
    ArtFile file{entry.path().filename().string(), readFile(entry.path())};
    if (!isTerminalArt(file.bytes)) continue;  // plain ANSI in DOS colours: the DOS reading's
    TerminalReader reader({});
    reader.feed(file.bytes);
    reader.finish();
    file.width = reader.screen().width;
    file.height = static_cast<int>(reader.screen().rows.size()) + 2;
    files.push_back(std::move(file));
  }
  ASSERT_FALSE(files.empty());
  std::sort(files.begin(), files.end(),
            [](const ArtFile& a, const ArtFile& b) { return a.name < b.name; });

  struct Check {
    std::string what;
    std::size_t input;  // the job that shows the input
  };
  std::vector<TerminalJob> jobs;
  std::vector<Check> checks;
  for (const ArtFile& file : files) {
    for (const TerminalTarget target : {TerminalTarget::plain, TerminalTarget::utf8}) {
      TerminalArtSettings settings;
      settings.target = target;
      const TerminalArtResult result = convertTerminalArt(file.bytes, settings);
      const std::string& output = result.asIs ? file.bytes : result.output;
      const std::string what = file.name + (target == TerminalTarget::utf8 ? " (utf8)" : "");
      EXPECT_TRUE(result.still) << what;
      EXPECT_LE(output.size(), file.bytes.size()) << what;
      if (target == TerminalTarget::plain) {
        const long simple = simpleRewriteSize(folder / file.name);
        if (simple >= 0) {
          EXPECT_LE(static_cast<long>(output.size()), simple) << what;
        }
        std::printf("%-28s in %7zu  simple %7ld  rewrite %7zu\n", file.name.c_str(),
                    file.bytes.size(), simple, output.size());
      }
      const std::size_t input = jobs.size();
      jobs.push_back({file.bytes, file.width, file.height});
      for (const int width : {file.width, file.width + kWider}) {
        jobs.push_back({output, width, file.height});
        checks.push_back({what + " at " + std::to_string(width) + " columns", input});
      }
    }
  }
  TmuxScreens tmux;
  if (!tmux.available()) GTEST_SKIP() << "tmux cannot be started";
  const std::vector<std::optional<TerminalScreen>> shown = tmux.show(jobs);
  for (std::size_t c = 0; c < checks.size(); ++c) {
    // The jobs of a file and target: its input, its output at the picture's width, wider.
    const Check& check = checks[c];
    const std::size_t j = check.input + 1 + c % 2;
    ASSERT_TRUE(shown[check.input].has_value()) << check.what << ": tmux gave no screen";
    ASSERT_TRUE(shown[j].has_value()) << check.what << ": tmux gave no screen";
    EXPECT_EQ(difference(*shown[check.input], *shown[j]), "") << check.what;
  }
}

// The rules of the dos form, written again apart from the writer: the CP437 byte of each
// character (the UTF-8 target's glyphs read backwards, NBSP as 255, "?" for the others), the
// colours with reverse resolved and the terminal's own as grey on black, the foreground the
// nearest of the 16 VGA colours, the background the nearest of the first 8 (squared distance,
// ties to the lower index in ANSI order), blink kept.
class DosRules {
 public:
  DosRules() {
    for (int byte = 1; byte < 255; ++byte) {
      const std::u32string c = decodeUtf8(kUtf8Glyphs[static_cast<std::size_t>(byte)].view());
      glyphs_.emplace(c[0], static_cast<unsigned char>(byte));  // the first byte for a character
    }
    glyphs_[U'\u00A0'] = 255;
    glyphs_[U' '] = ' ';
  }

  Cell cellOf(const TerminalArtCell& cell) const {
    Cell expected;
    expected.state = Cell::State::drawn;
    const auto found = glyphs_.find(cell.character);
    expected.ch = cell.character == kWideRightHalf || (cell.pen.attributes & kHidden) ? ' '
                  : found != glyphs_.end() ? found->second
                                           : '?';
    std::uint32_t foreground =
        cell.pen.foreground == kDefaultColour ? 0xAAAAAA : rgb(cell.pen.foreground);
    std::uint32_t background =
        cell.pen.background == kDefaultColour ? 0x000000 : rgb(cell.pen.background);
    if (cell.pen.attributes & kReverse) std::swap(foreground, background);
    expected.foreground = static_cast<std::uint8_t>(pc(nearest(foreground, 16)) +
                                                    ((cell.pen.attributes & kBlink) ? 16 : 0));
    expected.background = static_cast<std::uint8_t>(pc(nearest(background, 8)));
    return expected;
  }

 private:
  // The VGA palette in ANSI order.
  static constexpr std::uint32_t kPalette[16] = {
      0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
      0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

  static std::uint32_t rgb(TerminalColour colour) {
    const std::uint32_t value = colourValue(colour);
    if (colourKind(colour) == kSixteenKind) return kPalette[value];
    if (colourKind(colour) == kRgbKind) return value;
    if (value >= 232) return (8 + 10 * (value - 232)) * 0x010101;
    const std::uint32_t levels[6] = {0, 95, 135, 175, 215, 255};
    const std::uint32_t cube = value - 16;
    return levels[cube / 36] << 16 | levels[cube / 6 % 6] << 8 | levels[cube % 6];
  }
  static int nearest(std::uint32_t colour, int count) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < count; ++i) {
      long distance = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const long d = static_cast<long>((colour >> shift) & 0xFF) -
                       static_cast<long>((kPalette[i] >> shift) & 0xFF);
        distance += d * d;
      }
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    return best;
  }
  static int pc(int ansi) {
    constexpr int kPcOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kPcOrder[ansi & 7] + (ansi & 8);
  }

  std::map<char32_t, unsigned char> glyphs_;
};

// The dos form of each file shows, under DOS rules at the picture's width, the cells its
// screen maps to.
TEST(TerminalArtForDos, ShowsEachCellByTheMappingRules) {
  const char* chosen = std::getenv("KESTRALO_TERMINAL_ART");
  const std::filesystem::path folder = chosen != nullptr ? chosen : KESTRALO_TERMINAL_ART_DIR;
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << folder << " is absent";
  const DosRules rules;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string bytes = readFile(entry.path());
    if (entry.path().extension() == ".md" || !isTerminalArt(bytes)) continue;
    ++files;
    const std::string name = entry.path().filename().string();
    TerminalReader reader({});
    reader.feed(bytes);
    reader.finish();
    const TerminalArtScreen& screen = reader.screen();
    TerminalArtSettings settings;
    settings.target = TerminalTarget::dos;
    const TerminalArtResult result = convertTerminalArt(bytes, settings);
    // The record that gives the width follows the drawing.
    std::string_view drawing = result.output;
    if (screen.width != 80) {
      ASSERT_GE(drawing.size(), 129u) << name;
      EXPECT_EQ(drawing.substr(drawing.size() - 129, 8), "\x1aSAUCE00") << name;
      drawing.remove_suffix(129);
    }
    ScreenRenderer shown(screen.width);
    shown.feed(drawing);
    std::string first;
    for (int row = 0; row < static_cast<int>(screen.rows.size()) && first.empty(); ++row) {
      for (int col = 0; col < screen.width && first.empty(); ++col) {
        const Cell expected = rules.cellOf(screen.cellAt(row, col));
        if (!(appearanceOf(expected) == appearanceOf(shown.cell(row + 1, col + 1)))) {
          first = "row " + std::to_string(row + 1) + " col " + std::to_string(col + 1);
        }
      }
    }
    EXPECT_EQ(first, "") << name;
  }
  EXPECT_GT(files, 0);
}

// A stream of terminal art made at random from the constructs a still picture may use: text
// with wide characters and combining marks, colours of every kind, attributes, line ends,
// tabs, backspaces, moves within a row and down, erases and saved cursors. Erasing is done on
// the terminal's own background: tmux's capture shows the cells that an erase filled with
// another only where the row had been written, unlike the terminal itself.
std::string randomStream(std::mt19937& random) {
  static const char* const kPieces[] = {
      "A",
      "b c",
      "\xE2\x96\x80",
      "\xE2\x96\x84",
      "\xE2\x96\x88",
      "\xE2\x96\x8C",
      "\xE2\x96\x90",
      "\xE6\xBC\xA2",
      "e\xCC\x81",
      "    ",
      "\n",
      "\r",
      "\t",
      "\b",
      "\x1b[31m",
      "\x1b[97m",
      "\x1b[44m",
      "\x1b[103m",
      "\x1b[39m",
      "\x1b[49m",
      "\x1b[0m",
      "\x1b[m",
      "\x1b[1m",
      "\x1b[22m",
      "\x1b[5m",
      "\x1b[7m",
      "\x1b[27m",
      "\x1b[38;5;200m",
      "\x1b[48;5;17m",
      "\x1b[38;2;10;200;30m",
      "\x1b[48:2::200:10:90m",
      "\x1b[38;5;3m",
      "\x1b[3C",
      "\x1b[2D",
      "\x1b[5G",
      "\x1b[B",
      "\x1b[49m\x1b[K",
      "\x1b[49m\x1b[1K",
      "\x1b[49m\x1b[2X",
      "\x1b[s",
      "\x1b[u",
      "\x1b"
      "7",
      "\x1b"
      "8",
      "\x1b[?25l",
      "\x1b]0;title\x07",
  };
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::string bytes;
  const int count = std::uniform_int_distribution<int>(20, 300)(random);
  for (int i = 0; i < count; ++i) bytes += kPieces[piece(random)];
  return bytes;
}

// The reading agrees with tmux: random streams, at a width of their own, show in tmux as their
// rewrites show, at that width and a wider one.
TEST(TerminalArtInTmux, RandomStreamsShowAsTheirRewrites) {
  std::mt19937 random(30);
  std::vector<TerminalJob> jobs;
  std::vector<std::string> names;
  for (int n = 0; names.size() < 80 && n < 1000; ++n) {
    const std::string bytes = randomStream(random);
    TerminalArtSettings settings;
    settings.width = std::uniform_int_distribution<int>(8, 40)(random);
    TerminalReader reader({settings.width, true, false});
    reader.feed(bytes);
    reader.finish();
    if (!reader.still()) continue;
    const int height = static_cast<int>(reader.screen().rows.size()) + 2;
    if (height > 100) continue;
    TerminalWriting writing;
    const std::string output = writeTerminalPicture(reader.screen(), writing);
    names.push_back("stream " + std::to_string(n) + " at " + std::to_string(settings.width));
    jobs.push_back({bytes, settings.width, height});
    jobs.push_back({output, settings.width, height});
    jobs.push_back({output, settings.width + kWider, height});
  }
  TmuxScreens tmux;
  if (!tmux.available()) GTEST_SKIP() << "tmux cannot be started";
  const std::vector<std::optional<TerminalScreen>> shown = tmux.show(jobs);
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(shown[3 * i] && shown[3 * i + 1] && shown[3 * i + 2]) << names[i];
    EXPECT_EQ(difference(*shown[3 * i], *shown[3 * i + 1]), "") << names[i];
    EXPECT_EQ(difference(*shown[3 * i], *shown[3 * i + 2]), "") << names[i] << ", wider";
  }
}

}  // namespace
}  // namespace kestralo::look
