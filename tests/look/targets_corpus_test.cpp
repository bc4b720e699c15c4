// The display targets on real art: every file of ../shared/corpus and ../shared/corpus-today,
// each at the width its SAUCE record gives, through each target.
//   - syncterm: every still picture passes the judge of final-screen rewrites with REP (DOS and
//     VT rules, screens that know REP), is as large as REP written greedily over the dos
//     output, and shows its screen in tmux at its width (tmux repeats only a 7-bit glyph, so
//     the judge writes a REP after another glyph out itself);
//   - utf8, utf8-16: every still picture shows its screen in tmux at 80, 132 and 200 columns
//     (those not narrower than the picture): each cell's character, as DOS shows the byte, and
//     colours, in VGA values or as the 16 colours; the cursor ends at the start of the row
//     below the picture. Every output is valid UTF-8.
// Inputs that are not still pictures come out through syncterm as through dos.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "corpus.h"
#include "engine/engine.h"
#include "final_screen_check.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "frontend/sauce.h"
#include "screen_renderer.h"
#include "tmux_screen.h"

namespace kestralo::look {
namespace {

const CorpusPlace kCorpora[] = {
    {"corpus", "KESTRALO_CORPUS", KESTRALO_CORPUS_DIR},
    {"corpus-today", "KESTRALO_CORPUS_TODAY", KESTRALO_CORPUS_TODAY_DIR},
};

const DisplayTarget* const kTargets[] = {&kDosTarget, &kSyncTermTarget, &kUtf8Target,
                                         &kUtf8SixteenTarget};
enum TargetIndex { dos, syncterm, utf8, utf8Sixteen };

struct TargetFile {
  std::string name;
  std::string bytes;
  std::string_view drawing;
  std::string_view picture;  // the drawing up to its first Ctrl-Z
  int width = 80;
  bool iceColours = false;
  bool still = false;
  mutable std::optional<std::string> outputs[std::size(kTargets)];

  // The file converted through a target, once.
  const std::string& output(TargetIndex target) const;
};

std::string convert(std::string_view bytes, const DisplayTarget& target) {
  EngineOptions options;
  options.finalScreen = true;
  options.target = &target;
  Engine engine(options);
  return convertFileBytes(engine, bytes);
}

// Whether /Z takes a drawing for a still picture.
bool isStill(std::string_view drawing, int width) {
  EngineOptions options;
  options.finalScreen = true;
  Engine engine(options);
  engine.applyWidth(width);
  engine.resetForFile();
  std::string_view left = drawing;
  ChunkReader reader([&](char* buffer, std::size_t size) -> std::int64_t {
    const std::size_t n = std::min(size, left.size());
    std::copy_n(left.data(), n, buffer);
    left.remove_prefix(n);
    return static_cast<std::int64_t>(n);
  });
  return !drawing.empty() && recordPicture(engine, reader, [](std::uint64_t, bool) {
                               return true;
                             }) == PictureOutcome::still;
}

const std::string& TargetFile::output(TargetIndex target) const {
  std::optional<std::string>& converted = outputs[target];
  if (!converted) converted = convert(bytes, *kTargets[target]);
  return *converted;
}

const std::vector<TargetFile>* corpus() {
  static const std::optional<std::vector<TargetFile>> files =
      []() -> std::optional<std::vector<TargetFile>> {
    std::vector<TargetFile> converted;
    for (const CorpusPlace& place : kCorpora) {
      const auto directory = corpusDirectory(place);
      if (!directory) continue;
      for (ArtFile& art : loadCorpus(*directory)) {
        TargetFile& file = converted.emplace_back();
        file.name = std::string(place.name) + "/" + art.name;
        file.bytes = std::move(art.bytes);
      }
    }
    if (converted.empty()) return std::nullopt;
    for (TargetFile& file : converted) {
      file.drawing = drawingOf(file.bytes);
      // The picture ends at its first Ctrl-Z, as the viewers read it.
      file.picture = file.drawing.substr(0, file.drawing.find('\x1a'));
      file.width = widthOf(file.bytes);
      const std::string_view tail =
          std::string_view(file.bytes)
              .substr(file.bytes.size() - std::min(file.bytes.size(), kSauceTailSize));
      file.iceColours = findSauce(file.bytes.size(), tail).iceColours;
      file.still = isStill(file.picture, file.width);
    }
    return converted;
  }();
  return files ? &*files : nullptr;
}

#define REQUIRE_CORPUS()                                                                         \
  if (corpus() == nullptr)                                                                       \
  GTEST_SKIP() << "no corpus of real art at ../shared/corpus or ../shared/corpus-today beside "  \
                  "the project (or at $KESTRALO_CORPUS, $KESTRALO_CORPUS_TODAY): the checks of " \
                  "the display targets on real art did not run"

// The characters DOS shows for the bytes of code page 437, NUL and 255 as blanks.
const std::u32string& cp437() {
  static const std::u32string characters = decodeUtf8(
      " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !\"#$%&'()*+,-./0123456789:;<=>?"
      "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂"
      "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
      "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
      "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ");
  return characters;
}

constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A palette colour in PC order (bit 3 bright) as the terminal's index, in ANSI order.
int ansiIndex(int pc) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc & 7] + (pc & 8);
}

// The palette colour (PC order) nearest to an RGB colour.
int nearest(std::uint32_t rgb) {
  int best = 0;
  long bestDistance = 1L << 40;
  for (int i = 0; i < 16; ++i) {
    long distance = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const long d =
          static_cast<long>((rgb >> shift) & 255) - static_cast<long>((kVga[i] >> shift) & 255);
      distance += d * d;
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// A cell of the input's screen (DOS rules) as a terminal should show it.
TerminalCell expected(const Cell& cell, Palette palette, bool iceColours) {
  TerminalCell shown;
  if (cell.state == Cell::State::untouched) return shown;
  shown.character = cp437()[cell.ch];
  const bool blink = (cell.foreground & 16) != 0;
  const int background = cell.background + (iceColours && blink ? 8 : 0);
  shown.blink = blink && (!iceColours || palette == Palette::bold);
  switch (palette) {
    case Palette::rgb:
      shown.foreground =
          rgbColour(cell.foregroundRgb != kNoRgb ? cell.foregroundRgb : kVga[cell.foreground & 15]);
      shown.background =
          rgbColour(cell.backgroundRgb != kNoRgb ? cell.backgroundRgb : kVga[background]);
      break;
    case Palette::sixteen:
      shown.foreground = ansiIndex(cell.foregroundRgb != kNoRgb ? nearest(cell.foregroundRgb)
                                                                : cell.foreground & 15);
      shown.background =
          ansiIndex(cell.backgroundRgb != kNoRgb ? nearest(cell.backgroundRgb) : background);
      break;
    case Palette::bold:
      shown.foreground = ansiIndex(cell.foreground & 15);
      shown.background = ansiIndex(cell.background);
      break;
  }
  return seen(shown, palette);
}

// The lowest row that the input draws on.
int lastDrawnRow(const ScreenRenderer& screen) {
  for (int row = screen.rowCount(); row > 0; --row) {
    for (int col = 1; col <= screen.width(); ++col) {
      if (screen.cell(row, col).state == Cell::State::drawn) return row;
    }
  }
  return 0;
}

// Where the terminal's screen differs from the input's, or empty. `cursorBelow`: the cursor
// must end at the start of the row below the picture.
std::string screenDifference(const ScreenRenderer& input, const TerminalScreen& shown,
                             Palette palette, bool iceColours, bool cursorBelow) {
  const int rows = lastDrawnRow(input);
  for (int row = 1; row <= std::min(shown.height, rows + 1); ++row) {
    for (int col = 1; col <= shown.width; ++col) {
      const Cell cell =
          row <= input.rowCount() && col <= input.width() ? input.cell(row, col) : Cell{};
      const TerminalCell want = expected(cell, palette, iceColours);
      const TerminalCell got = seen(shown.cell(row, col), palette);
      if (want != got) {
        return "row " + std::to_string(row) + " col " + std::to_string(col) + " shows " +
               describe(got) + " instead of " + describe(want);
      }
    }
  }
  if (cursorBelow && (shown.cursorRow != rows + 1 || shown.cursorCol != 1)) {
    return "the cursor ends at row " + std::to_string(shown.cursorRow) + " col " +
           std::to_string(shown.cursorCol) + " instead of the start of row " +
           std::to_string(rows + 1);
  }
  return "";
}

// tmux rows the picture and the one below it need (its panes hold at most 10000).
constexpr int kTallestPane = 10000;

// Appends a character below U+10000 in UTF-8.
void appendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// The syncterm output as tmux 3.3 can read it: its glyphs in UTF-8, a REP after a 7-bit
// glyph as it is, and one after another glyph written out.
std::string forTmux(std::string_view output) {
  std::string out;
  unsigned char glyph = 0;
  for (std::size_t at = 0; at < output.size(); ++at) {
    const auto c = static_cast<unsigned char>(output[at]);
    if (c == 27) {
      std::size_t end = at + 2;
      while (end < output.size() && !(output[end] >= 0x40 && output[end] <= 0x7E)) ++end;
      const std::string_view sequence = output.substr(at, end + 1 - at);
      if (sequence.back() == 'b' && glyph >= 0x80) {
        const int count = std::max(1, std::atoi(std::string(sequence.substr(2)).c_str()));
        for (int i = 0; i < count; ++i) appendUtf8(out, cp437()[glyph]);
      } else {
        out += sequence;
      }
      glyph = 0;
      at = end;
      continue;
    }
    if (c == '\r' || c == '\n') {
      out += static_cast<char>(c);
      glyph = 0;
      continue;
    }
    glyph = c;
    appendUtf8(out, cp437()[c]);
  }
  return out;
}

// syncterm: every still picture passes the judge with REP and is as large as REP written
// greedily over the dos output; every other file comes out as through dos.
void checkSyncTermOutputs() {
  std::size_t input = 0, dosBytes = 0, syncTermBytes = 0, greedyBytes = 0;
  for (const TargetFile& file : *corpus()) {
    if (!file.still) {
      EXPECT_EQ(file.output(syncterm), file.output(dos)) << file.name;
      continue;
    }
    const std::string_view drawing = drawingOf(file.output(syncterm));
    EXPECT_EQ(checkFinalScreenFile(file.bytes, file.output(syncterm), file.width, true), "")
        << file.name;
    const std::string greedy = repeatedGreedily(drawingOf(file.output(dos)), file.width);
    EXPECT_EQ(drawing.size(), greedy.size()) << file.name;
    input += file.drawing.size();
    dosBytes += drawingOf(file.output(dos)).size();
    syncTermBytes += drawing.size();
    greedyBytes += greedy.size();
  }
  auto saved = [&](std::size_t bytes) {
    return 100.0 * (static_cast<double>(input) - static_cast<double>(bytes)) /
           static_cast<double>(input);
  };
  std::printf(
      "still pictures: %zu bytes in; saved by dos %.1f%%, by REP greedily over it %.1f%%, "
      "by syncterm %.1f%%\n",
      input, saved(dosBytes), saved(greedyBytes), saved(syncTermBytes));
}

// utf8, utf8-16: every output, of a still picture or not, is valid UTF-8.
void checkUtf8Outputs(TargetIndex target) {
  for (const TargetFile& file : *corpus()) {
    const std::u32string characters = decodeUtf8(drawingOf(file.output(target)));
    EXPECT_EQ(characters.find(U'\uFFFD'), std::u32string::npos) << file.name;
  }
}

// Each target on both corpora, a test each, so that they can run side by side: the checks of
// its outputs above, then every still picture in tmux, utf8 and utf8-16 at the three widths,
// syncterm at its own.
class TargetsOnRealArt : public ::testing::TestWithParam<TargetIndex> {};

TEST_P(TargetsOnRealArt, ShowTheScreensOfStillPictures) {
  REQUIRE_CORPUS();
  const TargetIndex target = GetParam();
  if (target == syncterm) {
    checkSyncTermOutputs();
  } else {
    checkUtf8Outputs(target);
  }
  TmuxScreens tmux;
  if (!tmux.available()) GTEST_SKIP() << "tmux cannot be started: the judge in tmux did not run";
  struct Check {
    const TargetFile* file;
    TargetIndex target;
  };
  std::vector<TerminalJob> jobs;
  std::vector<Check> checks;
  std::vector<ScreenRenderer> screens;
  std::vector<std::size_t> screenOf;
  for (const TargetFile& file : *corpus()) {
    if (!file.still) continue;
    screens.push_back(render(file.picture, file.width));
    // Room for the picture and the row below it, and for the input's final cursor, where the
    // dos forms end.
    const int height = std::max(lastDrawnRow(screens.back()), screens.back().row()) + 2;
    if (height > kTallestPane) {
      ADD_FAILURE() << file.name << " is taller than a tmux pane";
      continue;
    }
    if (target != syncterm) {
      bool any = false;
      for (const int width : {80, 132, 200}) {
        if (width < file.width) continue;
        any = true;
        jobs.push_back({std::string(drawingOf(file.output(target))), width, height});
        checks.push_back({&file, target});
        screenOf.push_back(screens.size() - 1);
      }
      if (!any) {
        jobs.push_back({std::string(drawingOf(file.output(target))), file.width, height});
        checks.push_back({&file, target});
        screenOf.push_back(screens.size() - 1);
      }
    }
    // True colour in the dos forms is no sequence of a terminal of today.
    if (target != syncterm || firstUse(file.output(syncterm), Construct::trueColour)) continue;
    // What follows the picture's Ctrl-Z (its padding) is kept for the viewers, which stop there.
    const std::string_view drawing = drawingOf(file.output(syncterm));
    jobs.push_back({forTmux(drawing.substr(0, drawing.find('\x1a'))), file.width, height});
    checks.push_back({&file, syncterm});
    screenOf.push_back(screens.size() - 1);
  }
  const std::vector<std::optional<TerminalScreen>> shown = tmux.show(jobs);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Check& check = checks[i];
    const std::string what = check.file->name + " through " +
                             std::string(kTargets[check.target]->name) + " at " +
                             std::to_string(jobs[i].width) + " columns";
    if (!shown[i]) {
      ADD_FAILURE() << what << ": tmux gave no screen";
      continue;
    }
    const Palette palette = check.target == utf8          ? Palette::rgb
                            : check.target == utf8Sixteen ? Palette::sixteen
                                                          : Palette::bold;
    EXPECT_EQ(screenDifference(screens[screenOf[i]], *shown[i], palette, check.file->iceColours,
                               check.target != syncterm),
              "")
        << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetsOnRealArt, ::testing::Values(syncterm, utf8, utf8Sixteen),
                         [](const ::testing::TestParamInfo<TargetIndex>& info) {
                           return std::string(info.param == syncterm ? "syncterm"
                                              : info.param == utf8   ? "utf8"
                                                                     : "utf8_16");
                         });

}  // namespace
}  // namespace kestralo::look
