#include "frontend/drawing_conversion.h"

#include <algorithm>
#include <utility>

#include "frontend/conversion.h"

namespace kestralo {
namespace {

// Output goes to the caller in blocks of about this size rather than once per chunk.
constexpr std::size_t kWriteBlock = std::size_t{64} * 1024;

// One input's conversion: the output not yet handed on, and how it ended.
class DrawingConversion {
 public:
  DrawingConversion(Engine& engine, const DrawingInput& input, const ConversionHooks& hooks)
      : engine_(engine), input_(input), hooks_(hooks) {}

  ConversionResult run(int widthSwitch, bool findRecord) {
    engine_.resetForFile();
    SauceLayout layout{input_.length, 0};
    std::string metadata;
    if (findRecord) {
      if (!readMetadata(layout, metadata)) return {ConversionEnd::readFailed, 0};
      engine_.applyWidth(drawingWidth(widthSwitch, layout));
      engine_.applyIceColours(layout.iceColours);
    }
    const bool drawingWhole = convertContent(layout.contentLength, layout.metadataLength);
    if (end_ == ConversionEnd::converted && drawingWhole && layout.metadataLength > 0 &&
        engine_.options.target->keepsRecord) {
      setSauceFileSize(metadata, outputSize_);
      put(metadata);
    }
    if (end_ == ConversionEnd::converted) flush();
    return {end_, outputSize_};
  }

 private:
  // The metadata at the end of the input, read before the drawing goes through the engine.
  bool readMetadata(SauceLayout& layout, std::string& metadata) {
    if (input_.length < kSauceRecordSize) return true;
    std::string tail(std::min<std::uint64_t>(input_.length, kSauceTailSize), '\0');
    std::uint64_t offset = input_.length - tail.size();
    ChunkReader::ReadFunction read = readerFrom(offset, input_.length);
    for (std::size_t filled = 0; filled < tail.size();) {
      const std::int64_t got = read(tail.data() + filled, tail.size() - filled);
      if (got <= 0) return false;
      filled += static_cast<std::size_t>(got);
    }
    layout = findSauce(input_.length, tail);
    metadata = tail.substr(tail.size() - layout.metadataLength);
    return true;
  }

  // Reads the input on from `offset` up to `end`, moving `offset` along.
  ChunkReader::ReadFunction readerFrom(std::uint64_t& offset, std::uint64_t end) {
    return [this, &offset, end](char* buffer, std::size_t size) -> std::int64_t {
      const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - offset));
      if (wanted == 0) return 0;
      const std::int64_t got = input_.readAt(offset, buffer, wanted);
      if (got > 0) offset += static_cast<std::uint64_t>(got);
      return got;
    };
  }

  // The drawing of the first `length` bytes: rewritten from its final screen, as it is, or
  // as a stream. True when all of it came through, so that the metadata may follow: a file
  // that got shorter while it was read lost its end, and the metadata with it.
  bool convertContent(std::uint64_t length, std::uint64_t metadataLength) {
    if (length == 0) {
      // Nothing to read: the progress of a file of metadata alone is whole at once.
      if (metadataLength > 0) hooks_.afterChunk(input_.length, true);
      return true;
    }
    const auto tell = [&](std::uint64_t read, bool endOfInput) {
      return hooks_.afterChunk(read + (endOfInput ? metadataLength : 0), endOfInput);
    };
    if (engine_.options.finalScreen) {
      std::uint64_t offset = 0;
      ChunkReader reader(readerFrom(offset, length));
      bool saidStop = false;
      switch (recordPicture(engine_, reader, [&](std::uint64_t read, bool endOfInput) {
        saidStop = !tell(read, endOfInput);
        return !saidStop;
      })) {
        case PictureOutcome::still:
          if (!rewriteIsSmaller(engine_, length)) return copyAsItIs(length);
          for (bool more = true; more && end_ == ConversionEnd::converted;) {
            const std::size_t before = pending_.size();
            more = engine_.nextPictureBytes(pending_);
            outputSize_ += pending_.size() - before;
            if (pending_.size() >= kWriteBlock) flush();
          }
          return true;
        case PictureOutcome::notStill: break;
        case PictureOutcome::stopped:
          end_ = saidStop ? ConversionEnd::stopped : ConversionEnd::readFailed;
          return false;
      }
    }
    std::uint64_t offset = 0;
    ChunkReader reader(readerFrom(offset, length));
    std::string chunkOutput;
    std::uint64_t done = 0;  // the reader reads ahead of the chunks it hands out
    for (;;) {
      std::string_view chunk;
      bool endOfInput = false;
      if (!reader.next(chunk, endOfInput)) {
        end_ = ConversionEnd::readFailed;
        return false;
      }
      done += chunk.size();
      convertChunk(engine_, chunk, endOfInput, chunkOutput);
      if (!put(chunkOutput)) return false;
      if (!tell(done, endOfInput)) {
        end_ = ConversionEnd::stopped;
        return false;
      }
      if (endOfInput) return offset == length;
    }
  }

  // The drawing as it is, where its rewrite would not be smaller.
  bool copyAsItIs(std::uint64_t length) {
    std::uint64_t offset = 0;
    const std::int64_t copied = copyDrawing(readerFrom(offset, length), length,
                                            [this](std::string_view bytes) { return put(bytes); });
    if (copied < 0) end_ = ConversionEnd::readFailed;
    return copied == static_cast<std::int64_t>(length);
  }

  bool put(std::string_view bytes) {
    pending_ += bytes;
    outputSize_ += bytes.size();
    if (pending_.size() >= kWriteBlock) flush();
    return end_ == ConversionEnd::converted;
  }

  void flush() {
    if (!pending_.empty() && end_ == ConversionEnd::converted && !hooks_.write(pending_)) {
      end_ = ConversionEnd::writeFailed;
    }
    pending_.clear();
  }

  Engine& engine_;
  const DrawingInput& input_;
  const ConversionHooks& hooks_;
  ConversionEnd end_ = ConversionEnd::converted;
  std::string pending_;
  std::uint64_t outputSize_ = 0;
};

DrawingInput inputOf(std::string_view bytes) {
  return {bytes.size(), [bytes](std::uint64_t offset, char* buffer, std::size_t size) {
            const std::string_view part =
                bytes.substr(std::min<std::uint64_t>(offset, bytes.size()), size);
            std::copy(part.begin(), part.end(), buffer);
            return static_cast<std::int64_t>(part.size());
          }};
}

std::string convertHeld(Engine& engine, std::string_view bytes, int widthSwitch, bool findRecord) {
  std::string output;
  const DrawingInput input = inputOf(bytes);
  const ConversionHooks hooks{[&output](std::string_view part) {
                                output += part;
                                return true;
                              },
                              [](std::uint64_t, bool) { return true; }};
  DrawingConversion(engine, input, hooks).run(widthSwitch, findRecord);
  return output;
}

}  // namespace

ConversionResult convertDrawing(Engine& engine, const DrawingInput& input, int widthSwitch,
                                const ConversionHooks& hooks) {
  return DrawingConversion(engine, input, hooks).run(widthSwitch, true);
}

int drawingWidth(int widthSwitch, const SauceLayout& layout) {
  if (widthSwitch >= kMinWidth && widthSwitch <= kMaxWidth) return widthSwitch;
  return layout.width != 0 ? layout.width : kDefaultWidth;
}

std::string convertFileBytes(Engine& engine, std::string_view input, int widthSwitch) {
  return convertHeld(engine, input, widthSwitch, true);
}

std::string convertBytes(Engine& engine, std::string_view input) {
  return convertHeld(engine, input, 0, false);
}

}  // namespace kestralo
