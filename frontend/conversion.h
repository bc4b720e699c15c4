// How a drawing reaches the engine: in chunks of 512 bytes, the last one shorter (possibly
// empty), and the end-of-input codes after it; and the pieces of /Z around it. The steps of a
// whole file are in drawing_conversion.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace kestralo {

inline constexpr std::size_t kChunkSize = 512;

// Interprets one chunk into `chunkOutput`, which then holds exactly this chunk's bytes; after
// the last chunk (`endOfInput`) the end-of-input codes follow them.
void convertChunk(Engine& engine, std::string_view chunk, bool endOfInput,
                  std::string& chunkOutput);

class ChunkReader;

// How the recording pass of /Z over a drawing ended.
enum class PictureOutcome {
  still,     // a still picture: engine.nextPictureBytes gives its rewrite
  notStill,  // the engine is back at the state the drawing started from, reset for the file:
             // the drawing is converted from its start as without /Z
  stopped,   // a read failed, or `goOn` said no
};

// With /Z, the recording pass over a drawing that is not empty, whose chunks `reader` gives
// as a file's are read, from the engine reset for the file. After each chunk `goOn` is asked,
// with the bytes of the drawing read so far and whether that was the last chunk, whether to
// go on. The pass ends early when the drawing proves to be no still picture.
PictureOutcome recordPicture(Engine& engine, ChunkReader& reader,
                             const std::function<bool(std::uint64_t, bool)>& goOn);

// After recordPicture found a still picture: true when its rewrite is smaller than the
// drawing's `drawingSize` bytes, and engine.nextPictureBytes gives it. Otherwise the picture
// is dropped and the drawing is to be written as it is (copyDrawing): /Z never writes more
// than the drawing itself, which shows its own picture in every reader. A display target whose
// reader the drawing does not suit (the UTF-8 ones) always takes the rewrite.
bool rewriteIsSmaller(Engine& engine, std::uint64_t drawingSize);

// Hands the first `length` bytes of `source` to `write` in blocks, while `write` says to go
// on. The bytes handed over; -1 when the source failed. Fewer than `length` when the source
// ended first or `write` said to stop.
std::int64_t copyDrawing(const std::function<std::int64_t(char*, std::size_t)>& source,
                         std::uint64_t length, const std::function<bool(std::string_view)>& write);

// Hands out a byte source in 512-byte chunks while reading it in larger blocks. The chunks
// are the same as if each were read with one read of 512 bytes: a chunk shorter than 512
// bytes, possibly empty, is the last.
class ChunkReader {
 public:
  // Reads up to `size` bytes into the buffer: the number delivered, 0 at the end, -1 on a
  // failure.
  using ReadFunction = std::function<std::int64_t(char* buffer, std::size_t size)>;

  explicit ChunkReader(ReadFunction read, std::size_t blockSize = 64 * 1024);

  // The next chunk; false when the source failed. `endOfInput` tells whether this is the
  // last chunk. The chunk stays valid until the next call.
  bool next(std::string_view& chunk, bool& endOfInput);

 private:
  ReadFunction read_;
  std::string block_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
};

}  // namespace kestralo
