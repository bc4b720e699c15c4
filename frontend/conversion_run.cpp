// The conversion run: every file of the list through the engine, with progress, abort and
// one report line per file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "engine/engine.h"
#include "frontend/conversion.h"
#include "frontend/output_name.h"
#include "frontend/program.h"
#include "frontend/report.h"
#include "frontend/sauce.h"

namespace kestralo {

namespace {

constexpr char kEscape[] = "\x1b";
constexpr char kCtrlC[] = "\x03";

// Output is written in blocks of about this size rather than once per chunk.
constexpr std::size_t kWriteBlock = std::size_t{64} * 1024;

// Closes a file however the step that opened it ends.
class OpenFile {
 public:
  OpenFile(platform::Files& files, int handle) : files_(files), handle_(handle) {}
  ~OpenFile() { close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  explicit operator bool() const { return handle_ >= 0; }
  int handle() const { return handle_; }
  // False when the system reports a failure on closing.
  bool close() {
    if (handle_ < 0) return true;
    bool closed = files_.close(handle_);
    handle_ = -1;
    return closed;
  }

 private:
  platform::Files& files_;
  int handle_;
};

// An output while it is written: a hidden temporary file in the output's folder that takes
// the output's name only once it is whole and closed. Until then the name stands for what it
// stood for before (nothing, or with /O the older output), however the run stops: the
// temporary file is deleted when the output is given up, and by the signal handlers when the
// program is ended meanwhile. Only a kill that no handler sees can leave it behind.
class OutputBeingWritten {
 public:
  OutputBeingWritten(Platform& platform, const std::string& outputName)
      : files_(platform.files),
        signals_(platform.signals),
        outputName_(outputName),
        file_(files_, files_.createTemporary(outputName.substr(0, outputName.rfind('/') + 1),
                                             temporaryName_)) {
    if (file_) signals_.guardOutput(temporaryName_);
  }
  ~OutputBeingWritten() { discard(); }
  OutputBeingWritten(const OutputBeingWritten&) = delete;
  OutputBeingWritten& operator=(const OutputBeingWritten&) = delete;

  explicit operator bool() const { return static_cast<bool>(file_); }
  int handle() const { return file_.handle(); }
  // False when the system reports a failure on closing.
  bool close() { return file_.close(); }

  // Gives the closed output its name. With `replace` an older output of that name is replaced
  // in the same step; without it an entry of that name is kept, also one that has appeared
  // while the output was written (nameTaken). Anything but done leaves the output given up.
  platform::Files::RenameResult commit(bool replace) {
    file_.close();
    auto result = files_.rename(temporaryName_, outputName_, replace);
    if (result != platform::Files::RenameResult::done) {
      discard();
      return result;
    }
    temporaryName_.clear();
    signals_.releaseOutput();
    return result;
  }

  // Closes and deletes the temporary file, unless the output has taken its name.
  void discard() {
    file_.close();
    if (temporaryName_.empty()) return;
    files_.remove(temporaryName_);
    temporaryName_.clear();
    signals_.releaseOutput();
  }

 private:
  platform::Files& files_;
  platform::Signals& signals_;
  const std::string outputName_;
  std::string temporaryName_;  // empty once the output has its name or is given up
  OpenFile file_;
};

// The terminal is in key-reading mode and shows the run's colours only while the run lasts.
class RunSession {
 public:
  explicit RunSession(Platform& platform) : platform_(platform) {
    platform_.console.setColours(7, 0);
    platform_.console.showCursor(6, 7);
    platform_.keyboard.start();
  }
  ~RunSession() {
    platform_.keyboard.stop();
    platform_.console.restore();
  }
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

 private:
  Platform& platform_;
};

enum class FileResult { converted, skipped, failed, aborted };

class ConversionRun {
 public:
  ConversionRun(const Options& options, Platform& platform)
      : options_(options),
        platform_(platform),
        console_(platform.console),
        files_(platform.files),
        engine_(EngineOptions{options.linear, options.compressSpaces, options.preserveUnknown,
                              options.finalScreen, options.target}) {}

  int run(const std::vector<std::string>& fileList) {
    columns_ = reportColumnsFor(fileList);
    for (const std::string& name : fileList) {
      if (int signal = platform_.signals.pendingSignal()) return 128 + signal;
      switch (convertFile(name)) {
        case FileResult::converted:
        case FileResult::skipped: break;
        case FileResult::failed: return kExitFailure;
        case FileResult::aborted: return abortStatus_;
      }
    }
    if (int signal = platform_.signals.pendingSignal()) return 128 + signal;
    return kExitSuccess;
  }

 private:
  void printLine(std::string_view text) {
    console_.print(text);
    console_.endLine();
  }

  // `path` is the file's name, with the folder searched in front when that is not the current
  // folder. The name alone is shown and gives the output's name; the output is written in
  // the current folder.
  FileResult convertFile(const std::string& path) {
    const std::string name(nameOf(path));
    console_.print(printableName(name));
    console_.tabTo(columns_.message);
    std::string outputName = outputNameFor(name);

    OpenFile input(files_, files_.openInput(path));
    if (!input) {
      printLine("Error opening file.");
      return FileResult::failed;
    }
    // An input is never its own output, also with /O: it must not be replaced while it is
    // read. A NAME.NEW input, or one that is a link to its output, counts as an output that
    // exists. Nor does a later input replace an output of this run.
    bool isOwnOutput = outputName == path || files_.sameFile(input.handle(), outputName);
    bool writtenThisRun = outputsWritten_.contains(outputName);
    if (isOwnOutput || writtenThisRun || (!options_.overwrite && files_.fileExists(outputName))) {
      printLine("Output file exists: " + printableName(outputName));
      return FileResult::skipped;
    }

    // The output's name is left alone until the output is whole; with /O an older output
    // stays as it was until the new one replaces it.
    OutputBeingWritten output(platform_, outputName);
    if (!output) {
      printLine("Error opening output file: " + printableName(outputName));
      return FileResult::failed;
    }
    FileResult result = convertOpenFiles(name, outputName, input, output);
    if (result == FileResult::converted) outputsWritten_.insert(outputName);
    return result;
  }

  // Reads the metadata at the end of the input, if it carries any, before the drawing goes
  // through the engine: only the bytes before it are converted.
  bool readMetadata(OpenFile& input, std::int64_t oldSize, SauceLayout& layout,
                    std::string& metadata) {
    const auto fileLength = static_cast<std::uint64_t>(oldSize);
    layout = SauceLayout{fileLength, 0};
    if (fileLength < kSauceRecordSize) return true;
    std::string tail(std::min<std::uint64_t>(fileLength, kSauceTailSize), '\0');
    const auto tailStart = static_cast<std::int64_t>(fileLength - tail.size());
    if (files_.readAt(input.handle(), tailStart, tail.data(), tail.size()) !=
        static_cast<std::int64_t>(tail.size()))
      return false;
    layout = findSauce(fileLength, tail);
    metadata = tail.substr(tail.size() - layout.metadataLength);
    return true;
  }

  FileResult convertOpenFiles(const std::string& name, const std::string& outputName,
                              OpenFile& input, OutputBeingWritten& output) {
    std::int64_t oldSize = files_.length(input.handle());
    engine_.resetForFile();
    std::int64_t readPos = 1;

    int messageColumn = console_.column();
    console_.print("Optimizing...");
    int progressColumn = console_.column();

    bool readFailed = oldSize < 0;
    SauceLayout layout;
    std::string metadata;
    if (!readFailed) readFailed = !readMetadata(input, oldSize, layout, metadata);
    // Each file goes at its own width: the /W number, else the one its record gives, else 80.
    engine_.applyWidth(drawingWidth(options_.width, layout));
    engine_.applyIceColours(layout.iceColours);
    const auto contentLength = static_cast<std::int64_t>(layout.contentLength);
    const auto metadataLength = static_cast<std::int64_t>(layout.metadataLength);

    bool writeFailed = false;
    std::string lastKey;
    std::int64_t newSize = 0;
    std::string pendingOutput;
    auto writePending = [&] {
      if (!files_.write(output.handle(), pendingOutput)) writeFailed = true;
      pendingOutput.clear();
    };

    std::string shownProgress;
    // The progress shows tenths of a percent, so its text is formed again only after a
    // quarter of a tenth's share of the input (and at the end): often enough that no value is
    // left out, rarely enough that a large input does not spend its time on it.
    const std::int64_t progressStep = std::max<std::int64_t>(1, oldSize / 4000);
    std::int64_t nextProgress = 0;
    // Shows the progress after `read` bytes of the drawing and reads a key; false when the
    // run is to stop.
    auto progressAndKeys = [&](std::int64_t read, bool endOfInput) {
      // The metadata counts as read once the drawing is through, so the progress of a whole
      // file reaches 100%.
      const std::int64_t done = read + (endOfInput ? metadataLength : 0);
      if (endOfInput || done >= nextProgress) {
        nextProgress = done + progressStep;
        std::string progress = progressText(done, oldSize);
        if (progress != shownProgress) {
          console_.moveToColumn(progressColumn);
          console_.print(progress);
          console_.flush();
          shownProgress = progress;
        }
      }
      lastKey = platform_.keyboard.readKey();
      return lastKey != kEscape && lastKey != kCtrlC && platform_.signals.pendingSignal() == 0;
    };

    // With /Z a still picture is written again from its final screen. A first pass reads the
    // drawing into it at offsets, so that the file's position stays at its start for the
    // conversion without /Z that any other drawing then gets.
    bool pictureWritten = false;
    bool stopped = false;
    if (options_.finalScreen && !readFailed && contentLength > 0) {
      std::int64_t offset = 0;
      ChunkReader pictureReader([&](char* buffer, std::size_t size) -> std::int64_t {
        const std::size_t wanted =
            std::min<std::uint64_t>(size, static_cast<std::uint64_t>(contentLength - offset));
        if (wanted == 0) return 0;
        const std::int64_t got = files_.readAt(input.handle(), offset, buffer, wanted);
        if (got > 0) offset += got;
        return got;
      });
      bool keysSaidStop = false;
      switch (recordPicture(engine_, pictureReader, [&](std::uint64_t read, bool endOfInput) {
        keysSaidStop = !progressAndKeys(static_cast<std::int64_t>(read), endOfInput);
        return !keysSaidStop;
      })) {
        case PictureOutcome::still:
          readPos = contentLength + 1;
          pictureWritten = true;
          if (!rewriteIsSmaller(engine_, static_cast<std::uint64_t>(contentLength))) {
            // The drawing as it is, read on from the start, where the pass left the file.
            const std::int64_t copied = copyDrawing(
                [&](char* buffer, std::size_t size) {
                  return files_.read(input.handle(), buffer, size);
                },
                static_cast<std::uint64_t>(contentLength),
                [&](std::string_view bytes) {
                  pendingOutput += bytes;
                  newSize += static_cast<std::int64_t>(bytes.size());
                  if (pendingOutput.size() >= kWriteBlock) writePending();
                  return !writeFailed;
                });
            readFailed = copied < 0;
            readPos = std::max<std::int64_t>(copied, 0) + 1;
            break;
          }
          for (bool more = true; more && !writeFailed;) {
            const std::size_t before = pendingOutput.size();
            more = engine_.nextPictureBytes(pendingOutput);
            newSize += static_cast<std::int64_t>(pendingOutput.size() - before);
            if (pendingOutput.size() >= kWriteBlock) writePending();
          }
          break;
        case PictureOutcome::notStill:
          // The drawing is read again: its progress starts again.
          nextProgress = 0;
          break;
        case PictureOutcome::stopped:
          stopped = true;
          readFailed = !keysSaidStop;
          break;
      }
    }

    if (!readFailed && !pictureWritten && !stopped && contentLength > 0) {
      // The drawing ends where the metadata begins: the reader delivers no byte past it.
      auto contentLeft = static_cast<std::uint64_t>(contentLength);
      ChunkReader reader(boundedSource(
          [&](char* buffer, std::size_t size) { return files_.read(input.handle(), buffer, size); },
          contentLeft));
      std::string chunkOutput;
      for (;;) {
        std::string_view chunk;
        bool endOfInput = false;
        if (!reader.next(chunk, endOfInput)) {
          readFailed = true;
          break;
        }
        readPos += static_cast<std::int64_t>(chunk.size());
        convertChunk(engine_, chunk, endOfInput, chunkOutput);
        pendingOutput += chunkOutput;
        newSize += static_cast<std::int64_t>(chunkOutput.size());
        if (pendingOutput.size() >= kWriteBlock) writePending();
        if (writeFailed) break;
        if (!progressAndKeys(readPos - 1, endOfInput) || endOfInput) break;
      }
    } else if (!readFailed && !pictureWritten && !stopped && metadataLength > 0) {
      console_.moveToColumn(progressColumn);
      console_.print(progressText(oldSize, oldSize));
      console_.flush();
    }

    if (options_.target->keepsRecord && metadataLength > 0 && readPos - 1 == contentLength &&
        !readFailed && !writeFailed) {
      setSauceFileSize(metadata, static_cast<std::uint64_t>(newSize));
      pendingOutput += metadata;
      newSize += metadataLength;
    }

    bool abortKey = lastKey == kEscape || lastKey == kCtrlC;
    if (!abortKey && !readFailed && !writeFailed) {
      if (!pendingOutput.empty()) writePending();
      if (!output.close()) writeFailed = true;
    }
    output.close();
    input.close();

    int signal = platform_.signals.pendingSignal();
    if (abortKey || signal != 0) {
      console_.moveToColumn(columns_.message - 1);
      printLine(" Aborted." + std::string(37, ' '));
      abortStatus_ = signal != 0 ? 128 + signal : kExitAborted;
      return FileResult::aborted;
    }
    std::string message;
    FileResult outcome = FileResult::failed;
    if (readFailed) {
      message = "Error reading file.";
    } else if (writeFailed) {
      message = "Error writing output file: " + printableName(outputName);
    } else {
      switch (output.commit(options_.overwrite)) {
        case platform::Files::RenameResult::done: break;
        case platform::Files::RenameResult::nameTaken:
          // The name was taken while the file was converted: what took it is kept, and the
          // file is skipped as if the name had been taken before.
          message = "Output file exists: " + printableName(outputName);
          outcome = FileResult::skipped;
          break;
        case platform::Files::RenameResult::failed:
          message = "Error opening output file: " + printableName(outputName);
          break;
      }
    }
    if (!message.empty()) {
      console_.moveToColumn(messageColumn);
      console_.print(message);
      // Blank out what is left of the progress.
      int progressEnd = progressColumn + 6;
      if (console_.column() < progressEnd) console_.tabTo(progressEnd);
      console_.endLine();
      return outcome;
    }
    printReport(console_, columns_, name, outputName, oldSize, newSize);
    return FileResult::converted;
  }

  const Options& options_;
  Platform& platform_;
  platform::Console& console_;
  platform::Files& files_;
  Engine engine_;
  ReportColumns columns_;
  // The outputs this run has written, so that no later input of the run replaces one.
  std::unordered_set<std::string> outputsWritten_;
  int abortStatus_ = kExitAborted;
};

}  // namespace

int runConversion(const Options& options, const std::vector<std::string>& fileList,
                  Platform& platform) {
  RunSession session(platform);
  ConversionRun conversion(options, platform);
  return conversion.run(fileList);
}

}  // namespace kestralo
