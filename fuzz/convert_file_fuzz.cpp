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
#include "frontend/binary_pictures.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "frontend/drawing_scan.h"
#include "frontend/sauce.h"
#include "fuzz_input.h"
#include "picture/terminal_art.h"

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

// The drawing as the viewers read it: its picture ends at the first Ctrl-Z, what follows is
// kept after a rewrite where the target keeps the record, LF alone is CR LF in a drawing
// without a CR, and one holding BEL or FF is converted as without /Z.
std::string convertInChunks(Engine& engine, std::string_view drawing, const DrawingFacts& facts,
                            std::size_t chunkSize) {
  engine.resetForFile();
  engine.applyLineFeedReturns(facts.lineFeedsAlone);
  const std::string_view picture = drawing.substr(0, facts.pictureLength);
  const bool keepsTail = engine.options.target->keepsRecord;
  if (engine.options.finalScreen && !picture.empty() && !facts.viewerGlyphs) {
    engine.beginPicture();
    bool still = true;
    for (std::size_t at = 0; still && at < picture.size(); at += chunkSize)
      still = engine.recordChunk(picture.substr(at, chunkSize));
    if (still && engine.endPicture()) {
      if (!rewriteIsSmaller(engine, picture.size())) return std::string(drawing);
      std::string rewrite;
      while (engine.nextPictureBytes(rewrite)) {
      }
      if (keepsTail) rewrite += drawing.substr(picture.size());
      return rewrite;
    }
    engine.abandonPicture();
    engine.resetForFile();
  }
  const std::string_view stream = keepsTail ? drawing : picture;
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
  // A display target other than dos is always one the command line named, and terminal art
  // is then written for it.
  const DrawingReading reading{InputReading::automatic, &target != &kDosTarget};

  // An XBin or BIN picture (told by its signature or its record: the input has no name) is
  // skipped without /Z, nothing written, and with it written as its reader and the writer of
  // final screens give it, the second file the same; what follows it converts as after none.
  if (const BinaryPictureKind kind =
          binaryPictureKindOf({}, file.substr(0, kBinaryPictureSignatureBytes), layout);
      kind != BinaryPictureKind::none) {
    const std::string expected =
        input.options.finalScreen
            ? convertBinaryPicture(drawing, file.substr(layout.contentLength), layout, kind, target)
                  .output
            : std::string();
    Engine engine(input.options), fresh(input.options);
    for (int i = 0; i < 2; ++i) {
      const std::string output = convertFileBytes(engine, file, input.width, reading);
      if (output != expected) fail("a picture stored as cells converts otherwise than alone");
      if (target.glyphs == GlyphCode::utf8 && !validUtf8(output)) fail("the output is no UTF-8");
    }
    const std::string_view after = "\x1b[1;31mafter\r\n";
    if (convertFileBytes(engine, after) != convertFileBytes(fresh, after))
      fail("a drawing after a picture converts otherwise");
    return 0;
  }

  // The fuzz input's width stands for the /W number; past 4096 columns the file is skipped.
  DrawingScan scan;
  scan.scan(drawing);
  const DrawingFacts facts = scan.finish();

  // Terminal art is read as a terminal reads it: the second file comes out as the first, a
  // drawing after it converts as after none, and its reading gives the same in any chunks.
  if (isTerminalArt(drawing) && drawingWidth(input.width, layout, facts) <= kMaxWidth) {
    Engine engine(input.options), fresh(input.options);
    const std::string first = convertFileBytes(engine, file, input.width, reading);
    if (convertFileBytes(engine, file, input.width, reading) != first)
      fail("the second file comes out otherwise than the first");
    if (target.glyphs == GlyphCode::utf8 && !validUtf8(first)) fail("the output is no UTF-8");
    const std::string_view after = "\x1b[1;31mafter\r\n";
    if (convertFileBytes(engine, after) != convertFileBytes(fresh, after))
      fail("a drawing after terminal art converts otherwise");
    TerminalArtScan reading;
    reading.feed(drawing);
    TerminalArtSettings settings;
    settings.keepSequences = input.options.preserveUnknown;
    const std::string_view picture = drawing.substr(0, facts.pictureLength);
    const TerminalArtResult whole = convertTerminalArt(picture, settings);
    for (const std::size_t chunkSize : {std::size_t{1}, std::size_t{7}, std::size_t{512}}) {
      TerminalArtConversion conversion(settings, reading.readsAsUtf8());
      for (std::size_t at = 0; at < picture.size(); at += chunkSize)
        conversion.feed(picture.substr(at, chunkSize));
      const TerminalArtResult chunked = conversion.finish(picture.size());
      if (chunked.asIs != whole.asIs || chunked.output != whole.output)
        fail("terminal art reads differently in other chunks");
    }
    return 0;
  }
  const int width = drawingWidth(input.width, layout, facts);
  Engine engine(input.options);
  if (width > kMaxWidth) {
    if (!convertFileBytes(engine, file, input.width, reading).empty())
      fail("a file too wide is written");
    return 0;
  }
  std::string outputs[2];
  for (auto& output : outputs) {
    output = convertFileBytes(engine, file, input.width, reading);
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
    const std::string expected = convertInChunks(chunked, drawing, facts, chunkSize);
    for (const auto& output : outputs) {
      if (std::string_view(output).substr(0, expected.size()) != expected)
        fail("the drawing converts differently in other chunks");
      // Between the drawing and its record a Ctrl-Z, which the output adds where the drawing
      // does not end with one (or with one and NULs).
      const std::string_view between = std::string_view(output).substr(
          expected.size(), output.size() - expected.size() - metadata.size());
      const std::size_t last = expected.find_last_not_of('\0');
      const bool marked =
          !metadata.empty() &&
          ((last != std::string::npos && expected[last] == '\x1a') || metadata[0] == '\x1a');
      if (between != (metadata.empty() || marked ? "" : "\x1a"))
        fail("no Ctrl-Z, or more than one, in front of the record");
    }
  }
  return 0;
}
