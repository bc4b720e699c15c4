#include "frontend/file_job.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "frontend/binary_formats.h"
#include "frontend/drawing_conversion.h"
#include "frontend/output_name.h"

namespace kestralo {

std::string RunPlan::outputNameOf(std::size_t index) const {
  if (index < settings.outputs.size()) return settings.outputs[index].path;
  return outputNameFor(nameOf(fileList[index]));
}

namespace {

// The conversion of an input that passed its checks into its temporary output, and the close
// of both: what became of the file.
FileOutcome convertOpenFiles(const RunPlan& plan, Engine& engine, FileJob& job,
                             const JobHooks& hooks, OpenFile& input, std::string_view name) {
  platform::Files& files = plan.platform.files;
  OutputBeingWritten* output = job.output.get();  // none in a dry run
  const std::int64_t oldSize = files.length(input.handle());
  job.oldSize.store(oldSize);
  hooks.startConverting();

  bool readFailed = oldSize < 0;
  int readError = readFailed ? files.lastError() : 0;
  int writeError = 0;
  ConversionResult result;
  result.end = ConversionEnd::readFailed;
  if (!readFailed) {
    const DrawingInput source{static_cast<std::uint64_t>(oldSize),
                              [&](std::uint64_t offset, char* buffer, std::size_t size) {
                                const std::int64_t got =
                                    files.readAt(input.handle(), static_cast<std::int64_t>(offset),
                                                 buffer, size);
                                // The reason of a failed read, before any later call can replace
                                // it.
                                if (got < 0) readError = files.lastError();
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
          if (output == nullptr || files.write(output->handle(), bytes)) return true;
          writeError = files.lastError();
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
    result = convertDrawing(engine, source, plan.options.width, conversionHooks,
                            {plan.options.input, plan.options.targetNamed});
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
    const bool keep = plan.settings.options.preserve || plan.inPlace();
    if (output != nullptr && !writeFailed && keep &&
        !files.keepAttributes(output->handle(), job.input)) {
      attributesLost = true;
      writeError = files.lastError();
    }
    if (output != nullptr && !writeFailed && !output->close()) {
      writeFailed = true;
      writeError = files.lastError();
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
  if (plan.inPlace() && result.picture != BinaryPictureKind::none) {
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

}  // namespace

void runFileJob(const RunPlan& plan, std::size_t index, Engine& engine, FileJob& job,
                const JobHooks& hooks, bool writtenThisRun) {
  platform::Files& files = plan.platform.files;
  const std::string& path = plan.fileList[index];
  const std::string outputName = plan.outputNameOf(index);
  if (index < plan.settings.outputs.size() && !plan.settings.outputs[index].refusal.empty()) {
    job.outcome = refusedBecause(plan.settings.outputs[index].refusal);
    return;
  }
  if (plan.inPlace()) {
    // A link is not replaced: renaming over it would cut it off from the file it leads to.
    platform::FileStatus entry;
    if (files.statusOf(path, false, entry) && entry.symbolicLink) {
      job.outcome = refusedBecause("a symbolic link, not replaced");
      return;
    }
  }
  OpenFile input(files, plan.inPlace() ? files.openInputNoFollow(path) : files.openInput(path));
  if (!input) {
    job.outcome = failedBecause("Error opening file.", false, files.lastError());
    return;
  }
  if (plan.settings.options.preserve || plan.inPlace())
    files.statusOfOpen(input.handle(), job.input);
  if (!plan.options.binaryFiles) {
    if (const std::string_view format = binaryFormatOfFile(files, input.handle());
        !format.empty()) {
      job.outcome = skippedBecause("Skipped: " + std::string(format) + ", not ANSI art.", false);
      return;
    }
  }
  if (plan.inPlace()) {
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
        index >= plan.settings.outputs.size() || !plan.settings.outputs[index].knownAbsent;
    bool isOwnOutput =
        outputName == path || (mayExist && files.sameFile(input.handle(), outputName));
    if (isOwnOutput || writtenThisRun ||
        (!plan.options.overwrite && mayExist && files.fileExists(outputName))) {
      job.outcome = skippedBecause(kOutputExists, true);
      return;
    }
  }

  // The output's name is left alone until the output is whole; with /O an older output
  // stays as it was until the new one replaces it.
  if (!plan.dryRun()) {
    if (plan.settings.place == OutputPlace::destination &&
        !makeOutputFolders(files, plan.settings.destination, outputName)) {
      job.outcome = failedBecause("Error opening output file: ", true, files.lastError());
      return;
    }
    job.output = std::make_unique<OutputBeingWritten>(plan.platform, outputName);
    if (!*job.output) {
      job.output.reset();
      job.outcome = failedBecause("Error opening output file: ", true, files.lastError());
      return;
    }
  }
  job.outcome = convertOpenFiles(plan, engine, job, hooks, input, nameOf(path));
  if (job.outcome.result != FileResult::converted) job.output.reset();
}

}  // namespace kestralo
