// Micro-benchmarks of the engine: the interpreter over whole inputs and the three encoders
// over the calls those inputs make, each on four inputs:
//   text     plain text lines ending in CR LF
//   art      the real art of the corpus folder, concatenated, in normal mode
//   art_LS   the same art with /L /S
//   worst    generated: cursor moves and colour changes on almost every character
//
// The corpus folder is ../shared/corpus beside the source tree, or the folder named by the
// environment variable KESTRALO_CORPUS; without it the art benchmarks are skipped.
//
// Rates: "MB" counts input bytes (10^6 per second) for the interpreter and output bytes for
// the encoders; "calls" counts encoder calls per second. bytes_per_second is the same as
// "MB" in units of 2^20.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/tables.h"

namespace {

using kestralo::EmitState;
using kestralo::Engine;
using kestralo::EngineOptions;
using kestralo::ScreenModel;

constexpr std::size_t kChunk = 512;  // the chunk size of the conversion run

std::filesystem::path corpusDirectory() {
  if (const char* chosen = std::getenv("KESTRALO_CORPUS")) return chosen;
  return KESTRALO_CORPUS_DIR;
}

// The corpus files (*.ANS) in name order, joined; empty when the folder is missing.
const std::string& corpusBytes() {
  static const std::string bytes = [] {
    std::string all;
    std::error_code error;
    const std::filesystem::path directory = corpusDirectory();
    if (!std::filesystem::is_directory(directory, error)) return all;
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
      if (entry.is_regular_file() && entry.path().extension() == ".ANS")
        names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      std::ifstream in(name, std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }();
  return bytes;
}

// About 1 MB of 79-character lines of printable text, each ending in CR LF.
const std::string& textBytes() {
  static const std::string bytes = [] {
    std::string all;
    std::mt19937 random(1);
    while (all.size() < 1'000'000) {
      for (int i = 0; i < 79; ++i) all.push_back(static_cast<char>(' ' + random() % 95));
      all += "\r\n";
    }
    return all;
  }();
  return bytes;
}

// About 1 MB in which nearly every character comes with a cursor move, a colour change or
// both: absolute and relative moves in all directions, colour sequences with several
// parameters, intensity and blink switched on and off.
const std::string& worstBytes() {
  static const std::string bytes = [] {
    std::string all;
    std::mt19937 random(2);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    while (all.size() < 1'000'000) {
      switch (pick(6)) {
        case 0:
          all += "\x1b[" + std::to_string(1 + pick(50)) + ';' + std::to_string(1 + pick(80)) + 'H';
          break;
        case 1: all += "\x1b[" + std::to_string(1 + pick(20)) + "ABCD"[pick(4)]; break;
        case 2: all += "\r\n"; break;
        default: break;
      }
      if (pick(4) != 0) {
        all += "\x1b[";
        if (pick(3) == 0) all += "0;";
        if (pick(3) == 0) all += "1;";
        if (pick(5) == 0) all += "5;";
        all += std::to_string(30 + pick(8)) + ';' + std::to_string(40 + pick(8)) + 'm';
      }
      for (int n = 1 + pick(3); n > 0; --n) all.push_back(static_cast<char>("#%@*+. xo"[pick(9)]));
    }
    return all;
  }();
  return bytes;
}

struct Input {
  const std::string* bytes;
  EngineOptions options;
};

Input inputFor(int which) {
  switch (which) {
    case 0: return {&textBytes(), {}};
    case 1: return {&corpusBytes(), {}};
    case 2: return {&corpusBytes(), {true, true, false}};
    default: return {&worstBytes(), {}};
  }
}

bool skipWithoutInput(benchmark::State& state, const Input& input) {
  if (!input.bytes->empty()) return false;
  state.SkipWithError("corpus folder not found: set KESTRALO_CORPUS");
  return true;
}

void setRates(benchmark::State& state, double bytes, double calls = 0) {
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["MB"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
  if (calls > 0) state.counters["calls"] = benchmark::Counter(calls, benchmark::Counter::kIsRate);
}

// The whole input through interpretChunk in 512-byte chunks, as the conversion run feeds it.
void BM_InterpretChunk(benchmark::State& state, int which) {
  const Input input = inputFor(which);
  if (skipWithoutInput(state, input)) return;
  const std::string_view bytes = *input.bytes;
  Engine engine(input.options);
  std::string out;
  std::size_t written = 0;
  for (auto _ : state) {
    engine.resetForFile();
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
      engine.interpretChunk(bytes.substr(at, kChunk), out);
      written += out.size();
    }
    engine.finishFile(out);
    benchmark::DoNotOptimize(written);
  }
  setRates(state, static_cast<double>(bytes.size()) * static_cast<double>(state.iterations()));
}

// The states in which the interpreter asks the encoders for a text character of the input:
// the engine is driven one byte at a time (the output does not depend on the chunking), and
// before each text byte outside a sequence the model and emit state are taken. The emitter's
// call for that character is then emitMoveAndAttribute(emit -> model, packAttribute()).
struct CallState {
  ScreenModel model;
  EmitState emit;
};

const std::vector<CallState>& callStates(int which) {
  static std::vector<CallState> cache[4];
  static bool built[4] = {};
  if (built[which]) return cache[which];
  built[which] = true;
  const Input input = inputFor(which);
  Engine engine(input.options);
  std::string out;
  constexpr std::size_t kMaxStates = 1 << 18;
  for (std::size_t i = 0; i < input.bytes->size() && cache[which].size() < kMaxStates; ++i) {
    const unsigned char c = static_cast<unsigned char>((*input.bytes)[i]);
    if (engine.escapeState() == 0 && !kestralo::isControlByte(c))
      cache[which].push_back({engine.model, engine.emit});
    engine.interpretChunk(input.bytes->substr(i, 1), out);
  }
  return cache[which];
}

enum class Encoder { attribute, move, moveAndAttribute };

void runEncoder(benchmark::State& state, Encoder encoder, int which) {
  const Input input = inputFor(which);
  if (skipWithoutInput(state, input)) return;
  const std::vector<CallState>& calls = callStates(which);
  Engine engine(input.options);
  std::string out;
  double written = 0;
  for (auto _ : state) {
    for (const CallState& call : calls) {
      engine.model = call.model;
      engine.emit = call.emit;
      out.clear();
      const EmitState& e = call.emit;
      const ScreenModel& m = call.model;
      switch (encoder) {
        case Encoder::attribute: engine.encodeAttribute(kestralo::packAttribute(m), out); break;
        case Encoder::move: engine.encodeMove(e.row, e.col, m.row, m.col, out); break;
        case Encoder::moveAndAttribute:
          engine.emitMoveAndAttribute(e.row, e.col, m.row, m.col, kestralo::packAttribute(m), out);
          break;
      }
      written += static_cast<double>(out.size());
    }
    benchmark::ClobberMemory();
  }
  setRates(state, written,
           static_cast<double>(calls.size()) * static_cast<double>(state.iterations()));
}

void BM_EncodeAttribute(benchmark::State& state, int which) {
  runEncoder(state, Encoder::attribute, which);
}
void BM_EncodeMove(benchmark::State& state, int which) {
  runEncoder(state, Encoder::move, which);
}
void BM_EmitMoveAndAttribute(benchmark::State& state, int which) {
  runEncoder(state, Encoder::moveAndAttribute, which);
}

#define KESTRALO_BENCH_INPUTS(function)                                  \
  BENCHMARK_CAPTURE(function, text, 0)->Unit(benchmark::kMillisecond);   \
  BENCHMARK_CAPTURE(function, art, 1)->Unit(benchmark::kMillisecond);    \
  BENCHMARK_CAPTURE(function, art_LS, 2)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(function, worst, 3)->Unit(benchmark::kMillisecond)

KESTRALO_BENCH_INPUTS(BM_InterpretChunk);
KESTRALO_BENCH_INPUTS(BM_EncodeAttribute);
KESTRALO_BENCH_INPUTS(BM_EncodeMove);
KESTRALO_BENCH_INPUTS(BM_EmitMoveAndAttribute);

}  // namespace

BENCHMARK_MAIN();
