// The /Z benchmark: every file of each shared corpus converted as the run converts it
// (convertFileBytes, one engine for all files, each at the width its SAUCE record gives),
// with /Z and, for comparison, without it:
//   corpus        ../shared/corpus, 63 drawings of the BBS years
//   corpus_today  ../shared/corpus-today, today's packs
// The folders sit beside the source tree; KESTRALO_CORPUS and KESTRALO_CORPUS_TODAY name
// others. Without a folder its benchmarks are skipped.
//
// Before the benchmarks run, the saving per corpus is printed: the still pictures (the files
// whose /Z output differs from their output without it) in bytes, and out with /Z and with
// /L /S; and how many of those outputs the judge of final-screen rewrites takes (their screen
// read by DOS rules and by VT rules is the input's).
//
// The display targets run over both corpora too (corpus_syncterm, corpus_today_utf8, ...).
//
// Rates: "MB" counts input bytes, 10^6 per second; bytes_per_second the same in 2^20;
// "slowest_MB" is the rate of the file converted slowest, each file at its best time of the
// iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "corpus.h"
#include "engine/engine.h"
#include "final_screen_check.h"
#include "frontend/conversion.h"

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
    std::string firstVerdict;
    for (const ArtFile& file : files) {
      const std::string finalScreen = convert(file, withFinalScreen({}, true));
      if (finalScreen == convert(file, {})) continue;
      ++still;
      in += file.bytes.size();
      outZ += finalScreen.size();
      outLS += convert(file, linearSpaces).size();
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
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  printSavings();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
