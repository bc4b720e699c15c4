#include "frontend/output_plan.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "frontend/output_name.h"

namespace kestralo {

namespace {

std::string inFolder(const std::string& folder, const std::string& relative) {
  if (folder.empty() || folder == ".") return relative;
  return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

std::string asciiLowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The folder part of a path, with its "/", or empty.
std::string folderOf(const std::string& path) {
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

std::vector<PlannedOutput> planOutputs(const std::vector<RunInput>& inputs, OutputPlace place,
                                       const std::string& destination, platform::Files& files) {
  std::vector<PlannedOutput> plan;
  plan.reserve(inputs.size());
  if (place == OutputPlace::inPlace) {
    // A file named twice (a/x.ans, ./a/../a/x.ans, a folder's link) would be replaced and then
    // converted again from its own output: only its first name is converted.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> replaced;  // file -> name
    for (const RunInput& input : inputs) {
      PlannedOutput planned{input.path, ""};
      platform::FileStatus status;
      if (files.statusOf(input.path, true, status)) {
        const auto [first, added] =
            replaced.emplace(std::pair{status.device, status.inode}, input.path);
        if (!added) planned.refusal = "the same file as " + first->second;
      }
      plan.push_back(std::move(planned));
    }
    return plan;
  }
  // Whether an output's name may stand in its folder: each folder is listed once, which costs
  // less than a look-up per output, and spares the jobs a look-up each in a folder whose
  // entries the others are making. A folder that cannot be listed says nothing, unless it does
  // not exist. Names are compared without regard to case, and one with other than ASCII
  // letters always may exist, since a file system may fold case or compose letters.
  std::map<std::string, std::optional<std::set<std::string>>> folderNames;
  auto mayExist = [&](const std::string& path) {
    const std::string folder = folderOf(path);
    auto [names, added] = folderNames.try_emplace(folder);
    if (added) {
      std::vector<platform::DirectoryEntry> entries;
      if (files.listDirectory(folder.empty() ? "." : folder, entries)) {
        names->second.emplace();
        for (const platform::DirectoryEntry& entry : entries)
          names->second->insert(asciiLowerCase(entry.name));
      } else if (platform::isMissing(files.lastError())) {
        names->second.emplace();
      }
    }
    const std::string name = path.substr(folder.size());
    const bool plainAscii = std::all_of(
        name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !names->second || !plainAscii || names->second->contains(asciiLowerCase(name));
  };
  if (place != OutputPlace::destination) {
    for (const RunInput& input : inputs) {
      const std::string name = outputNameFor(nameOf(input.path));
      PlannedOutput planned{
          place == OutputPlace::currentFolder ? name : folderOf(input.path) + name, ""};
      planned.knownAbsent = !mayExist(planned.path);
      plan.push_back(std::move(planned));
    }
    return plan;
  }

  // The inputs by their paths and by their files, for the refusal of an output that is one.
  // Their files are looked up only once an output exists: into a fresh folder, none does.
  std::set<std::string> inputPaths;
  for (const RunInput& input : inputs) inputPaths.insert(comparablePath(input.path));
  std::set<std::pair<std::uint64_t, std::uint64_t>> inputFiles;  // device, inode
  bool inputFilesKnown = false;
  auto isInputFile = [&](const platform::FileStatus& existing) {
    if (!inputFilesKnown) {
      for (const RunInput& input : inputs) {
        platform::FileStatus status;
        if (files.statusOf(input.path, true, status))
          inputFiles.insert({status.device, status.inode});
      }
      inputFilesKnown = true;
    }
    return inputFiles.contains({existing.device, existing.inode});
  };
  std::map<std::string, std::string> outputsTaken;  // comparable output path -> its input
  for (const RunInput& input : inputs) {
    PlannedOutput planned{inFolder(destination, input.relative), ""};
    const std::string comparable = comparablePath(planned.path);
    platform::FileStatus existing;
    planned.knownAbsent = !mayExist(planned.path);
    const bool isInput = inputPaths.contains(comparable) ||
                         (!planned.knownAbsent && files.statusOf(planned.path, true, existing) &&
                          isInputFile(existing));
    if (isInput) {
      planned.refusal = "its output " + planned.path + " is an input of this run";
    } else if (auto [taken, added] = outputsTaken.emplace(comparable, input.path); !added) {
      planned.refusal = "its output " + planned.path + " is already that of " + taken->second;
    }
    plan.push_back(std::move(planned));
  }
  return plan;
}

std::string destinationProblem(platform::Files& files, const std::string& destination) {
  platform::FileStatus status;
  if (!files.statusOf(destination, true, status)) return platform::failureReason(files.lastError());
  if (status.kind != platform::DirectoryEntry::Kind::directory) return "Not a directory";
  if (!files.folderWritable(destination)) return platform::failureReason(files.lastError());
  return "";
}

bool makeOutputFolders(platform::Files& files, const std::string& destination,
                       const std::string& outputPath) {
  std::size_t start = destination.empty() || destination == "." ? 0 : destination.size();
  while (start < outputPath.size() && outputPath[start] == '/') ++start;
  for (std::size_t slash = outputPath.find('/', start); slash != std::string::npos;
       slash = outputPath.find('/', slash + 1)) {
    if (!files.makeFolder(outputPath.substr(0, slash))) return false;
  }
  return true;
}

}  // namespace kestralo
