// interpretChunk under every switch set and width. The stream is played as two files in a row,
// in chunks of 512, 7 and 1 bytes: the outputs must agree, the second file must come out as
// the first (nothing outlives a file), and after every chunk the models must be in a state the
// screen can have.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/engine.h"
#include "fuzz_input.h"

namespace {

using namespace kestralo;
using namespace kestralo::fuzzing;

std::string play(const FuzzInput& input, std::size_t chunkSize) {
  Engine engine(input.options);
  engine.applyWidth(input.width);
  std::string output, chunkOutput, firstFile;
  for (int file = 0; file < 2; ++file) {
    if (file == 1) firstFile = std::exchange(output, {});
    engine.resetForFile();
    for (std::size_t at = 0; at < input.stream.size(); at += chunkSize) {
      engine.interpretChunk(input.stream.substr(at, chunkSize), chunkOutput);
      checkModels(engine);
      output += chunkOutput;
    }
    chunkOutput.clear();
    engine.finishFile(chunkOutput);
    checkModels(engine);
    output += chunkOutput;
  }
  if (output != firstFile) fail("the second file comes out otherwise than the first");
  return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzInput input = readInput(data, size);
  const std::string whole = play(input, 512);
  if (play(input, 7) != whole) fail("chunks of 7 bytes give another output than chunks of 512");
  if (play(input, 1) != whole) fail("chunks of 1 byte give another output than chunks of 512");
  return 0;
}
