/*
 * Splits the arguments in two passes over one list. The first reads the options before "--" and
 * marks the places they use; the second hands each unmarked argument to the names, the folders,
 * the count of standard inputs or the command text. The first pass has to be finished before the
 * second starts, since runOptions.recursive decides whether a folder is walked.
 */
#include "frontend/arguments.h"

namespace kestralo {

namespace {

// Whether an argument before "--" stands on its own as a name or pattern. A folder part of
// the root alone ("/L", "//W80") never does: such an argument is a switch.
bool isNameOfItsOwn(const std::string& argument, platform::Files& files) {
  using Kind = platform::DirectoryEntry::Kind;
  const std::size_t lastSlash = argument.rfind('/');
  // Without a "/", only an existing normal file counts, so a pattern such as *.ans goes into the
  // command text unless a file has that very name.
  if (lastSlash == std::string::npos) return files.kindOf(argument) == Kind::regular;
  const std::string folder = argument.substr(0, lastSlash);
  if (folder.find_first_not_of('/') == std::string::npos) return false;
  return files.kindOf(folder) == Kind::directory;
}

}  // namespace

SortedArguments sortArguments(const std::vector<std::string>& arguments, platform::Files& files) {
  SortedArguments sorted;
  // First the options, so that --recursive counts for the names before it; the arguments
  // they use (their own and their values) are not sorted again.
  std::vector<char> used(arguments.size(), 0);
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (argument == "--") break;
    if (argument == "-" || !argument.starts_with('-')) continue;
    const std::size_t first = index;
    std::string error;
    const bool ownOption = argument == "--help" || argument == "-h" || argument == "--version" ||
                           argument.starts_with("--target=") || argument.starts_with("--input=");
    const OptionResult read = ownOption ? OptionResult::unknown
                                        : readRunOption(arguments, index, sorted.runOptions, error);
    // An option that takes its value from the next argument moves index on, so the range from
    // first covers both.
    for (std::size_t at = first; at <= index; ++at) used[at] = 1;
    // Once a request other than convert is set, later options are still marked as used but change
    // neither it nor the target: "--help --bogus" stays a request for help.
    if (read == OptionResult::taken || sorted.request != Request::convert) continue;
    if (argument.starts_with("--target=")) {
      const std::string name = argument.substr(9);
      sorted.target = findDisplayTarget(name);
      if (sorted.target == nullptr) {
        sorted.request = Request::unknownTarget;
        sorted.unknownOption = name;
      }
    } else if (argument.starts_with("--input=")) {
      const std::string name = argument.substr(8);
      if (name == "terminal") {
        sorted.input = InputReading::terminal;
      } else if (name == "dos") {
        sorted.input = InputReading::dos;
      } else if (name == "auto") {
        sorted.input = InputReading::automatic;
      } else {
        sorted.request = Request::usageError;
        sorted.usageError = "--input takes terminal, dos or auto, not \"" + name + "\"";
      }
    } else if (argument == "--help" || argument == "-h") {
      sorted.request = Request::help;
    } else if (argument == "--version") {
      sorted.request = Request::version;
    } else if (read == OptionResult::invalid) {
      sorted.request = Request::usageError;
      sorted.usageError = error;
    } else {
      sorted.request = Request::unknownOption;
      sorted.unknownOption = argument;
    }
  }

  bool switchesEnded = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (switchesEnded) {
      sorted.names.push_back(argument);
    } else if (used[index]) {
      continue;
    } else if (argument == "--") {
      switchesEnded = true;
    } else if (argument == "-") {
      ++sorted.standardInputs;
    } else if (sorted.runOptions.recursive &&
               files.kindOf(argument) == platform::DirectoryEntry::Kind::directory) {
      // Asked before isNameOfItsOwn, which would take a folder such as "art/sub" for a name
      // because its folder part "art" exists.
      sorted.folders.push_back(argument);
    } else if (isNameOfItsOwn(argument, files)) {
      sorted.names.push_back(argument);
    } else {
      sorted.commandArguments.push_back(argument);
    }
  }
  return sorted;
}

}  // namespace kestralo
