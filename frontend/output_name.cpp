/*
 * Derives output names and comparable paths from the text alone, without asking the file system.
 */
#include "frontend/output_name.h"

#include <algorithm>

namespace kestralo {

std::string_view nameOf(std::string_view path) {
  return path.substr(path.rfind('/') + 1);
}

std::string outputNameFor(std::string_view name) {
  return std::string(name.substr(0, name.rfind('.'))) + ".NEW";
}

// "./art//x.ans" gives "art/x.ans"; ".." is kept, since dropping it with the folder before it
// could be wrong across a symbolic link.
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

}  // namespace kestralo
