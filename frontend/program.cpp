#include "frontend/program.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <set>
#include <string_view>

#include "ansi/colours.h"
#include "frontend/arguments.h"
#include "frontend/conversion_run.h"
#include "frontend/directory_search.h"
#include "frontend/folder_walk.h"
#include "frontend/output_name.h"
#include "frontend/report.h"
#include "frontend/wildcard.h"
#include "platform/emergency.h"

namespace kestralo {

namespace {

void printLine(platform::Console& console, std::string_view text) {
  console.print(text);
  console.endLine();
}

template <std::size_t N>
void printLines(platform::Console& console, const std::array<std::string_view, N>& lines) {
  for (std::string_view line : lines) printLine(console, line);
}

// Standard error, where the messages that name a file and the system's reason go.
platform::Console& errorsOf(Platform& platform) {
  return platform.errors != nullptr ? *platform.errors : platform.console;
}

// A folder given where a file was expected.
void tellFolder(Platform& platform, const std::string& name) {
  printLine(errorsOf(platform),
            "kestralo: " + printableName(name) + ": is a folder (use -r to walk it)");
}

// A name as a POSIX shell hands it over, with no pattern character in its last part (nor a
// "\", which separates folders in the DOS form): when it matches nothing, it does not exist.
bool isPlainName(std::string_view name) {
  return name.substr(name.rfind('/') + 1).find_first_of("*?\\") == std::string_view::npos;
}

// A name of a file that does not exist, told as the system tells it.
void tellMissing(Platform& platform, const std::string& name) {
  printLine(errorsOf(platform), "kestralo: " + printableName(name) + ": No such file or directory");
}

// The one argument of the command text that names a file as a POSIX shell hands it over,
// when the others are all switches: a plain name with an extension ("nothere.ans") and no
// switch in it. A name without one ("ART") is the DOS form's, which adds ".ANS".
std::optional<std::string> plainCommandName(const std::vector<std::string>& arguments) {
  std::optional<std::string> name;
  for (const std::string& argument : arguments) {
    if (argument.starts_with('/')) continue;
    const std::size_t dot = argument.rfind('.');
    if (name || argument.find('/') != std::string::npos || !isPlainName(argument) ||
        dot == std::string::npos || dot == 0 || dot + 1 == argument.size()) {
      return {};
    }
    name = argument;
  }
  return name;
}

// The files of the names and patterns of their own, in their order, then those of the
// folders walked with --recursive, and then those of the pattern that the command text
// leaves, if any (with --recursive that pattern selects the files of the walks instead).
// Each file is listed once. Each name or pattern that matches nothing, and each folder whose
// walk selects no file, gets a line on the console, or on standard error for a folder given
// as a name, and sets `missing`; so does a folder that a walk cannot go into, told on
// standard error.
std::vector<RunInput> collectNamedFileList(const SortedArguments& sorted,
                                           const CommandLine& commandLine,
                                           const std::optional<std::string>& plainName,
                                           Platform& platform, bool& missing) {
  DirectorySearch search(platform.files);
  std::vector<RunInput> fileList;
  std::set<std::string> listed;
  auto addOne = [&](const std::string& path, std::string relative) {
    if (listed.insert(comparablePath(path)).second) {
      fileList.push_back({path, std::move(relative)});
    }
  };
  auto add = [&](const std::string& shownName, const std::vector<std::string>& found, bool isName) {
    if (found.empty()) {
      if (isName && platform.files.kindOf(shownName) == platform::DirectoryEntry::Kind::directory) {
        tellFolder(platform, shownName);
      } else if (isName && isPlainName(shownName)) {
        tellMissing(platform, shownName);
      } else if (!isName && plainName) {
        tellMissing(platform, *plainName);
      } else {
        printLine(platform.console, "No file matches: " + printableName(shownName));
      }
      missing = true;
    }
    for (const std::string& path : found) addOne(path, std::string(nameOf(path)));
  };
  for (const std::string& name : sorted.names) {
    add(name, collectNamedFiles(search, platform.files, name), true);
  }
  const bool recursive = sorted.runOptions.recursive;
  const std::string selection =
      recursive && commandLine.patternGiven ? commandLine.fileSpec : std::string("*.ANS");
  for (const std::string& folder : sorted.folders) {
    std::vector<WalkProblem> problems;
    const std::vector<WalkedFile> found = walkFolder(
        platform.files, folder,
        [&](std::string_view name) { return matchesPattern(selection, name); }, problems);
    for (const WalkProblem& problem : problems) {
      printLine(errorsOf(platform),
                "kestralo: " + printableName(problem.path) + ": " + problem.reason);
      missing = true;
    }
    // A folder whose walk selects nothing is told as a name that matches nothing is.
    if (found.empty() && problems.empty()) {
      printLine(platform.console, "No file matches: " + printableName(folder));
      missing = true;
    }
    for (const WalkedFile& file : found) addOne(file.path, file.relative);
  }
  if (commandLine.patternGiven && !recursive) {
    int status = kFound;
    add(commandLine.fileSpec, collectFileList(search, commandLine.fileSpec, status), false);
  }
  return fileList;
}

int usageError(platform::Console& errors, std::string_view error) {
  printLine(errors, "kestralo: " + printableName(error));
  printLine(errors, "Type 'kestralo --help' to get a help screen.");
  return kExitUsage;
}

// The settings of a run over `inputs` with these options: where each output goes, and how
// many files are converted at once.
RunSettings settingsFor(const RunOptions& options, const std::vector<RunInput>& inputs,
                        Platform& platform) {
  RunSettings settings;
  settings.options = options;
  // Every file converts as if alone, so that any number of jobs gives what one gives.
  settings.jobs = options.jobs > 0 ? options.jobs : std::clamp(platform.processors, 1, kMostJobs);
  settings.destination = options.destination;
  if (options.inPlace) {
    settings.place = OutputPlace::inPlace;
  } else if (!options.destination.empty()) {
    settings.place = OutputPlace::destination;
  } else if (options.recursive) {
    settings.place = OutputPlace::besideInput;
  } else {
    return settings;
  }
  settings.outputs = planOutputs(inputs, settings.place, settings.destination, platform.files);
  return settings;
}

std::vector<std::string> pathsOf(const std::vector<RunInput>& inputs) {
  std::vector<std::string> paths;
  paths.reserve(inputs.size());
  for (const RunInput& input : inputs) paths.push_back(input.path);
  return paths;
}

// A display target that does not exist: the run stops before any file is touched.
int reportUnknownTarget(platform::Console& messages, const std::string& name) {
  printLine(messages, "ERROR: Unknown display target: " + printableName(name) +
                          " (dos, syncterm, utf8 or utf8-16)");
  return kExitUsage;
}

// The program once its arguments are sorted; `messages` is the console that takes its
// messages.
int runSortedProgram(const SortedArguments& sorted, Platform& platform, FilterStreams& filter,
                     platform::Console& messages) {
  platform::Console& console = platform.console;
  switch (sorted.request) {
    case Request::convert: break;
    case Request::help:
      printLines(console, kHelpLines);
      printLines(console, kShellHelpLines);
      return kExitSuccess;
    case Request::version: printLine(console, kVersionLine); return kExitSuccess;
    case Request::unknownOption:
      printLine(messages, "ERROR: Unknown option: " + printableName(sorted.unknownOption));
      printLine(messages, "Type 'kestralo --help' to get a help screen.");
      return kExitUsage;
    case Request::usageError: return usageError(filter.messages, sorted.usageError);
    case Request::unknownTarget: return reportUnknownTarget(messages, sorted.unknownOption);
  }

  const RunOptions& runOptions = sorted.runOptions;
  if (std::string error = combinationError(runOptions, sorted.standardInputs > 0); !error.empty()) {
    return usageError(filter.messages, error);
  }
  if (runOptions.recursive && sorted.folders.empty()) {
    return usageError(filter.messages, "--recursive needs a folder to walk");
  }
  if (!runOptions.destination.empty()) {
    const std::string problem = destinationProblem(platform.files, runOptions.destination);
    if (!problem.empty()) {
      return usageError(filter.messages, runOptions.destination + ": " + problem);
    }
  }

  const bool namesOfTheirOwn =
      !sorted.names.empty() || !sorted.folders.empty() || sorted.standardInputs > 0;
  // Beside names of their own, a folder among the arguments (as "*" gives them) is no part of
  // a pattern: it is told as a folder.
  std::vector<std::string> commandArguments, folders;
  for (const std::string& argument : sorted.commandArguments) {
    const bool folder = !sorted.names.empty() && platform.files.kindOf(argument) ==
                                                     platform::DirectoryEntry::Kind::directory;
    (folder ? folders : commandArguments).push_back(argument);
  }
  std::string commandText = formCommandText(commandArguments);
  if (namesOfTheirOwn ? commandText.find('?') != std::string::npos : wantsHelp(commandText)) {
    printLines(console, kHelpLines);
    return kExitSuccess;
  }

  CommandLine commandLine = parseCommandLine(commandText);
  if (commandLine.unusableWidth) {
    // Told before any file: past 4096 columns each file is skipped, any other such /W is no
    // width and each file goes at its own.
    platform::Console& errors = sorted.standardInputs > 0 ? filter.messages : errorsOf(platform);
    printLine(errors, "kestralo: " + printableName(*commandLine.unusableWidth) +
                          (commandLine.options.width > kMaxWidth
                               ? ": wider than 4096 columns, the files are skipped"
                               : ": not a width of 8 to 4096 columns, each file goes at its own"));
  }
  commandLine.options.input = sorted.input;
  if (sorted.target != nullptr) {
    commandLine.options.target = sorted.target;
    commandLine.options.targetNamed = true;
    commandLine.options.finalScreen = true;
  } else if (commandLine.unknownTarget) {
    return reportUnknownTarget(messages, *commandLine.unknownTarget);
  }
  if (sorted.standardInputs > 0) {
    if (sorted.standardInputs > 1 || !sorted.names.empty() || commandLine.patternGiven) {
      printLine(messages, "ERROR: Standard input (\"-\") cannot be converted with other files.");
      return kExitFailure;
    }
    return runFilter(commandLine.options, filter, platform.signals);
  }
  if (namesOfTheirOwn) {
    for (const std::string& folder : folders) tellFolder(platform, folder);
    bool missing = !folders.empty();
    const std::vector<RunInput> inputs = collectNamedFileList(
        sorted, commandLine, plainCommandName(commandArguments), platform, missing);
    const int status = inputs.empty() ? kExitFailure
                                      : runConversion(commandLine.options, pathsOf(inputs),
                                                      platform, FailureForm::tellAndGoOn,
                                                      settingsFor(runOptions, inputs, platform));
    return status == kExitSuccess && missing ? kExitFailure : status;
  }

  int errorFlag = 0;
  std::vector<RunInput> inputs;
  {
    // The search keeps its own copy of the names; it is gone before the run starts.
    DirectorySearch search(platform.files);
    for (std::string& path : collectFileList(search, commandLine.fileSpec, errorFlag)) {
      inputs.push_back({path, std::string(nameOf(path))});
    }
  }
  if (errorFlag != 0) {
    if (const std::optional<std::string> name = plainCommandName(commandArguments)) {
      tellMissing(platform, *name);
      return kExitFailure;
    }
    // A folder that the DOS reading finds no drawing for was meant as a folder.
    if (commandArguments.size() == 1 &&
        platform.files.kindOf(commandArguments[0]) == platform::DirectoryEntry::Kind::directory) {
      tellFolder(platform, commandArguments[0]);
      return kExitFailure;
    }
    console.endLine();
    console.print("ERROR: The specified filespec was invalid.");
    console.endLine();
    console.print("Type 'KESTRALO' alone at the prompt to get a command-line help screen.");
    console.endLine();
    return kExitFailure;
  }
  return runConversion(commandLine.options, pathsOf(inputs), platform, FailureForm::endTheRun,
                       settingsFor(runOptions, inputs, platform));
}

}  // namespace

int runProgram(const std::vector<std::string>& arguments, Platform& platform,
               FilterStreams& filter) {
  const SortedArguments sorted = sortArguments(arguments, platform.files);
  // While standard input is converted, standard output carries the drawing alone.
  platform::Console& messages = sorted.standardInputs > 0 ? filter.messages : platform.console;
  try {
    return runSortedProgram(sorted, platform, filter, messages);
  } catch (const std::bad_alloc&) {
    platform::emergency::cleanUp();
    messages.endLine();
    printLine(messages, "ERROR: Out of memory.");
  } catch (const std::exception& error) {
    platform::emergency::cleanUp();
    messages.endLine();
    printLine(messages, std::string("ERROR: ") + error.what());
  }
  return kExitFailure;
}

}  // namespace kestralo
