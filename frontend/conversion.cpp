/*
 * Moves a drawing's bytes from a source to the engine or straight to a writer. ChunkReader evens
 * out reads of varying length into chunks, which recordPicture feeds to the engine until the
 * picture is complete, given up or stopped. A completed picture stays in the engine for
 * rewriteIsSmaller to keep or drop, while copyDrawing passes bytes on without the engine.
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
    const bool still = engine.recordChunk(chunk);
    // Asked before `still` is looked at, so a stop on the chunk that spoils the picture is
    // reported as stopped, not notStill.
    if (!goOn(done, endOfInput)) break;
    if (!still || (endOfInput && !engine.endPicture())) {
      engine.abandonPicture();
      engine.resetForFile();
      return PictureOutcome::notStill;
    }
    if (endOfInput) return PictureOutcome::still;
  }
  engine.abandonPicture();
  return PictureOutcome::stopped;
}

bool rewriteIsSmaller(Engine& engine, std::uint64_t drawingSize) {
  // An equal size counts as not smaller: a 900-byte rewrite of a 900-byte drawing is dropped.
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
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length - copied, kBlock));
    const std::int64_t got = source(block.data(), wanted);
    if (got < 0) return -1;
    if (got == 0) break;
    // Counted before `write` answers, so a block it refuses is still in the total.
    copied += static_cast<std::uint64_t>(got);
    if (!write(std::string_view(block.data(), static_cast<std::size_t>(got)))) break;
  }
  return static_cast<std::int64_t>(copied);
}

ChunkReader::ChunkReader(ReadFunction read, std::size_t blockSize)
    : read_(std::move(read)), block_(std::max(blockSize, 2 * kChunkSize), '\0') {}

bool ChunkReader::next(std::string_view& chunk, bool& endOfInput) {
  // Refill until a whole chunk is buffered or the source has ended, so a short read from the
  // system is never taken for the end.
  if (end_ - start_ < kChunkSize && !atEnd_) {
    // With 512 bytes or more from start_ on and fewer held, the read below has room; a read of
    // size 0 would pass for the end.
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
  // A source of 1024 bytes gives 512, 512 and then an empty last chunk.
  endOfInput = length < kChunkSize;
  return true;
}

}  // namespace kestralo
