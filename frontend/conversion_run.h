// The conversion run: every file of the list through the engine, one by one or several jobs
// at once, with progress, abort and one report line per file, and a total.
#pragma once

#include <string>
#include <vector>

#include "frontend/command_line.h"
#include "frontend/output_plan.h"
#include "frontend/posix_options.h"
#include "frontend/program.h"

namespace kestralo {

// What a run does beyond the switches: where the outputs go, and the options of the POSIX
// form. The default is the run as it has always been: NAME.NEW in the current folder, one
// file at a time.
struct RunSettings {
  RunOptions options;
  OutputPlace place = OutputPlace::currentFolder;
  std::string destination;  // for OutputPlace::destination
  // The output of each input of the list and whether it is refused; empty for NAME.NEW in
  // the current folder.
  std::vector<PlannedOutput> outputs;
  int jobs = 1;  // files converted at once
};

// Converts the files of the list with progress, abort and report lines, and a total line
// after a run of two or more files: one by one, or with several jobs at once, which gives
// the same lines, outputs and status.
int runConversion(const Options& options, const std::vector<std::string>& fileList,
                  Platform& platform, FailureForm failures = FailureForm::endTheRun,
                  const RunSettings& settings = {});

}  // namespace kestralo
