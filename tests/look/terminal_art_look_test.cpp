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
#include <sstream>
#include <string>
#include <vector>

#include "picture/terminal_art.h"
#include "picture/terminal_reader.h"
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
  if (cell.character == U'\u2588' && cell.foreground != kOwnColour && !cell.bold && !cell.blink) {
    cell.character = U' ';
    cell.background = cell.foreground;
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

}  // namespace
}  // namespace kestralo::look
