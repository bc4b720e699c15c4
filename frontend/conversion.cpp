/*
 * Carries an input's bytes to the engine in chunks and gathers what comes back. convertFileBytes
 * splits off the metadata, sets the width and hands the drawing to convertBytes. With /Z that
 * function first runs recordPicture over the drawing; a still picture is then rewritten or kept as
 * it is, and any other goes through convertChunk from its first byte. ChunkReader cuts a byte
 * source into chunks, and boundedSource can end such a source early.
 */
#include "frontend/conversion.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kestralo {

void convertChunk(Engine& engine, std::string_view chunk, bool endOfInput,
                  std::string& chunkOutput) {
  engine.interpretChunk(chunk, chunkOutput);
  if (endOfInput) engine.finishFile(chunkOutput);
}

PictureOutcome recordPicture(Engine& engine, ChunkReader& reader,
                             const std::function<bool(std::uint64_t, bool)>& goOn) {
  engine.beginPicture();
  std::uint64_t done = 0;
  for (;;) {
    std::string_view chunk;
    bool endOfInput = false;
    if (!reader.next(chunk, endOfInput)) break;
    done += chunk.size();
    // The result is looked at only after goOn has agreed, so a stop wins over notStill. endPicture
    // is reached only when the last chunk was still as well.
    const bool still = engine.recordChunk(chunk);
    if (!goOn(done, endOfInput)) break;
    if (!still || (endOfInput && !engine.endPicture())) {
      engine.abandonPicture();
      // convertBytes starts its ordinary pass straight after notStill, without another reset of
      // its own.
      engine.resetForFile();
      return PictureOutcome::notStill;
    }
    if (endOfInput) return PictureOutcome::still;
  }
  engine.abandonPicture();
  return PictureOutcome::stopped;
}

bool rewriteIsSmaller(Engine& engine, std::uint64_t drawingSize) {
  // An equal size is not smaller: 1000 bytes against 1000 drops the rewrite.
  if (!engine.options.target->inputShowsAlike || engine.pictureSize() < drawingSize) return true;
  engine.dropPicture();
  return false;
}

std::int64_t copyDrawing(const std::function<std::int64_t(char*, std::size_t)>& source,
                         std::uint64_t length, const std::function<bool(std::string_view)>& write) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::string block(static_cast<std::size_t>(std::min<std::uint64_t>(length, kBlock)), '\0');
  std::uint64_t copied = 0;
  while (copied < length) {
    // A drawing of 100,000 bytes is asked for as 65,536 and then 34,464; after a short read the
    // next round asks for what is still missing.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length - copied, kBlock));
    const std::int64_t got = source(block.data(), wanted);
    if (got < 0) return -1;
    if (got == 0) break;
    copied += static_cast<std::uint64_t>(got);
    if (!write(std::string_view(block.data(), static_cast<std::size_t>(got)))) break;
  }
  return static_cast<std::int64_t>(copied);
}

std::string convertBytes(Engine& engine, std::string_view input) {
  engine.resetForFile();
  std::string output, chunkOutput;
  if (input.empty()) return output;
  if (engine.options.finalScreen) {
    // The recording pass consumes a view of its own, so input is still whole for the ordinary pass
    // below.
    std::string_view left = input;
    ChunkReader reader([&](char* buffer, std::size_t size) -> std::int64_t {
      const std::size_t n = std::min(size, left.size());
      std::copy_n(left.data(), n, buffer);
      left.remove_prefix(n);
      return static_cast<std::int64_t>(n);
    });
    if (recordPicture(engine, reader, [](std::uint64_t, bool) { return true; }) ==
        PictureOutcome::still) {
      if (!rewriteIsSmaller(engine, input.size())) return std::string(input);
      while (engine.nextPictureBytes(output)) {
      }
      return output;
    }
  }
  for (;;) {
    std::string_view chunk = input.substr(0, kChunkSize);
    input.remove_prefix(chunk.size());
    bool endOfInput = chunk.size() < kChunkSize;
    convertChunk(engine, chunk, endOfInput, chunkOutput);
    output += chunkOutput;
    if (endOfInput) return output;
  }
}

int drawingWidth(int widthSwitch, const SauceLayout& layout) {
  // A number out of range is passed over, not clamped: /W300 gives the record's width, or the
  // default.
  if (widthSwitch >= kMinWidth && widthSwitch <= kMaxWidth) return widthSwitch;
  return layout.width != 0 ? layout.width : kDefaultWidth;
}

std::string convertFileBytes(Engine& engine, std::string_view input, int widthSwitch) {
  const std::string_view tail = input.substr(input.size() - std::min(input.size(), kSauceTailSize));
  const SauceLayout layout = findSauce(input.size(), tail);
  engine.applyWidth(drawingWidth(widthSwitch, layout));
  engine.applyIceColours(layout.iceColours);
  std::string output = convertBytes(engine, input.substr(0, layout.contentLength));
  if (layout.metadataLength > 0 && engine.options.target->keepsRecord) {
    std::string metadata(input.substr(layout.contentLength));
    // Has to come before the metadata is appended, so that the size counts the drawing's bytes
    // alone.
    setSauceFileSize(metadata, output.size());
    output += metadata;
  }
  return output;
}

ChunkReader::ChunkReader(ReadFunction read, std::size_t blockSize)
    : read_(std::move(read)), block_(std::max(blockSize, 2 * kChunkSize), '\0') {}

bool ChunkReader::next(std::string_view& chunk, bool& endOfInput) {
  // Refill until a whole chunk is buffered or the source has ended, so a short read from the
  // system is never taken for the end.
  if (end_ - start_ < kChunkSize && !atEnd_) {
    // Fewer than kChunkSize bytes are buffered here. Moving them to the front when a chunk no
    // longer fits behind start_ keeps room free at end_; a read of size 0 would return 0 and pass
    // for the end of the source. The constructor's minimum of two chunks ensures that room.
    if (block_.size() - start_ < kChunkSize) {
      std::memmove(block_.data(), block_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    while (end_ - start_ < kChunkSize && !atEnd_) {
      std::int64_t got = read_(block_.data() + end_, block_.size() - end_);
      if (got < 0) return false;
      if (got == 0) atEnd_ = true;
      end_ += static_cast<std::size_t>(got);
    }
  }
  std::size_t length = std::min(end_ - start_, kChunkSize);
  chunk = std::string_view(block_).substr(start_, length);
  start_ += length;
  endOfInput = length < kChunkSize;
  return true;
}

ChunkReader::ReadFunction boundedSource(ChunkReader::ReadFunction source, std::uint64_t& left) {
  return [source = std::move(source), &left](char* buffer, std::size_t size) -> std::int64_t {
    const std::size_t wanted = std::min<std::uint64_t>(size, left);
    if (wanted == 0) return 0;
    const std::int64_t got = source(buffer, wanted);
    // Only delivered bytes count: with 700 left, a read of 300 leaves 400. A failure leaves the
    // count alone and is passed on.
    if (got > 0) left -= static_cast<std::uint64_t>(got);
    return got;
  };
}

}  // namespace kestralo
