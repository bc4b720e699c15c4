// The options of the POSIX form that shape a run: where the outputs go, what is kept, what is
// shown, which files are walked and how many are converted at once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kestralo {

struct RunOptions {
  std::string destination;  // -d DIR, --dest=DIR: outputs into DIR; empty for none
  bool inPlace = false;     // -i, --in-place: each input replaced by a smaller output
  bool preserve = false;    // -p, --preserve: outputs keep their inputs' mode, times, owner
  bool dryRun = false;      // -n, --dry-run: everything but writing
  bool quiet = false;       // -q, --quiet: only errors and the total
  bool recursive = false;   // -r, --recursive: folders named are walked
  int jobs = 0;             // -j N, --jobs=N: files converted at once; 0 for the processors
};

// The most files converted at once.
inline constexpr int kMostJobs = 256;

enum class OptionResult {
  taken,    // the argument (and, for an option that wants one, the value after it) was used
  unknown,  // not an option of this kind: the caller decides what it is
  invalid,  // one of these options used wrongly; `error` says how
};

// Reads the option at `arguments[index]`: a long option ("--dest=DIR", "--dest DIR",
// "--jobs=8", "--quiet"), or short ones, alone or bundled ("-d DIR", "-dDIR", "-j8", "-nq",
// "-rj 4"). On `taken`, `index` stands at the last argument used.
OptionResult readRunOption(const std::vector<std::string>& arguments, std::size_t& index,
                           RunOptions& options, std::string& error);

// What makes no sense together, as a usage error (empty when nothing does). `standardInput`
// tells that "-" stands among the names; `overwrite` is /O.
std::string combinationError(const RunOptions& options, bool standardInput);

}  // namespace kestralo
