#include "frontend/arguments.h"

namespace kestralo {

namespace {

// Whether an argument before "--" stands on its own as a name or pattern. A folder part of
// the root alone ("/L", "//W80") never does: such an argument is a switch.
bool isNameOfItsOwn(const std::string& argument, platform::Files& files) {
  using Kind = platform::DirectoryEntry::Kind;
  const std::size_t lastSlash = argument.rfind('/');
  if (lastSlash == std::string::npos) return files.kindOf(argument) == Kind::regular;
  const std::string folder = argument.substr(0, lastSlash);
  if (folder.find_first_not_of('/') == std::string::npos) return false;
  return files.kindOf(folder) == Kind::directory;
}

}  // namespace

SortedArguments sortArguments(const std::vector<std::string>& arguments, platform::Files& files) {
  SortedArguments sorted;
  bool switchesEnded = false;
  for (const std::string& argument : arguments) {
    if (switchesEnded) {
      sorted.names.push_back(argument);
    } else if (argument == "--") {
      switchesEnded = true;
    } else if (argument == "-") {
      ++sorted.standardInputs;
    } else if (argument.starts_with('-')) {
      if (sorted.request != Request::convert) continue;
      if (argument == "--help" || argument == "-h") {
        sorted.request = Request::help;
      } else if (argument == "--version") {
        sorted.request = Request::version;
      } else if (argument.starts_with("--target=")) {
        const std::string name = argument.substr(9);
        sorted.target = findDisplayTarget(name);
        if (sorted.target == nullptr) {
          sorted.request = Request::unknownTarget;
          sorted.unknownOption = name;
        }
      } else {
        sorted.request = Request::unknownOption;
        sorted.unknownOption = argument;
      }
    } else if (isNameOfItsOwn(argument, files)) {
      sorted.names.push_back(argument);
    } else {
      sorted.commandArguments.push_back(argument);
    }
  }
  return sorted;
}

}  // namespace kestralo
