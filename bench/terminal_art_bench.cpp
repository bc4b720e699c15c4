// The conversion of terminal art: each file of ../shared/terminal-art of 16 KB or more,
// scanned, read in 512-byte chunks and written again, one file per iteration, for each target;
// generated pictures of growing height, to see that the time grows with the input alone; and
// the scan that tells terminal art over the DOS art of ../shared/corpus.
// "MB/s" counts input bytes (10^6 per second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "picture/terminal_art.h"

namespace {

using kestralo::TerminalArtConversion;
using kestralo::TerminalArtResult;
using kestralo::TerminalArtScan;
using kestralo::TerminalArtSettings;
using kestralo::TerminalTarget;

constexpr std::size_t kChunk = 512;
constexpr std::size_t kSmallest = 16 * 1024;

// The conversion as the run makes it: a scan, then the reading, both in chunks.
TerminalArtResult convert(std::string_view drawing, const TerminalArtSettings& settings) {
  TerminalArtScan scan;
  for (std::size_t at = 0; at < drawing.size(); at += kChunk) scan.feed(drawing.substr(at, kChunk));
  TerminalArtConversion conversion(settings, scan.readsAsUtf8());
  for (std::size_t at = 0; at < drawing.size(); at += kChunk)
    conversion.feed(drawing.substr(at, kChunk));
  return conversion.finish(drawing.size());
}

void convertFile(benchmark::State& state, const std::string& bytes, TerminalTarget target) {
  TerminalArtSettings settings;
  settings.target = target;
  for (auto _ : state) {
    TerminalArtResult result = convert(bytes, settings);
    benchmark::DoNotOptimize(result.output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes.size()) * 1e-6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// A picture of half blocks in RGB colours, `rows` rows of 100 cells, as catimg writes them.
std::string halfBlocks(int rows) {
  std::mt19937 random(7);
  std::string bytes;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < 100; ++col) {
      bytes += "\x1b[38;2;" + std::to_string(random() % 256) + ";" + std::to_string(random() % 4) +
               ";90;48;2;" + std::to_string(random() % 256) + ";20;30m\xE2\x96\x80";
    }
    bytes += "\x1b[0m\n";
  }
  return bytes;
}

void growingPictures(benchmark::State& state) {
  const std::string bytes = halfBlocks(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TerminalArtResult result = convert(bytes, {});
    benchmark::DoNotOptimize(result.output.data());
  }
  state.SetComplexityN(static_cast<std::int64_t>(bytes.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(growingPictures)->RangeMultiplier(4)->Range(16, 4096)->Complexity(benchmark::oN);

// The scan alone over the DOS art of the corpus, joined: what it adds to every DOS file.
void scanDosArt(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    TerminalArtScan scan;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk)
      scan.feed(std::string_view(bytes).substr(at, kChunk));
    benchmark::DoNotOptimize(scan.terminalArt());
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes.size()) * 1e-6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void registerFiles() {
  if (std::filesystem::is_directory(KESTRALO_CORPUS_DIR)) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(KESTRALO_CORPUS_DIR))
      paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::string joined;
    // Each drawing up to its Ctrl-Z, as the scan reads it.
    for (const auto& path : paths) {
      const std::string bytes = readFile(path);
      joined += bytes.substr(0, bytes.find('\x1a'));
    }
    benchmark::RegisterBenchmark("scan/corpus", scanDosArt, joined);
  }
  const std::filesystem::path folder = KESTRALO_TERMINAL_ART_DIR;
  if (!std::filesystem::is_directory(folder)) return;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".md" || entry.file_size() < kSmallest) continue;
    const std::string bytes = readFile(entry.path());
    if (!kestralo::isTerminalArt(bytes)) continue;
    const std::string name = entry.path().filename().string();
    for (const auto& [target, label] : {std::pair{TerminalTarget::plain, "plain"},
                                        std::pair{TerminalTarget::utf8Sixteen, "utf8-16"},
                                        std::pair{TerminalTarget::dos, "dos"}}) {
      benchmark::RegisterBenchmark(("file/" + name + "/" + label).c_str(), convertFile, bytes,
                                   target);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerFiles();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
