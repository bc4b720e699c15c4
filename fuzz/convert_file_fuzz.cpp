// The whole-file conversion as the run does it: 512-byte chunks, end of input at the first
// short chunk, then the end-of-input codes. Two files are converted in a row with one engine,
// as in a run; the same conversion in chunks of 1, 7 and 512 bytes must give the same outputs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "frontend/conversion.h"
#include "fuzz_input.h"

namespace {

using namespace kestralo;
using namespace kestralo::fuzzing;

std::string convertInChunks(Engine& engine, std::string_view stream, std::size_t chunkSize) {
  engine.resetForFile();
  std::string output, chunkOutput;
  if (stream.empty()) return output;
  for (std::size_t at = 0; at < stream.size(); at += chunkSize) {
    engine.interpretChunk(stream.substr(at, chunkSize), chunkOutput);
    output += chunkOutput;
  }
  chunkOutput.clear();
  engine.finishFile(chunkOutput);
  return output + chunkOutput;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzInput input = readInput(data, size);
  Engine engine(input.options);
  engine.applyWidth(input.width);
  const std::string first = convertBytes(engine, input.stream);
  checkModels(engine);
  const std::string second = convertBytes(engine, input.stream);
  checkModels(engine);
  for (const std::size_t chunkSize : {std::size_t{1}, std::size_t{7}, std::size_t{512}}) {
    Engine chunked(input.options);
    chunked.applyWidth(input.width);
    if (convertInChunks(chunked, input.stream, chunkSize) != first)
      fail("the first file converts differently in other chunks");
    if (convertInChunks(chunked, input.stream, chunkSize) != second)
      fail("the second file converts differently in other chunks");
  }
  return 0;
}
