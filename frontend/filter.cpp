#include "frontend/filter.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/engine.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "frontend/program.h"
#include "frontend/sauce.h"
#include "platform/files.h"
#include "platform/unnamed_file.h"

namespace kestralo {

namespace {

// Output is written in blocks of about this size, and a pipe is read in blocks of this size.
constexpr std::size_t kBlock = std::size_t{64} * 1024;

// How the filter failed: reading, writing, a signal, the reader of standard output gone, or
// a failure already told in a message of its own.
enum class Failure { none, read, write, signal, readerGone, reported };

class Filter {
 public:
  Filter(const Options& options, FilterStreams& filter, platform::Signals& signals,
         std::size_t holdLimit)
      : streams_(filter.streams),
        messages_(filter.messages),
        signals_(signals),
        holdLimit_(std::max(holdLimit, kSauceTailSize)),
        widthSwitch_(options.width),
        reading_{options.input, options.targetNamed},
        engine_(EngineOptions{options.linear, options.compressSpaces, options.preserveUnknown,
                              options.finalScreen, options.target}) {
    engine_.resetForFile();
  }

  int run() {
    const std::int64_t length = streams_.inputLength();
    if (length >= 0) {
      convertFile(static_cast<std::uint64_t>(length));
    } else {
      convertPipe();
    }
    if (failure_ == Failure::none) flush();
    switch (failure_) {
      case Failure::none: return kExitSuccess;
      case Failure::read:
        printLine("kestralo: standard input: " + platform::failureReason(streams_.lastError()));
        return kExitFailure;
      case Failure::write:
        printLine("kestralo: standard output: " + platform::failureReason(streams_.lastError()));
        return kExitFailure;
      case Failure::signal: printLine("Aborted."); return 128 + signals_.pendingSignal();
      case Failure::readerGone: return kExitReaderGone;
      case Failure::reported: return kExitFailure;
    }
    return kExitFailure;
  }

 private:
  void printLine(std::string_view text) {
    messages_.print(text);
    messages_.endLine();
  }

  bool failed() const { return failure_ != Failure::none; }

  // Reads from standard input; a signal that ends the program stops the wait.
  std::int64_t read(char* buffer, std::size_t size) {
    for (;;) {
      if (signals_.pendingSignal() != 0) {
        failure_ = Failure::signal;
        return -1;
      }
      const std::int64_t got = streams_.read(buffer, size);
      if (got != platform::StandardStreams::kInterrupted) {
        if (got < 0) failure_ = Failure::read;
        return got;
      }
    }
  }

  void write(std::string_view bytes) {
    pendingOutput_ += bytes;
    if (pendingOutput_.size() >= kBlock) flush();
  }

  void flush() {
    if (!pendingOutput_.empty() && !failed() && !streams_.write(pendingOutput_)) {
      failure_ = streams_.readerGone() ? Failure::readerGone : Failure::write;
    }
    pendingOutput_.clear();
  }

  // One chunk of the drawing through the engine and on to the output.
  void convert(std::string_view chunk, bool endOfInput) {
    if (signals_.pendingSignal() != 0) {
      failure_ = Failure::signal;
      return;
    }
    convertChunk(engine_, chunk, endOfInput, chunkOutput_);
    drawingSize_ += chunkOutput_.size();
    write(chunkOutput_);
  }

  // The metadata goes after the converted drawing, with the drawing's new size in it.
  void writeMetadata(std::string metadata) {
    if (metadata.empty() || failed() || !engine_.options.target->keepsRecord) return;
    setSauceFileSize(metadata, drawingSize_);
    write(metadata);
  }

  // A regular file, read at offsets as a file of the run is.
  void convertFile(std::uint64_t length) {
    convertStored({length,
                   [this](std::uint64_t offset, char* buffer, std::size_t size) {
                     return streams_.readAt(static_cast<std::int64_t>(offset), buffer, size);
                   },
                   {}});  // no name: only its record or signature tells a picture
  }

  // An input that can be read at any offset, converted as a file is: its metadata at its end
  // read first, then the drawing before it.
  void convertStored(const DrawingInput& input) {
    const ConversionHooks hooks{
        [this](std::string_view bytes) {
          if (streams_.write(bytes)) return true;
          failure_ = streams_.readerGone() ? Failure::readerGone : Failure::write;
          return false;
        },
        [this](std::uint64_t, bool) { return signals_.pendingSignal() == 0; }};
    const ConversionResult result = convertDrawing(engine_, input, widthSwitch_, hooks, reading_);
    if (failed()) return;
    if (result.end == ConversionEnd::skipped) {
      // Not converted: the drawing goes on as it came, so that the pipe still shows it.
      printLine("kestralo: standard input: " + result.skipReason + "; written as it is.");
      std::uint64_t offset = 0;
      const std::int64_t copied = copyDrawing(
          [&](char* buffer, std::size_t size) {
            const std::int64_t got = input.readAt(offset, buffer, size);
            if (got > 0) offset += static_cast<std::uint64_t>(got);
            return got;
          },
          input.length, hooks.write);
      if (copied < 0 && !failed()) failure_ = Failure::read;
      return;
    }
    if (!result.note.empty()) printLine(result.note);
    if (result.end == ConversionEnd::stopped) failure_ = Failure::signal;
    if (result.end == ConversionEnd::readFailed) failure_ = Failure::read;
  }

  // A pipe longer than the hold, kept whole in an unnamed temporary file, which takes the
  // bytes held so far and then the rest of the pipe: it is then converted as a file of the
  // same bytes. Returns false, with nothing taken from `held`, when no such file can be made.
  bool convertKeptPipe(std::string& held) {
    platform::UnnamedFile kept;
    if (!kept.created()) {
      printLine(std::string("No temporary file for standard input: ") + kept.reason() + ".");
      return false;
    }
    std::uint64_t length = held.size();
    bool appended = kept.append(held);
    std::string().swap(held);  // the memory of the hold goes back
    std::string block(kBlock, '\0');
    while (appended) {
      const std::int64_t got = read(block.data(), block.size());
      if (got < 0) return true;
      if (got == 0) break;
      length += static_cast<std::uint64_t>(got);
      appended = kept.append(std::string_view(block).substr(0, static_cast<std::size_t>(got)));
    }
    if (!appended) {
      printLine(std::string("Error keeping standard input in a temporary file: ") + kept.reason() +
                ".");
      failure_ = Failure::reported;
      return true;
    }
    convertStored({length,
                   [&kept](std::uint64_t offset, char* buffer, std::size_t size) {
                     return kept.readAt(static_cast<std::int64_t>(offset), buffer, size);
                   },
                   {}});
    return true;
  }

  // A pipe: held whole while it fits the limit, so that the metadata at its end, and the
  // width it may give, are known before the drawing is converted. Past the limit it is kept
  // whole in an unnamed temporary file, and converted as a file. Only when no such file can be
  // made is the drawing converted at the width of the /W switch or 80 while it comes in,
  // always holding back the bytes that findSauce looks at.
  void convertPipe() {
    // Room for all that is ever held: a growing string would copy itself as it doubled.
    std::string held;
    held.reserve(holdLimit_ + kBlock);
    std::size_t start = 0;  // the bytes of `held` before it are converted
    std::uint64_t total = 0;
    bool streaming = false;
    for (;;) {
      const std::size_t before = held.size();
      held.resize(before + kBlock);
      const std::int64_t got = read(held.data() + before, kBlock);
      held.resize(before + static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
      if (got < 0) return;
      if (got == 0) break;
      total += static_cast<std::uint64_t>(got);
      if (!streaming && held.size() > holdLimit_) {
        if (convertKeptPipe(held)) return;
        streaming = true;
        engine_.applyWidth(drawingWidth(widthSwitch_, SauceLayout{}));
        engine_.applyIceColours(false);
      }
      if (!streaming) continue;
      while (held.size() - start >= kChunkSize + kSauceTailSize && !failed()) {
        convert(std::string_view(held).substr(start, kChunkSize), false);
        start += kChunkSize;
      }
      if (failed()) return;
      if (start >= kBlock) {
        held.erase(0, start);
        start = 0;
      }
    }

    if (!streaming) {
      // The pipe came whole within the hold: it is converted as a file of the same bytes.
      convertStored(heldInput(held));
      return;
    }
    const std::string_view rest = std::string_view(held).substr(start);
    const SauceLayout layout =
        findSauce(total, rest.substr(rest.size() - std::min(rest.size(), kSauceTailSize)));
    const std::string_view drawing = rest.substr(0, rest.size() - layout.metadataLength);
    const std::string metadata(rest.substr(drawing.size()));
    if (engine_.options.finalScreen) {
      printLine("/Z was not used: the pipe was too long to hold.");
    }
    const int width = drawingWidth(widthSwitch_, layout);
    if (width != drawingWidth(widthSwitch_, SauceLayout{})) {
      printLine("The SAUCE record's width of " + std::to_string(width) +
                " was not used: the pipe was too long to hold.");
    }
    // What is left of the drawing, in chunks; the last one shorter, possibly empty.
    std::string_view left = drawing;
    for (bool endOfInput = false; !endOfInput && !failed();) {
      const std::string_view chunk = left.substr(0, kChunkSize);
      left.remove_prefix(chunk.size());
      endOfInput = chunk.size() < kChunkSize;
      convert(chunk, endOfInput);
    }
    writeMetadata(metadata);
  }

  platform::StandardStreams& streams_;
  platform::Console& messages_;
  platform::Signals& signals_;
  const std::size_t holdLimit_;
  const int widthSwitch_;  // the number after /W, 0 for none
  const DrawingReading reading_;
  Engine engine_;
  Failure failure_ = Failure::none;
  std::string chunkOutput_;
  std::string pendingOutput_;
  std::uint64_t drawingSize_ = 0;  // the converted drawing's bytes so far
};

}  // namespace

int runFilter(const Options& options, FilterStreams& filter, platform::Signals& signals,
              std::size_t holdLimit) {
  Filter conversion(options, filter, signals, holdLimit);
  return conversion.run();
}

}  // namespace kestralo
