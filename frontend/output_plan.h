// Where the outputs of a run go: NAME.NEW in the current folder or beside each input, the
// inputs' own names in a destination folder (its tree mirrored), or the inputs themselves.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace kestralo {

enum class OutputPlace {
  currentFolder,  // NAME.NEW in the current folder
  besideInput,    // NAME.NEW in the input's own folder
  destination,    // the input's own name in the destination, below it its path in the walk
  inPlace,        // the input itself, replaced
};

struct RunInput {
  std::string path;      // as the run opens it
  std::string relative;  // its path below the folder named when a walk found it, else its name
};

struct PlannedOutput {
  std::string path;     // where the output goes
  std::string refusal;  // why the input is refused without being converted; empty if it is not
  // No entry had the output's name when the run was planned (its folder was listed, or does
  // not exist yet): the job need not look the name up again. Without /O a name that appears
  // later is still kept, as the output is named without replacing.
  bool knownAbsent = false;
};

// The output of each input, in the run's order. In a destination, an input whose output an
// earlier input of the run has already is refused, and so is one whose output would be an
// input of the run (by its path, or as another name of an input's file). In place, an input
// that leads to the file of an earlier input is refused, as it would be converted twice; in
// the other places no input is refused here. Each folder that takes outputs is listed once, to
// tell which outputs' names are free (in place, none is looked at).
std::vector<PlannedOutput> planOutputs(const std::vector<RunInput>& inputs, OutputPlace place,
                                       const std::string& destination, platform::Files& files);

// Why `destination` cannot take the outputs (it does not exist, is no folder, or takes no new
// entries), as the system says it; empty when it can.
std::string destinationProblem(platform::Files& files, const std::string& destination);

// Makes the folders that the output `outputPath` lies in below `destination`, one level after
// the other; false, with the system's reason in files.lastError(), when one cannot be made.
bool makeOutputFolders(platform::Files& files, const std::string& destination,
                       const std::string& outputPath);

}  // namespace kestralo
