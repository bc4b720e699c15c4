// The conversion run: every file of the list through the engine, with progress, abort and
// one report line per file, made from what became of the file.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "engine/engine.h"
#include "frontend/binary_formats.h"
#include "frontend/drawing_conversion.h"
#include "frontend/output_name.h"
#include "frontend/parallel_jobs.h"
#include "frontend/program.h"
#include "frontend/report.h"
#include "frontend/run_display.h"
#include "platform/memory.h"

namespace kestralo {

namespace {

constexpr char kEscape[] = "\x1b";
constexpr char kCtrlC[] = "\x03";
constexpr char kOutputExists[] = "Output file exists: ";

// How many files a parallel run has started and not yet reported at most, per worker.
constexpr std::size_t kWindowPerWorker = 32;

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

// What became of one file: its report line, its message or the total is made from this.
struct FileOutcome {
  FileResult result = FileResult::converted;
  std::int64_t oldSize = 0;
  std::int64_t newSize = 0;
  // For a file skipped or failed: the message shown after its name ("Output file exists: "),
  // followed by the output's name when it is about the output. For a file refused: why.
  std::string message;
  bool aboutOutput = false;
  int error = 0;  // the system's reason of a failure
  // For a file converted: what its report line shows before the output's name, and whether
  // that name follows ("Replaced" stands alone).
  std::string label = "New file: ";
  bool showsOutput = true;
  // What became of the drawing besides its sizes (terminal art, or what a picture's output
  // could not carry), shown after its line.
  std::string note;
};

FileOutcome skippedBecause(std::string message, bool aboutOutput) {
  FileOutcome outcome;
  outcome.result = FileResult::skipped;
  outcome.message = std::move(message);
  outcome.aboutOutput = aboutOutput;
  return outcome;
}

FileOutcome failedBecause(std::string message, bool aboutOutput, int error) {
  FileOutcome outcome = skippedBecause(std::move(message), aboutOutput);
  outcome.result = FileResult::failed;
  outcome.error = error;
  return outcome;
}

FileOutcome refusedBecause(std::string reason) {
  FileOutcome outcome = skippedBecause(std::move(reason), false);
  outcome.result = FileResult::refused;
  return outcome;
}

// One file of the run as a job: everything from the open of the input to the output, whole
// and closed under its temporary name, or given up. The run then names the output, in the
// order of the inputs, and shows the file's line. The outcome is read once the job is done;
// the atomics meanwhile, by the thread that shows the progress.
struct FileJob {
  std::atomic<bool> converting{false};  // past the checks: the progress line is due
  std::atomic<std::int64_t> oldSize{0};
  std::atomic<std::int64_t> progress{0};  // bytes of the input read so far
  FileOutcome outcome;
  std::unique_ptr<OutputBeingWritten> output;  // the converted output; none in a dry run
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
  ConversionRun(const Options& options, Platform& platform, FailureForm failures,
                const RunSettings& settings, const ReportColumns& columns)
      : options_(options),
        settings_(settings),
        platform_(platform),
        files_(platform.files),
        failures_(failures),
        engine_(engineOptions()),
        display_(platform.console, platform.errors != nullptr ? *platform.errors : platform.console,
                 columns) {}

  int run(const std::vector<std::string>& fileList) {
    fileList_ = &fileList;
    const int workers = std::min<int>(settings_.jobs, static_cast<int>(fileList.size()));
    if (!(workers > 1 ? runInParallel(workers) : runOneByOne())) return status_;
    if (int signal = platform_.signals.pendingSignal()) return 128 + signal;
    if (fileList.size() >= 2) display_.showTotal(totals_);
    return status_;
  }

 private:
  EngineOptions engineOptions() const {
    return EngineOptions{options_.linear, options_.compressSpaces, options_.preserveUnknown,
                         options_.finalScreen, options_.target};
  }
  bool quiet() const { return settings_.options.quiet; }
  bool inPlace() const { return settings_.place == OutputPlace::inPlace; }
  bool dryRun() const { return settings_.options.dryRun; }
  bool abortKey() const { return lastKey_ == kEscape || lastKey_ == kCtrlC; }

  std::string outputNameOf(std::size_t index) const {
    if (index < settings_.outputs.size()) return settings_.outputs[index].path;
    return outputNameFor(nameOf((*fileList_)[index]));
  }

  // Each file in turn, its progress shown and the keyboard read once a chunk; false when the
  // run ended early.
  bool runOneByOne() {
    for (std::size_t index = 0; index < fileList_->size(); ++index) {
      if (int signal = platform_.signals.pendingSignal()) {
        status_ = 128 + signal;
        return false;
      }
      const std::string_view name = nameOf((*fileList_)[index]);
      FileJob job;
      std::string shownProgress;
      JobHooks hooks;
      hooks.startConverting = [&] {
        if (!quiet()) display_.beginProgress(name);
      };
      hooks.progress = [&](std::int64_t done) {
        if (quiet()) return;
        std::string progress = progressText(done, job.oldSize.load());
        if (progress != shownProgress) {
          display_.showProgress(progress);
          shownProgress = progress;
        }
      };
      hooks.goOn = [&] {
        lastKey_ = platform_.keyboard.readKey();
        return !abortKey() && platform_.signals.pendingSignal() == 0;
      };
      hooks.stopRequested = [&] { return abortKey() || platform_.signals.pendingSignal() != 0; };
      runJob(index, engine_, job, hooks, outputsWritten_.contains(outputNameOf(index)));
      nameOutput(index, job);
      if (!tell(index, job.outcome)) return false;
    }
    return true;
  }

  // Several files at once, each worker with its own engine. Their lines come in the order of
  // the inputs, each once its file and those before it are done; the progress shown is that
  // of the first file not yet reported. The keyboard and the signals are looked at while the
  // run waits for it. False when the run ended early.
  bool runInParallel(int workers) {
    std::vector<FileJob> jobs(fileList_->size());
    platform::keepLargeBlocks();
    std::vector<std::unique_ptr<Engine>> engines;
    for (int worker = 0; worker < workers; ++worker) {
      engines.push_back(std::make_unique<Engine>(engineOptions()));
    }
    // Files that take long hold up the lines of those after them; the window lets the other
    // workers go on meanwhile, within a bound on the outputs that wait for their names. The
    // largest files start early, so that the run does not end waiting for one of them.
    const std::size_t window = kWindowPerWorker * static_cast<std::size_t>(workers);
    platform_.signals.reserveGuards(static_cast<int>(window));
    ParallelJobs pool(
        jobs.size(), workers, window,
        [&](std::size_t index, int worker) {
          FileJob& job = jobs[index];
          JobHooks hooks;
          hooks.startConverting = [&] { job.converting.store(true); };
          hooks.progress = [&](std::int64_t done) { job.progress.store(done); };
          hooks.goOn = [&] { return !pool.stopping(); };
          hooks.stopRequested = [&] { return pool.stopping(); };
          runJob(index, *engines[static_cast<std::size_t>(worker)], job, hooks, false);
        },
        [&](std::size_t index) {
          platform::FileStatus status;
          return files_.statusOf((*fileList_)[index], true, status) ? status.size : 0;
        });
    bool goOn = true;
    for (std::size_t index = 0; index < jobs.size() && goOn; ++index) {
      const std::string_view name = nameOf((*fileList_)[index]);
      FileJob& job = jobs[index];
      bool begun = false;
      std::string shownProgress;
      auto showProgress = [&] {
        if (quiet() || !job.converting.load()) return;
        if (!begun) display_.beginProgress(name);
        begun = true;
        std::string progress = progressText(job.progress.load(), job.oldSize.load());
        if (progress != shownProgress) {
          display_.showProgress(progress);
          shownProgress = progress;
        }
      };
      const bool done = pool.waitFor(index, [&] {
        showProgress();
        lastKey_ = platform_.keyboard.readKey();
        return !abortKey() && platform_.signals.pendingSignal() == 0;
      });
      if (!done) job.outcome.result = FileResult::aborted;
      nameOutput(index, job);
      // The line ends as it does one by one: begun once the file got past its checks, and
      // not at all for a file that one by one would not have been converted.
      if (skippedAfterConverting_) {
        if (begun) display_.takeBackLine();
      } else if (!quiet() && job.converting.load() && !begun) {
        display_.beginProgress(name);
      }
      goOn = tell(index, job.outcome);
      pool.handedOn(index);
    }
    pool.stop();
    pool.join();
    return goOn;
  }

  // Shows what became of a file and counts it; false when the run ends with it.
  bool tell(std::size_t index, const FileOutcome& outcome) {
    const std::string& path = (*fileList_)[index];
    const std::string_view name = nameOf(path);
    const std::string outputName = outputNameOf(index);
    switch (outcome.result) {
      case FileResult::converted:
        if (!quiet()) {
          display_.showReport(name, outcome.label, outcome.showsOutput ? outputName : "",
                              outcome.oldSize, outcome.newSize);
          if (!outcome.note.empty()) display_.showMessage(name, outcome.note, "");
        }
        ++totals_.converted;
        totals_.oldBytes += outcome.oldSize;
        totals_.newBytes += outcome.newSize;
        return true;
      case FileResult::skipped:
        if (!quiet()) {
          display_.showMessage(name, outcome.message, outcome.aboutOutput ? outputName : "");
        }
        ++totals_.skipped;
        return true;
      case FileResult::refused:
        ++totals_.failed;
        status_ = kExitFailure;
        if (failures_ == FailureForm::endTheRun) {
          display_.showMessage(name, "Refused: " + outcome.message, "");
        } else {
          display_.showFailure(path, outcome.message);
        }
        return true;
      case FileResult::failed:
        ++totals_.failed;
        status_ = kExitFailure;
        if (failures_ == FailureForm::endTheRun) {
          display_.showMessage(name, outcome.message, outcome.aboutOutput ? outputName : "");
          return false;
        }
        display_.showFailure(outcome.aboutOutput ? outputName : path,
                             platform::failureReason(outcome.error));
        // Every later output would fail too.
        return !platform::isDiskFull(outcome.error);
      case FileResult::aborted:
        display_.showAborted(name);
        if (int signal = platform_.signals.pendingSignal()) {
          status_ = 128 + signal;
        } else {
          status_ = kExitAborted;
        }
        return false;
    }
    return false;
  }

  // The checks of one input, its conversion into a temporary file and the close of both.
  // `writtenThisRun` tells that an earlier file of the run has this output (nameOutput checks
  // that again when it names the output).
  void runJob(std::size_t index, Engine& engine, FileJob& job, const JobHooks& hooks,
              bool writtenThisRun) {
    const std::string& path = (*fileList_)[index];
    const std::string outputName = outputNameOf(index);
    if (index < settings_.outputs.size() && !settings_.outputs[index].refusal.empty()) {
      job.outcome = refusedBecause(settings_.outputs[index].refusal);
      return;
    }
    if (inPlace()) {
      // A link is not replaced: renaming over it would cut it off from the file it leads to.
      platform::FileStatus entry;
      if (files_.statusOf(path, false, entry) && entry.symbolicLink) {
        job.outcome = refusedBecause("a symbolic link, not replaced");
        return;
      }
    }
    OpenFile input(files_, inPlace() ? files_.openInputNoFollow(path) : files_.openInput(path));
    if (!input) {
      job.outcome = failedBecause("Error opening file.", false, files_.lastError());
      return;
    }
    if (settings_.options.preserve || inPlace()) files_.statusOfOpen(input.handle(), job.input);
    if (!options_.binaryFiles) {
      if (const std::string_view format = binaryFormatOfFile(files_, input.handle());
          !format.empty()) {
        job.outcome = skippedBecause("Skipped: " + std::string(format) + ", not ANSI art.", false);
        return;
      }
    }
    if (inPlace()) {
      // Replacing a file of several names would leave the others with the old content.
      if (job.input.links > 1) {
        job.outcome = refusedBecause("has " + std::to_string(job.input.links) +
                                     " names (hard links), not replaced");
        return;
      }
    } else {
      // An input is never its own output, also with /O: it must not be replaced while it is
      // read. A NAME.NEW input, or one that is a link to its output, counts as an output
      // that exists. Nor does a later input replace an output of this run. A name that the
      // plan found free is not looked up again (the jobs' look-ups in one folder wait for
      // each other's new entries); if it is taken meanwhile, naming the output keeps it.
      const bool mayExist =
          index >= settings_.outputs.size() || !settings_.outputs[index].knownAbsent;
      bool isOwnOutput =
          outputName == path || (mayExist && files_.sameFile(input.handle(), outputName));
      if (isOwnOutput || writtenThisRun ||
          (!options_.overwrite && mayExist && files_.fileExists(outputName))) {
        job.outcome = skippedBecause(kOutputExists, true);
        return;
      }
    }

    // The output's name is left alone until the output is whole; with /O an older output
    // stays as it was until the new one replaces it.
    if (!dryRun()) {
      if (settings_.place == OutputPlace::destination &&
          !makeOutputFolders(files_, settings_.destination, outputName)) {
        job.outcome = failedBecause("Error opening output file: ", true, files_.lastError());
        return;
      }
      job.output = std::make_unique<OutputBeingWritten>(platform_, outputName);
      if (!*job.output) {
        job.output.reset();
        job.outcome = failedBecause("Error opening output file: ", true, files_.lastError());
        return;
      }
    }
    job.outcome = convertOpenFiles(engine, job, hooks, input, nameOf(path));
    if (job.outcome.result != FileResult::converted) job.output.reset();
  }

  // Names the output of a finished job, in the order of the inputs: with --in-place over the
  // input when it is smaller, else under its own name unless an earlier file of the run has
  // taken it.
  void nameOutput(std::size_t index, FileJob& job) {
    skippedAfterConverting_ = false;
    FileOutcome& outcome = job.outcome;
    if (outcome.result != FileResult::converted) {
      job.output.reset();
      return;
    }
    const std::string& path = (*fileList_)[index];
    const std::string outputName = outputNameOf(index);
    if (inPlace()) {
      outcome.showsOutput = false;
      if (outcome.newSize >= outcome.oldSize) {
        outcome.label = "Kept: not smaller";
        job.output.reset();
        return;
      }
      outcome.label = "Replaced";
      if (!job.output) return;
      // The input is replaced only while its name still leads to the file converted.
      platform::FileStatus now;
      if (!files_.statusOf(path, false, now) || !now.sameFileAs(job.input) || now.symbolicLink) {
        job.output.reset();
        outcome = refusedBecause("changed while it was converted, not replaced");
      } else if (job.output->commit(true) != platform::Files::RenameResult::done) {
        outcome = failedBecause("Error writing output file: ", true, files_.lastError());
      }
      job.output.reset();
      return;
    }
    if (outputsWritten_.contains(outputName)) {
      // A file before it in the run has written this output meanwhile.
      job.output.reset();
      outcome = skippedBecause(kOutputExists, true);
      skippedAfterConverting_ = true;
      return;
    }
    if (job.output) {
      switch (job.output->commit(options_.overwrite)) {
        case platform::Files::RenameResult::done: break;
        case platform::Files::RenameResult::nameTaken:
          // The name was taken while the file was converted: what took it is kept, and the
          // file is skipped as if the name had been taken before.
          outcome = skippedBecause(kOutputExists, true);
          break;
        case platform::Files::RenameResult::failed:
          outcome = failedBecause("Error opening output file: ", true, files_.lastError());
          break;
      }
      job.output.reset();
    }
    if (outcome.result == FileResult::converted) outputsWritten_.insert(outputName);
  }

  FileOutcome convertOpenFiles(Engine& engine, FileJob& job, const JobHooks& hooks, OpenFile& input,
                               std::string_view name) {
    OutputBeingWritten* output = job.output.get();  // none in a dry run
    const std::int64_t oldSize = files_.length(input.handle());
    job.oldSize.store(oldSize);
    hooks.startConverting();

    bool readFailed = oldSize < 0;
    int readError = readFailed ? files_.lastError() : 0;
    int writeError = 0;
    ConversionResult result;
    result.end = ConversionEnd::readFailed;
    if (!readFailed) {
      const DrawingInput source{
          static_cast<std::uint64_t>(oldSize),
          [&](std::uint64_t offset, char* buffer, std::size_t size) {
            const std::int64_t got =
                files_.readAt(input.handle(), static_cast<std::int64_t>(offset), buffer, size);
            // The reason of a failed read, before any later call can replace it.
            if (got < 0) readError = files_.lastError();
            return got;
          },
          name};
      // The progress shows tenths of a percent, so it is told again only after a quarter of
      // a tenth's share of the input (and at the end): often enough that no value is left
      // out, rarely enough that a large input does not spend its time on it. The keys are
      // read after every chunk.
      const std::uint64_t progressStep = std::max<std::int64_t>(1, oldSize / 4000);
      std::uint64_t nextProgress = 0, lastDone = 0;
      const ConversionHooks conversionHooks{
          [&](std::string_view bytes) {
            if (output == nullptr || files_.write(output->handle(), bytes)) return true;
            writeError = files_.lastError();
            return false;
          },
          [&](std::uint64_t done, bool finished) {
            if (done < lastDone) nextProgress = 0;  // the drawing is read again
            lastDone = done;
            if (finished || done >= nextProgress) {
              nextProgress = done + progressStep;
              hooks.progress(static_cast<std::int64_t>(done));
            }
            return hooks.goOn();
          }};
      result = convertDrawing(engine, source, options_.width, conversionHooks,
                              {options_.input, options_.targetNamed});
      readFailed = result.end == ConversionEnd::readFailed;
    }
    if (result.end == ConversionEnd::skipped) {
      input.close();
      return skippedBecause("Skipped: " + result.skipReason + ".", false);
    }
    bool writeFailed = result.end == ConversionEnd::writeFailed;
    const auto newSize = static_cast<std::int64_t>(result.outputSize);

    bool stopNow = hooks.stopRequested() || result.end == ConversionEnd::stopped;
    bool attributesLost = false;
    if (!stopNow && !readFailed && !writeFailed) {
      // The input's mode and times go on the output after its last byte.
      const bool keep = settings_.options.preserve || inPlace();
      if (output != nullptr && !writeFailed && keep &&
          !files_.keepAttributes(output->handle(), job.input)) {
        attributesLost = true;
        writeError = files_.lastError();
      }
      if (output != nullptr && !writeFailed && !output->close()) {
        writeFailed = true;
        writeError = files_.lastError();
      }
    }
    if (output != nullptr) output->close();
    input.close();

    // A stop that came while the output was finished gives it up all the same.
    stopNow = stopNow || hooks.stopRequested();
    if (stopNow) {
      FileOutcome aborted;
      aborted.result = FileResult::aborted;
      return aborted;
    }
    if (readFailed) return failedBecause("Error reading file.", false, readError);
    if (writeFailed || attributesLost) {
      return failedBecause("Error writing output file: ", true, writeError);
    }
    // A picture stored as cells is kept beside its ANSI, which cannot carry all of it.
    if (inPlace() && result.picture != BinaryPictureKind::none) {
      return refusedBecause(std::string(result.picture == BinaryPictureKind::xbin ? "an " : "a ") +
                            std::string(binaryPictureName(result.picture)) +
                            ", not replaced by ANSI");
    }
    FileOutcome converted;
    converted.oldSize = oldSize;
    converted.newSize = newSize;
    converted.note = std::move(result.note);
    return converted;
  }

  const Options& options_;
  const RunSettings& settings_;
  Platform& platform_;
  platform::Files& files_;
  const FailureForm failures_;
  Engine engine_;
  RunDisplay display_;
  RunTotals totals_;
  const std::vector<std::string>* fileList_ = nullptr;
  // The outputs this run has written, so that no later input of the run replaces one.
  std::unordered_set<std::string> outputsWritten_;
  std::string lastKey_;
  // The last file named was skipped after it was converted, because an earlier file of the
  // run had written its output meanwhile: one by one it would not have been converted.
  bool skippedAfterConverting_ = false;
  int status_ = kExitSuccess;
};

// The columns of the lines of a run: those of NAME.NEW outputs, or of the outputs and texts
// that its settings give.
ReportColumns columnsFor(const std::vector<std::string>& fileList, const RunSettings& settings) {
  if (settings.outputs.empty()) return reportColumnsFor(fileList);
  std::vector<std::string> outputTexts;
  for (const PlannedOutput& planned : settings.outputs) {
    // An input replaced in place shows "Replaced" or, the longer, "Kept: not smaller".
    outputTexts.push_back(settings.place == OutputPlace::inPlace
                              ? "Kept: not smaller"
                              : "New file: " + printableName(planned.path));
  }
  return reportColumnsFor(fileList, outputTexts);
}

}  // namespace

int runConversion(const Options& options, const std::vector<std::string>& fileList,
                  Platform& platform, FailureForm failures, const RunSettings& settings) {
  RunSession session(platform);
  ConversionRun conversion(options, platform, failures, settings, columnsFor(fileList, settings));
  return conversion.run(fileList);
}

}  // namespace kestralo
