// The search for the files that match the pattern, and the file list it yields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kestralo {

// Search statuses, as the program has always reported them.
inline constexpr int kFound = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kNoMoreFiles = 18;

// The longest pattern searched; anything after it is left out.
inline constexpr std::size_t kPatternLimit = 79;

// A search for the normal files that match a pattern: regular files and links to them, not
// directories, devices, FIFOs or sockets, and not hidden ones (whose names begin with ".").
//
// The part of the pattern up to its last "\" names the folder searched (the current folder
// when there is none; a leading "\" is the root). Each folder name in it is taken as it
// stands when such a folder exists, else a folder whose name differs only in the case of
// a-z, since the pattern arrives in upper case. Names are returned whole, with their case
// as stored, in byte-wise sorted order, so a run is reproducible.
class DirectorySearch {
 public:
  explicit DirectorySearch(platform::Files& files) : files_(files) {}

  // Starts the search: kFound, kFileNotFound (also for an empty pattern) or kPathNotFound.
  int findFirst(std::string_view pattern);
  // Starts a search of the folder `folderPath` (a path as the system takes it, empty for the
  // current folder, else ending in "/") for the names that match `namePattern`: kFound,
  // kFileNotFound or kPathNotFound.
  int findFirstInFolder(const std::string& folderPath, std::string_view namePattern);
  // Moves to the next name: kFound or kNoMoreFiles.
  int findNext();
  // The name found last.
  const std::string& getFoundName() const { return names_[next_ - 1]; }
  // The folder searched, as a path to put in front of a found name: empty for the current
  // folder, else ending in "/".
  const std::string& folderPath() const { return folderPath_; }

 private:
  bool resolveFolder(std::string_view folder, std::string& path);

  platform::Files& files_;
  std::vector<std::string> names_;
  std::string folderPath_;
  std::size_t next_ = 0;
};

// Every file the search finds, in its order, each with the folder path in front of its name.
// Sets `status` to the result of findFirst; the list is empty unless that is kFound.
std::vector<std::string> collectFileList(DirectorySearch& search, std::string_view fileSpec,
                                         int& status);

// The files that a name given on its own stands for, each with its folder in front as given:
// the file itself when the name leads to a normal file, else the matches of its last part,
// taken as a pattern (".ANS" added when it has no "."), in the folder before its last "/"
// (the current folder without one). Empty when nothing matches.
std::vector<std::string> collectNamedFiles(DirectorySearch& search, platform::Files& files,
                                           const std::string& name);

}  // namespace kestralo
