// The conversion run: every file of the list through the engine, with progress, abort and
// one report line per file.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "engine/engine.h"
#include "frontend/binary_formats.h"
#include "frontend/conversion.h"
#include "frontend/output_name.h"
#include "frontend/parallel_jobs.h"
#include "frontend/program.h"
#include "frontend/report.h"
#include "frontend/sauce.h"

namespace kestralo {

namespace {

constexpr char kEscape[] = "\x1b";
constexpr char kCtrlC[] = "\x03";

// How many files a parallel run converts ahead of the first one not yet reported, per worker.
constexpr std::size_t kWindowPerWorker = 32;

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
    if (file_) guard_ = signals_.guardOutput(temporaryName_);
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
    signals_.releaseOutput(guard_);
    return result;
  }

  // Closes and deletes the temporary file, unless the output has taken its name.
  void discard() {
    file_.close();
    if (temporaryName_.empty()) return;
    files_.remove(temporaryName_);
    temporaryName_.clear();
    signals_.releaseOutput(guard_);
  }

 private:
  platform::Files& files_;
  platform::Signals& signals_;
  const std::string outputName_;
  std::string temporaryName_;  // empty once the output has its name or is given up
  OpenFile file_;
  int guard_ = -1;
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

enum class FileResult { converted, skipped, failed, refused, aborted };

// One file of the run as a job: everything from the open of the input to the output, whole
// and closed under its temporary name, or given up. The run then names it, in the order of
// the inputs, and shows its line. Fields set by the job are read once it is done; the
// atomics are read meanwhile by the thread that shows the progress.
struct FileJob {
  std::atomic<bool> converting{false};  // past the checks: "Optimizing..." is due
  std::atomic<std::int64_t> oldSize{0};
  std::atomic<std::int64_t> progress{0};  // bytes of the input read so far
  FileResult result = FileResult::failed;
  std::int64_t newSize = 0;
  std::string message;             // the line's message in place of the report, if any
  bool messageAfterStart = false;  // the message covers "Optimizing..." and the progress
  bool ready = false;              // converted: the output waits to take its name
  std::unique_ptr<OutputBeingWritten> output;  // none in a dry run
  platform::FileStatus input;                  // the input as it was opened
};

// How a job talks to the run while it converts.
struct JobHooks {
  std::function<void()> startConverting;
  // The bytes of the input read so far, when that is worth telling.
  std::function<void(std::int64_t done)> progress;
  // After each chunk: false when the run is to stop.
  std::function<bool()> goOn;
  // At the end of the file: whether the run is to stop (and the file be given up).
  std::function<bool()> stopRequested;
};

class ConversionRun {
 public:
  ConversionRun(const Options& options, Platform& platform, const RunSettings& settings)
      : options_(options),
        settings_(settings),
        platform_(platform),
        console_(platform.console),
        files_(platform.files),
        engine_(engineOptions()) {}

  int run(const std::vector<std::string>& fileList) {
    fileList_ = &fileList;
    columns_ = settings_.outputTexts.empty() ? reportColumnsFor(fileList)
                                             : reportColumnsFor(fileList, settings_.outputTexts);
    const int workers = std::min<int>(settings_.jobs, static_cast<int>(fileList.size()));
    int status = workers > 1 ? runInParallel(workers) : runOneByOne();
    if (status == kExitSuccess && refused_) status = kExitFailure;
    return status;
  }

 private:
  EngineOptions engineOptions() const {
    return EngineOptions{options_.linear, options_.compressSpaces, options_.preserveUnknown,
                         options_.finalScreen};
  }
  bool quiet() const { return settings_.options.quiet; }
  bool inPlace() const { return settings_.place == OutputPlace::inPlace; }
  bool dryRun() const { return settings_.options.dryRun; }

  void printLine(std::string_view text) {
    console_.print(text);
    console_.endLine();
  }

  std::string outputNameOf(std::size_t index) const {
    if (index < settings_.outputs.size()) return settings_.outputs[index].path;
    return outputNameFor(nameOf((*fileList_)[index]));
  }

  // Each file in turn, its progress shown and the keyboard read once a chunk.
  int runOneByOne() {
    for (std::size_t index = 0; index < fileList_->size(); ++index) {
      if (int signal = platform_.signals.pendingSignal()) return 128 + signal;
      const std::string& path = (*fileList_)[index];
      const std::string name(nameOf(path));
      if (!quiet()) {
        console_.print(printableName(name));
        console_.tabTo(columns_.message);
      }
      FileJob job;
      lastKey_.clear();
      int messageColumn = console_.column();
      int progressColumn = messageColumn;
      std::string shownProgress;
      JobHooks hooks;
      hooks.startConverting = [&] {
        if (quiet()) return;
        messageColumn = console_.column();
        console_.print("Optimizing...");
        progressColumn = console_.column();
      };
      hooks.progress = [&](std::int64_t done) {
        if (quiet()) return;
        std::string progress = progressText(done, job.oldSize.load());
        if (progress != shownProgress) {
          console_.moveToColumn(progressColumn);
          console_.print(progress);
          console_.flush();
          shownProgress = progress;
        }
      };
      hooks.goOn = [&] {
        lastKey_ = platform_.keyboard.readKey();
        return !abortKey() && platform_.signals.pendingSignal() == 0;
      };
      hooks.stopRequested = [&] { return abortKey() || platform_.signals.pendingSignal() != 0; };
      runJob(index, engine_, job, hooks, outputsWritten_.contains(outputNameOf(index)));
      switch (deliver(index, job, messageColumn, progressColumn)) {
        case FileResult::converted:
        case FileResult::skipped:
        case FileResult::refused: break;
        case FileResult::failed: return kExitFailure;
        case FileResult::aborted: return abortStatus_;
      }
    }
    if (int signal = platform_.signals.pendingSignal()) return 128 + signal;
    return kExitSuccess;
  }

  // Several files at once, each worker with its own engine. Their lines come in the order of
  // the inputs, each after its file is done; the progress shown is that of the first file not
  // yet reported. The keyboard and the signals are looked at while the run waits for it.
  int runInParallel(int workers) {
    std::vector<FileJob> jobs(fileList_->size());
    std::vector<std::unique_ptr<Engine>> engines;
    for (int worker = 0; worker < workers; ++worker) {
      engines.push_back(std::make_unique<Engine>(engineOptions()));
    }
    // Files that take long hold up the lines of those after them; the window lets the other
    // workers go on meanwhile, within bounds on the outputs that wait for their names.
    const std::size_t window = kWindowPerWorker * static_cast<std::size_t>(workers);
    platform_.signals.reserveGuards(static_cast<int>(window));
    ParallelJobs pool(jobs.size(), workers, window, [&](std::size_t index, int worker) {
      FileJob& job = jobs[index];
      JobHooks hooks;
      hooks.startConverting = [&] { job.converting.store(true); };
      hooks.progress = [&](std::int64_t done) { job.progress.store(done); };
      hooks.goOn = [&] { return !pool.stopping(); };
      hooks.stopRequested = [&] { return pool.stopping(); };
      runJob(index, *engines[static_cast<std::size_t>(worker)], job, hooks, false);
    });
    int status = kExitSuccess;
    for (std::size_t index = 0; index < jobs.size() && status == kExitSuccess; ++index) {
      const std::string name(nameOf((*fileList_)[index]));
      FileJob& job = jobs[index];
      if (!quiet()) {
        console_.print(printableName(name));
        console_.tabTo(columns_.message);
      }
      int messageColumn = console_.column();
      int progressColumn = -1;  // where the progress stands, once "Optimizing..." is shown
      std::string shownProgress;
      auto showProgress = [&] {
        if (quiet() || !job.converting.load()) return;
        if (progressColumn < 0) {
          console_.print("Optimizing...");
          progressColumn = console_.column();
        }
        std::string progress = progressText(job.progress.load(), job.oldSize.load());
        if (progress != shownProgress) {
          console_.moveToColumn(progressColumn);
          console_.print(progress);
          console_.flush();
          shownProgress = progress;
        }
      };
      const bool done = pool.waitFor(index, [&] {
        showProgress();
        lastKey_ = platform_.keyboard.readKey();
        return !abortKey() && platform_.signals.pendingSignal() == 0;
      });
      if (!done) {
        status = printAborted();
        break;
      }
      // A message over the progress stands where "Optimizing..." did, as one by one.
      if (job.messageAfterStart && progressColumn < 0 && !quiet()) {
        console_.print("Optimizing...");
        progressColumn = console_.column();
      }
      if (!job.messageAfterStart && progressColumn >= 0) {
        console_.moveToColumn(messageColumn);
        console_.clearToEndOfLine();
      }
      switch (deliver(index, job, messageColumn, progressColumn)) {
        case FileResult::converted:
        case FileResult::skipped:
        case FileResult::refused: break;
        case FileResult::failed: status = kExitFailure; break;
        case FileResult::aborted: status = abortStatus_; break;
      }
      pool.handedOn(index);
    }
    pool.stop();
    pool.join();
    if (status != kExitSuccess) return status;
    if (int signal = platform_.signals.pendingSignal()) return 128 + signal;
    return kExitSuccess;
  }

  bool abortKey() const { return lastKey_ == kEscape || lastKey_ == kCtrlC; }

  int printAborted() {
    console_.moveToColumn(columns_.message - 1);
    printLine(" Aborted." + std::string(37, ' '));
    int signal = platform_.signals.pendingSignal();
    abortStatus_ = signal != 0 ? 128 + signal : kExitAborted;
    return abortStatus_;
  }

  // Ends a job with a message in place of the report; `afterStart` when it covers
  // "Optimizing..." and the progress.
  static void endJob(FileJob& job, FileResult result, std::string message, bool afterStart) {
    job.result = result;
    job.message = std::move(message);
    job.messageAfterStart = afterStart;
  }

  // The checks of one input, its conversion into a temporary file and the close of both.
  // `writtenThisRun` tells that an earlier file of the run has this output (the run checks
  // that again when it names the output).
  void runJob(std::size_t index, Engine& engine, FileJob& job, const JobHooks& hooks,
              bool writtenThisRun) {
    const std::string& path = (*fileList_)[index];
    const std::string outputName = outputNameOf(index);
    if (index < settings_.outputs.size() && !settings_.outputs[index].refusal.empty()) {
      return endJob(job, FileResult::refused, "Refused: " + settings_.outputs[index].refusal,
                    false);
    }
    if (inPlace()) {
      // A link is not replaced: replacing it would cut it off from the file it leads to, or
      // leave the file's other names with the old content.
      platform::FileStatus entry;
      if (files_.statusOf(path, false, entry) && entry.symbolicLink) {
        return endJob(job, FileResult::refused, "Not replaced: a symbolic link", false);
      }
    }
    OpenFile input(files_, inPlace() ? files_.openInputNoFollow(path) : files_.openInput(path));
    if (!input) return endJob(job, FileResult::failed, "Error opening file.", false);
    if (settings_.options.preserve || inPlace()) files_.statusOfOpen(input.handle(), job.input);
    if (!options_.binaryFiles) {
      if (const std::string_view format = binaryFormatOfFile(files_, input.handle());
          !format.empty()) {
        return endJob(job, FileResult::skipped,
                      "Skipped: " + std::string(format) + ", not ANSI art.", false);
      }
    }
    if (inPlace()) {
      if (job.input.links > 1) {
        return endJob(
            job, FileResult::refused,
            "Not replaced: it has " + std::to_string(job.input.links) + " names (hard links)",
            false);
      }
    } else {
      // An input is never its own output, also with /O: it must not be replaced while it is
      // read. A NAME.NEW input, or one that is a link to its output, counts as an output
      // that exists. Nor does a later input replace an output of this run.
      bool isOwnOutput = outputName == path || files_.sameFile(input.handle(), outputName);
      if (isOwnOutput || writtenThisRun || (!options_.overwrite && files_.fileExists(outputName))) {
        return endJob(job, FileResult::skipped, "Output file exists: " + printableName(outputName),
                      false);
      }
    }

    // The output's name is left alone until the output is whole; with /O an older output
    // stays as it was until the new one replaces it.
    if (!dryRun()) {
      if (settings_.place == OutputPlace::destination &&
          !makeOutputFolders(files_, settings_.destination, outputName)) {
        return endJob(job, FileResult::failed,
                      "Error opening output file: " + printableName(outputName), false);
      }
      job.output = std::make_unique<OutputBeingWritten>(platform_, outputName);
      if (!*job.output) {
        job.output.reset();
        return endJob(job, FileResult::failed,
                      "Error opening output file: " + printableName(outputName), false);
      }
    }
    convertOpenFiles(engine, job, hooks, outputName, input);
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

  void convertOpenFiles(Engine& engine, FileJob& job, const JobHooks& hooks,
                        const std::string& outputName, OpenFile& input) {
    std::int64_t oldSize = files_.length(input.handle());
    job.oldSize.store(oldSize);
    engine.resetForFile();
    std::int64_t readPos = 1;
    hooks.startConverting();

    bool readFailed = oldSize < 0;
    SauceLayout layout;
    std::string metadata;
    if (!readFailed) readFailed = !readMetadata(input, oldSize, layout, metadata);
    // Each file goes at its own width: the /W number, else the one its record gives, else 80.
    engine.applyWidth(drawingWidth(options_.width, layout));
    const auto contentLength = static_cast<std::int64_t>(layout.contentLength);
    const auto metadataLength = static_cast<std::int64_t>(layout.metadataLength);

    bool writeFailed = false;
    std::int64_t newSize = 0;
    std::string pendingOutput;
    auto writePending = [&] {
      if (job.output && !files_.write(job.output->handle(), pendingOutput)) writeFailed = true;
      pendingOutput.clear();
    };

    // The progress shows tenths of a percent, so it is told again only after a quarter of a
    // tenth's share of the input (and at the end): often enough that no value is left out,
    // rarely enough that a large input does not spend its time on it. The keys are read
    // after every chunk.
    const std::int64_t progressStep = std::max<std::int64_t>(1, oldSize / 4000);
    std::int64_t nextProgress = 0;
    // Tells the progress after `read` bytes of the drawing; false when the run is to stop.
    auto progressAndKeys = [&](std::int64_t read, bool endOfInput) {
      // The metadata counts as read once the drawing is through, so the progress of a whole
      // file reaches 100%.
      const std::int64_t done = read + (endOfInput ? metadataLength : 0);
      if (endOfInput || done >= nextProgress) {
        nextProgress = done + progressStep;
        hooks.progress(done);
      }
      return hooks.goOn();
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
      switch (recordPicture(engine, pictureReader, [&](std::uint64_t read, bool endOfInput) {
        keysSaidStop = !progressAndKeys(static_cast<std::int64_t>(read), endOfInput);
        return !keysSaidStop;
      })) {
        case PictureOutcome::still:
          for (bool more = true; more && !writeFailed;) {
            const std::size_t before = pendingOutput.size();
            more = engine.nextPictureBytes(pendingOutput);
            newSize += static_cast<std::int64_t>(pendingOutput.size() - before);
            if (pendingOutput.size() >= kWriteBlock) writePending();
          }
          readPos = contentLength + 1;
          pictureWritten = true;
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
        convertChunk(engine, chunk, endOfInput, chunkOutput);
        pendingOutput += chunkOutput;
        newSize += static_cast<std::int64_t>(chunkOutput.size());
        if (pendingOutput.size() >= kWriteBlock) writePending();
        if (writeFailed) break;
        if (!progressAndKeys(readPos - 1, endOfInput) || endOfInput) break;
      }
    } else if (!readFailed && !pictureWritten && !stopped && metadataLength > 0) {
      hooks.progress(oldSize);
    }

    if (metadataLength > 0 && readPos - 1 == contentLength && !readFailed && !writeFailed) {
      setSauceFileSize(metadata, static_cast<std::uint64_t>(newSize));
      pendingOutput += metadata;
      newSize += metadataLength;
    }

    bool stopNow = hooks.stopRequested();
    bool attributesLost = false;
    if (!stopNow && !readFailed && !writeFailed && job.output) {
      if (!pendingOutput.empty()) writePending();
      // The input's mode and times go on the output after its last byte.
      const bool keep = settings_.options.preserve || inPlace();
      if (!writeFailed && keep && !files_.keepAttributes(job.output->handle(), job.input)) {
        attributesLost = true;
      }
      if (!job.output->close()) writeFailed = true;
    }
    if (job.output) job.output->close();
    input.close();
    // A stop that came while the output was finished gives it up all the same.
    stopNow = stopNow || hooks.stopRequested();

    job.newSize = newSize;
    if (stopNow) {
      job.output.reset();
      return endJob(job, FileResult::aborted, "", true);
    }
    if (readFailed || writeFailed || attributesLost) {
      job.output.reset();
      return endJob(job, FileResult::failed,
                    readFailed ? "Error reading file."
                    : writeFailed
                        ? "Error writing output file: " + printableName(outputName)
                        : "Error keeping the mode and times of: " + printableName(outputName),
                    true);
    }
    job.result = FileResult::converted;
    job.ready = true;
  }

  // Names the output of a finished job and shows its line; in the order of the inputs.
  FileResult deliver(std::size_t index, FileJob& job, int messageColumn, int progressColumn) {
    const std::string& path = (*fileList_)[index];
    const std::string name(nameOf(path));
    const std::string outputName = outputNameOf(index);
    if (job.result == FileResult::aborted) {
      job.output.reset();
      printAborted();
      return FileResult::aborted;
    }
    std::string outputText = newFileText(outputName);
    if (job.ready && !inPlace() && outputsWritten_.contains(outputName)) {
      job.output.reset();
      endJob(job, FileResult::skipped, "Output file exists: " + printableName(outputName), false);
    } else if (job.ready && inPlace()) {
      outputText = job.newSize < job.oldSize.load() ? "Replaced" : "Kept: not smaller";
      if (job.newSize >= job.oldSize.load()) {
        job.output.reset();
      } else if (job.output) {
        // The input is replaced only while its name still leads to the file converted.
        platform::FileStatus now;
        if (!files_.statusOf(path, false, now) || !now.sameFileAs(job.input) || now.symbolicLink) {
          job.output.reset();
          endJob(job, FileResult::refused, "Not replaced: it changed while it was converted", true);
        } else if (job.output->commit(true) != platform::Files::RenameResult::done) {
          endJob(job, FileResult::failed, "Error replacing file.", true);
        }
      }
    } else if (job.ready && job.output) {
      switch (job.output->commit(options_.overwrite)) {
        case platform::Files::RenameResult::done: break;
        case platform::Files::RenameResult::nameTaken:
          // The name was taken while the file was converted: what took it is kept, and the
          // file is skipped as if the name had been taken before.
          endJob(job, FileResult::skipped, "Output file exists: " + printableName(outputName),
                 true);
          break;
        case platform::Files::RenameResult::failed:
          endJob(job, FileResult::failed, "Error opening output file: " + printableName(outputName),
                 true);
          break;
      }
    }
    job.output.reset();
    if (job.result == FileResult::refused) refused_ = true;

    if (!job.message.empty()) {
      const bool error = job.result == FileResult::failed || job.result == FileResult::refused;
      if (quiet()) {
        if (!error) return job.result;
        console_.print(printableName(name));
        console_.tabTo(columns_.message);
        printLine(job.message);
      } else if (!job.messageAfterStart) {
        printLine(job.message);
      } else {
        console_.moveToColumn(messageColumn);
        console_.print(job.message);
        // Blank out what is left of the progress.
        int progressEnd = progressColumn + 6;
        if (console_.column() < progressEnd) console_.tabTo(progressEnd);
        console_.endLine();
      }
      return job.result;
    }
    if (!inPlace()) outputsWritten_.insert(outputName);
    if (!quiet()) {
      printReportWithText(console_, columns_, name, outputText, job.oldSize.load(), job.newSize);
    }
    return FileResult::converted;
  }

  const Options& options_;
  const RunSettings& settings_;
  Platform& platform_;
  platform::Console& console_;
  platform::Files& files_;
  Engine engine_;
  const std::vector<std::string>* fileList_ = nullptr;
  ReportColumns columns_;
  // The outputs this run has written, so that no later input of the run replaces one.
  std::unordered_set<std::string> outputsWritten_;
  std::string lastKey_;
  bool refused_ = false;  // an input was refused: the run's status is 1
  int abortStatus_ = kExitAborted;
};

}  // namespace

int runConversion(const Options& options, const std::vector<std::string>& fileList,
                  Platform& platform, const RunSettings& settings) {
  RunSession session(platform);
  ConversionRun conversion(options, platform, settings);
  return conversion.run(fileList);
}

}  // namespace kestralo
