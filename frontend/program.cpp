#include "frontend/program.h"

#include <exception>
#include <new>
#include <set>
#include <string_view>

#include "frontend/arguments.h"
#include "frontend/directory_search.h"
#include "frontend/report.h"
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

// A path as compared to the paths listed before it: without "." parts and doubled "/".
std::string comparablePath(std::string_view path) {
  std::string result = path.starts_with('/') ? "/" : "";
  while (!path.empty()) {
    const std::size_t cut = std::min(path.find('/'), path.size());
    const std::string_view part = path.substr(0, cut);
    path.remove_prefix(std::min(cut + 1, path.size()));
    if (part.empty() || part == ".") continue;
    if (!result.empty() && result.back() != '/') result += '/';
    result += part;
  }
  return result;
}

// The files of the names and patterns of their own, in their order, and then those of the
// pattern that the command text leaves, if any. Each file is listed once. Each name or
// pattern that matches nothing gets a line on the console and sets `missing`.
std::vector<std::string> collectNamedFileList(const SortedArguments& sorted,
                                              const CommandLine& commandLine, Platform& platform,
                                              bool& missing) {
  DirectorySearch search(platform.files);
  std::vector<std::string> fileList;
  std::set<std::string> listed;
  auto add = [&](std::string_view shownName, const std::vector<std::string>& found) {
    if (found.empty()) {
      printLine(platform.console, "No file matches: " + printableName(shownName));
      missing = true;
    }
    for (const std::string& path : found) {
      if (listed.insert(comparablePath(path)).second) fileList.push_back(path);
    }
  };
  for (const std::string& name : sorted.names) {
    add(name, collectNamedFiles(search, platform.files, name));
  }
  if (commandLine.patternGiven) {
    int status = kFound;
    add(commandLine.fileSpec, collectFileList(search, commandLine.fileSpec, status));
  }
  return fileList;
}

// A display target that does not exist: the run stops before any file is touched.
int reportUnknownTarget(platform::Console& messages, const std::string& name) {
  printLine(messages, "ERROR: Unknown display target: " + printableName(name) +
                          " (dos, syncterm, utf8 or utf8-16)");
  return kExitFailure;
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
      return kExitFailure;
    case Request::unknownTarget: return reportUnknownTarget(messages, sorted.unknownOption);
  }

  std::string commandText = formCommandText(sorted.commandArguments);
  const bool namesOfTheirOwn = !sorted.names.empty() || sorted.standardInputs > 0;
  if (namesOfTheirOwn ? commandText.find('?') != std::string::npos : wantsHelp(commandText)) {
    printLines(console, kHelpLines);
    return kExitSuccess;
  }

  CommandLine commandLine = parseCommandLine(commandText);
  if (sorted.target != nullptr) {
    commandLine.options.target = sorted.target;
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
    bool missing = false;
    const std::vector<std::string> fileList =
        collectNamedFileList(sorted, commandLine, platform, missing);
    const int status =
        fileList.empty() ? kExitFailure : runConversion(commandLine.options, fileList, platform);
    return status == kExitSuccess && missing ? kExitFailure : status;
  }

  int errorFlag = 0;
  std::vector<std::string> fileList;
  {
    // The search keeps its own copy of the names; it is gone before the run starts.
    DirectorySearch search(platform.files);
    fileList = collectFileList(search, commandLine.fileSpec, errorFlag);
  }
  if (errorFlag != 0) {
    console.endLine();
    console.print("ERROR: The specified filespec was invalid.");
    console.endLine();
    console.print("Type 'KESTRALO' alone at the prompt to get a command-line help screen.");
    console.endLine();
    return kExitFailure;
  }
  return runConversion(commandLine.options, fileList, platform);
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
