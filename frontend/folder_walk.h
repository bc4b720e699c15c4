// The walk of a folder named with --recursive: the files below it that a pattern selects.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kestralo {

struct WalkedFile {
  std::string path;      // the folder named, then the path below it
  std::string relative;  // the path below the folder named, its "/" separating folders
};

// Something the walk could not go into; it went on with the rest.
struct WalkProblem {
  std::string path;
  std::string reason;  // the system's reason, or why the walk did not follow it
};

// Every regular file below the folder `root` whose name `selects` accepts, sorted by path
// (byte order). The root itself is walked also when it is hidden or a symbolic link to a
// folder, since it was named; below it, hidden entries (names that begin with ".") and
// symbolic links are skipped, as are devices, FIFOs and sockets. A folder that cannot be
// read, or that is one of the folders it lies in (a loop made by a bind mount), goes into
// `problems` and is left out.
std::vector<WalkedFile> walkFolder(platform::Files& files, const std::string& root,
                                   const std::function<bool(std::string_view name)>& selects,
                                   std::vector<WalkProblem>& problems);

}  // namespace kestralo
