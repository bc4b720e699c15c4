// The /Z benchmark: every file of each shared corpus converted as the run converts it
// (convertFileBytes, one engine for all files, each at the width its SAUCE record gives),
// with /Z and, for comparison, without it:
//   corpus        ../shared/corpus, 63 drawings of the BBS years
//   corpus_today  ../shared/corpus-today, today's packs
// The folders sit beside the source tree; KESTRALO_CORPUS and KESTRALO_CORPUS_TODAY name
// others. Without a folder its benchmarks are skipped.
//
// Each file of both corpora larger than 16 KB is converted with /Z on its own as well
// (file/CORPUS/NAME), as are inputs made to slow the rewrite's search, each at a few sizes so
// that its time is seen to grow linearly (made/...):
//   rgb_pairs/ROWS    80 columns, every cell a new pair of RGB colours out of 4,096
//   wide/ROWS         256 columns of palette cells, the colours changing every cell
//   rows/ROWS         rows of one cell each, 8 columns wide: up to a million rows
//
// Before the benchmarks run, the saving per corpus is printed: the still pictures (the files
// whose /Z output differs from their output without it) in bytes, and out with /Z and with
// /L /S; and how many of those outputs the judge of final-screen rewrites takes (their screen
// read by DOS rules and by VT rules is the input's). Then every still picture whose /Z output
// is larger than its output without switches or with /L /S is named, with the three sizes.
//
// The display targets run over both corpora too (corpus_syncterm, corpus_today_utf8, ...), and
// over each file larger than 16 KB (file_syncterm/..., file_utf8/..., file_utf8-16/...).
//
// Rates: "MB" counts input bytes, 10^6 per second; bytes_per_second the same in 2^20;
// "slowest_MB" is the rate of the file converted slowest, each file at its best time of the
// iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corpus.h"
#include "engine/engine.h"
#include "final_screen_check.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"

namespace {

using kestralo::Engine;
using kestralo::EngineOptions;
using kestralo::look::ArtFile;
using kestralo::look::CorpusPlace;

const CorpusPlace kCorpora[] = {
    {"corpus", "KESTRALO_CORPUS", KESTRALO_CORPUS_DIR},
    {"corpus-today", "KESTRALO_CORPUS_TODAY", KESTRALO_CORPUS_TODAY_DIR},
};

// The files of a corpus, in name order; empty when its folder is missing.
const std::vector<ArtFile>& corpusFiles(int which) {
  static std::vector<ArtFile> files[std::size(kCorpora)];
  static bool loaded[std::size(kCorpora)] = {};
  if (!loaded[which]) {
    loaded[which] = true;
    const auto directory = kestralo::look::corpusDirectory(kCorpora[which]);
    if (directory) files[which] = kestralo::look::loadCorpus(*directory);
  }
  return files[which];
}

EngineOptions withFinalScreen(EngineOptions options, bool finalScreen) {
  options.finalScreen = finalScreen;
  return options;
}

void BM_ConvertFiles(benchmark::State& state, int which, bool finalScreen,
                     const kestralo::DisplayTarget* target = &kestralo::kDosTarget) {
  const std::vector<ArtFile>& files = corpusFiles(which);
  if (files.empty()) {
    state.SkipWithError("corpus folder not found: set KESTRALO_CORPUS or KESTRALO_CORPUS_TODAY");
    return;
  }
  std::size_t bytes = 0;
  for (const ArtFile& file : files) bytes += file.bytes.size();
  EngineOptions options = withFinalScreen({}, finalScreen);
  options.target = target;
  Engine engine(options);
  std::size_t written = 0;
  std::vector<double> best(files.size(), 1e30);  // each file's best time, in seconds
  for (auto _ : state) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      written += kestralo::convertFileBytes(engine, files[i].bytes).size();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      best[i] = std::min(best[i], took.count());
    }
    benchmark::DoNotOptimize(written);
  }
  const double processed = static_cast<double>(bytes) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(processed));
  state.counters["MB"] = benchmark::Counter(processed / 1e6, benchmark::Counter::kIsRate);
  double slowest = 1e30;
  std::string slowestName;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Files of a few bytes take the timer's own cost: only those of 4 KiB and more count.
    const double rate = static_cast<double>(files[i].bytes.size()) / best[i] / 1e6;
    if (files[i].bytes.size() >= 4096 && rate < slowest) {
      slowest = rate;
      slowestName = files[i].name;
    }
  }
  state.counters["slowest_MB"] = slowest;
  state.SetLabel("slowest " + slowestName);
}

// One file with /Z (through a display target), with an engine at the file's width as the run
// converts it.
void BM_ConvertFile(benchmark::State& state, const ArtFile* file,
                    const kestralo::DisplayTarget* target) {
  EngineOptions options = withFinalScreen({}, true);
  options.target = target;
  Engine engine(options);
  std::size_t written = 0;
  for (auto _ : state) {
    written += kestralo::convertFileBytes(engine, file->bytes).size();
    benchmark::DoNotOptimize(written);
  }
  const double processed =
      static_cast<double>(file->bytes.size()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(processed));
  state.counters["MB"] = benchmark::Counter(processed / 1e6, benchmark::Counter::kIsRate);
}

// Inputs made to slow the search: each still picture is drawn top-down, row after row.
std::string rgbPairs(int rows) {
  std::string art;
  unsigned state = 1;
  auto colour = [&] {
    state = state * 1103515245u + 12345u;
    const unsigned c = (state >> 8) % 4096;  // one of 4,096 colours
    return std::to_string((c >> 8) * 17) + ";" + std::to_string((c >> 4 & 15) * 17) + ";" +
           std::to_string((c & 15) * 17);
  };
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < 80; ++col)
      art += "\x1b[1;" + colour() + "t\x1b[0;" + colour() + "t\xdc";
  }
  return art;
}

std::string widePalette(int rows) {
  std::string art;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < 256; ++col) {
      const int colour = (row * 7 + col * 3) % 64;
      art += "\x1b[" + std::to_string(30 + colour % 8) + ";" + std::to_string(40 + colour / 8) +
             "m" + static_cast<char>(col % 3 == 0 ? '\xdc' : 'A' + col % 26);
    }
  }
  return art;
}

std::string oneCellRows(int rows) {
  std::string art;
  for (int row = 0; row < rows; ++row) {
    art += "\x1b[" + std::to_string(31 + row % 7) + "mA\r\n";
  }
  return art;
}

void BM_MadeInput(benchmark::State& state, const std::function<std::string(int)>& make, int width) {
  const std::string input = make(static_cast<int>(state.range(0)));
  Engine engine(withFinalScreen({}, true));
  engine.applyWidth(width);
  std::size_t written = 0;
  for (auto _ : state) {
    written += kestralo::convertBytes(engine, input).size();
    benchmark::DoNotOptimize(written);
  }
  const double processed =
      static_cast<double>(input.size()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(processed));
  state.SetComplexityN(state.range(0));
  state.counters["MB"] = benchmark::Counter(processed / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_MadeInput, rgb_pairs, rgbPairs, 80)
    ->RangeMultiplier(4)
    ->Range(64, 4096)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MadeInput, wide, widePalette, 256)
    ->RangeMultiplier(4)
    ->Range(64, 4096)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MadeInput, rows, oneCellRows, 8)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Every file of both corpora larger than 16 KB on its own, through each display target:
// file/CORPUS/NAME for dos, file_syncterm/CORPUS/NAME and so on for the others.
void registerFiles() {
  for (const kestralo::DisplayTarget* target : kestralo::kDisplayTargets) {
    const std::string prefix =
        target == &kestralo::kDosTarget ? "file/" : "file_" + std::string(target->name) + "/";
    for (std::size_t which = 0; which < std::size(kCorpora); ++which) {
      for (const ArtFile& file : corpusFiles(static_cast<int>(which))) {
        if (file.bytes.size() <= 16 * 1024) continue;
        const std::string name = prefix + kCorpora[which].name + "/" + file.name;
        benchmark::RegisterBenchmark(name.c_str(), BM_ConvertFile, &file, target)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
}

BENCHMARK_CAPTURE(BM_ConvertFiles, corpus_Z, 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertFiles, corpus_plain, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertFiles, corpus_today_Z, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertFiles, corpus_today_plain, 1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertFiles, corpus_syncterm, 0, true, &kestralo::kSyncTermTarget)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertFiles, corpus_utf8, 0, true, &kestralo::kUtf8Target)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertFiles, corpus_utf8_16, 0, true, &kestralo::kUtf8SixteenTarget)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertFiles, corpus_today_syncterm, 1, true, &kestralo::kSyncTermTarget)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertFiles, corpus_today_utf8, 1, true, &kestralo::kUtf8Target)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertFiles, corpus_today_utf8_16, 1, true, &kestralo::kUtf8SixteenTarget)
    ->Unit(benchmark::kMillisecond);

std::string convert(const ArtFile& file, EngineOptions options) {
  Engine engine(options);
  return kestralo::convertFileBytes(engine, file.bytes);
}

std::string percentSaved(std::size_t before, std::size_t after) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%",
                before == 0 ? 0.0 : 100.0 * (1.0 - static_cast<double>(after) / before));
  return text;
}

// The saving of /Z and of /L /S on each corpus's still pictures, and the judge's verdicts.
void printSavings() {
  const EngineOptions linearSpaces{true, true, false};
  std::printf("Still pictures (the files that /Z rewrites), bytes in and out:\n");
  for (std::size_t which = 0; which < std::size(kCorpora); ++which) {
    const std::vector<ArtFile>& files = corpusFiles(static_cast<int>(which));
    if (files.empty()) {
      std::printf("  %-13s not found\n", kCorpora[which].name);
      continue;
    }
    std::size_t still = 0, in = 0, outZ = 0, outLS = 0, judged = 0;
    std::string firstVerdict, larger;
    for (const ArtFile& file : files) {
      const std::string finalScreen = convert(file, withFinalScreen({}, true));
      const std::string plainOutput = convert(file, {});
      if (finalScreen == plainOutput) continue;
      const std::size_t plain = plainOutput.size();
      ++still;
      in += file.bytes.size();
      outZ += finalScreen.size();
      const std::size_t withLS = convert(file, linearSpaces).size();
      outLS += withLS;
      if (finalScreen.size() > std::min(plain, withLS)) {
        larger += "    " + file.name + ": /Z " + std::to_string(finalScreen.size()) +
                  ", without switches " + std::to_string(plain) + ", /L /S " +
                  std::to_string(withLS) + "\n";
      }
      const std::string verdict = kestralo::look::checkFinalScreenFile(
          file.bytes, finalScreen, kestralo::look::widthOf(file.bytes));
      if (verdict.empty()) {
        ++judged;
      } else if (firstVerdict.empty()) {
        firstVerdict = file.name + ": " + verdict.substr(0, verdict.find('\n'));
      }
    }
    std::printf(
        "  %-13s %zu of %zu files, %zu bytes: /Z %zu (%s saved), /L /S %zu (%s saved);"
        " the judge takes %zu of %zu\n",
        kCorpora[which].name, still, files.size(), in, outZ, percentSaved(in, outZ).c_str(), outLS,
        percentSaved(in, outLS).c_str(), judged, still);
    if (!firstVerdict.empty())
      std::printf("    first one it does not take: %s\n", firstVerdict.c_str());
    if (!larger.empty())
      std::printf("  still pictures that /Z writes larger than a stream mode:\n%s", larger.c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  printSavings();
  registerFiles();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
