// One file of a run as a job: the checks of the input, its conversion into a temporary file
// and what became of it. The run names the outputs and shows the lines, in the order of the
// inputs, from the outcomes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "frontend/command_line.h"
#include "frontend/conversion_run.h"
#include "frontend/output_file.h"
#include "frontend/output_plan.h"
#include "frontend/program.h"

namespace kestralo {

inline constexpr char kOutputExists[] = "Output file exists: ";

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

inline FileOutcome skippedBecause(std::string message, bool aboutOutput) {
  FileOutcome outcome;
  outcome.result = FileResult::skipped;
  outcome.message = std::move(message);
  outcome.aboutOutput = aboutOutput;
  return outcome;
}

inline FileOutcome failedBecause(std::string message, bool aboutOutput, int error) {
  FileOutcome outcome = skippedBecause(std::move(message), aboutOutput);
  outcome.result = FileResult::failed;
  outcome.error = error;
  return outcome;
}

inline FileOutcome refusedBecause(std::string reason) {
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

// What every job of a run reads: the switches, the settings, the platform and the list.
struct RunPlan {
  const Options& options;
  const RunSettings& settings;
  Platform& platform;
  const std::vector<std::string>& fileList;

  bool inPlace() const { return settings.place == OutputPlace::inPlace; }
  bool dryRun() const { return settings.options.dryRun; }
  // Where the output of the input at `index` goes.
  std::string outputNameOf(std::size_t index) const;
};

// The checks of the input at `index`, its conversion into a temporary file and the close of
// both; the outcome is left in `job`. `writtenThisRun` tells that an earlier file of the run
// has this output (the run checks that again when it names the output).
void runFileJob(const RunPlan& plan, std::size_t index, Engine& engine, FileJob& job,
                const JobHooks& hooks, bool writtenThisRun);

}  // namespace kestralo
