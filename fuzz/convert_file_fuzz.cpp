// The whole-file conversion as the run does it: a SAUCE record at the end is kept out of the
// engine and copied after the drawing; the drawing goes in 512-byte chunks, end of input at
// the first short chunk, then the end-of-input codes, at the width the /W switch or the record
// decides. Two files are converted in a row with one engine, as in a run, and the second must
// come out exactly as the first. The drawing part of each output must be what the same
// conversion gives in chunks of 1, 7 and 512 bytes at that width, and the record must be
// copied apart from its size. With /Z the recording pass goes
// in those chunks too: a still picture must be written again the same, and any other drawing
// come out as without /Z. A display target other than dos converts it too: a UTF-8 one writes
// no record and only valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "frontend/sauce.h"
#include "fuzz_input.h"

namespace {

using namespace kestralo;
using namespace kestralo::fuzzing;

constexpr std::size_t kFileSizeOffset = 90;  // of the FileSize field in the record

bool validUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead >= 0xF0 || i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

std::string convertInChunks(Engine& engine, std::string_view stream, std::size_t chunkSize) {
  engine.resetForFile();
  if (engine.options.finalScreen && !stream.empty()) {
    engine.beginPicture();
    bool still = true;
    for (std::size_t at = 0; still && at < stream.size(); at += chunkSize)
      still = engine.recordChunk(stream.substr(at, chunkSize));
    if (still && engine.endPicture()) {
      if (!rewriteIsSmaller(engine, stream.size())) return std::string(stream);
      std::string picture;
      while (engine.nextPictureBytes(picture)) {
      }
      return picture;
    }
    engine.abandonPicture();
    engine.resetForFile();
  }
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
  const std::string_view file = input.stream;
  const SauceLayout layout =
      findSauce(file.size(), file.substr(file.size() - std::min(file.size(), kSauceTailSize)));
  const std::string_view drawing = file.substr(0, layout.contentLength);
  const DisplayTarget& target = *input.options.target;
  const std::string_view metadata =
      target.keepsRecord ? file.substr(layout.contentLength) : std::string_view{};

  // The fuzz input's width stands for the /W number; the widths it gives past 256 leave the
  // choice to the record.
  const int width = drawingWidth(input.width, layout);
  Engine engine(input.options);
  std::string outputs[2];
  for (auto& output : outputs) {
    output = convertFileBytes(engine, file, input.width);
    if (engine.model.width != width) fail("the file is not converted at its width");
    checkModels(engine);
    if (output.size() < metadata.size()) fail("the output is shorter than the record it keeps");
    if (target.glyphs == GlyphCode::utf8 && !validUtf8(output)) fail("the output is no UTF-8");
    const std::string_view kept = std::string_view(output).substr(output.size() - metadata.size());
    for (std::size_t i = 0; i < metadata.size(); ++i) {
      const std::size_t field = metadata.size() - kSauceRecordSize + kFileSizeOffset;
      if (kept[i] != metadata[i] && (i < field || i >= field + 4))
        fail("the SAUCE record is not copied as it is");
    }
  }
  if (outputs[1] != outputs[0]) fail("the second file comes out otherwise than the first");

  for (const std::size_t chunkSize : {std::size_t{1}, std::size_t{7}, std::size_t{512}}) {
    Engine chunked(input.options);
    chunked.applyWidth(width);
    chunked.applyIceColours(layout.iceColours);
    for (const auto& output : outputs) {
      if (convertInChunks(chunked, drawing, chunkSize) !=
          std::string_view(output).substr(0, output.size() - metadata.size()))
        fail("the drawing converts differently in other chunks");
    }
  }
  return 0;
}
