// The run's order: the jobs of its files, one by one or several at once, the names of their
// outputs in the order of the inputs, and each file's line made from what became of it.
#include "frontend/conversion_run.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "engine/engine.h"
#include "frontend/file_job.h"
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

// How many files a parallel run has started and not yet reported at most, per worker.
constexpr std::size_t kWindowPerWorker = 32;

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

class ConversionRun {
 public:
  ConversionRun(const Options& options, const std::vector<std::string>& fileList,
                Platform& platform, FailureForm failures, const RunSettings& settings,
                const ReportColumns& columns)
      : plan_{options, settings, platform, fileList},
        fileList_(&fileList),
        options_(options),
        settings_(settings),
        platform_(platform),
        files_(platform.files),
        failures_(failures),
        engine_(engineOptions()),
        display_(platform.console, platform.errors != nullptr ? *platform.errors : platform.console,
                 columns) {}

  int run() {
    const std::vector<std::string>& fileList = *fileList_;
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

  std::string outputNameOf(std::size_t index) const { return plan_.outputNameOf(index); }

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
      runFileJob(plan_, index, engine_, job, hooks, outputsWritten_.contains(outputNameOf(index)));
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
          runFileJob(plan_, index, *engines[static_cast<std::size_t>(worker)], job, hooks, false);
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

  const RunPlan plan_;
  const std::vector<std::string>* fileList_;
  const Options& options_;
  const RunSettings& settings_;
  Platform& platform_;
  platform::Files& files_;
  const FailureForm failures_;
  Engine engine_;
  RunDisplay display_;
  RunTotals totals_;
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
  ConversionRun conversion(options, fileList, platform, failures, settings,
                           columnsFor(fileList, settings));
  return conversion.run();
}

}  // namespace kestralo
