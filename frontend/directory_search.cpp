/*
 * Turns a backslash-separated pattern into a sorted list of matching names and hands them out
 * through a cursor. findFirst splits the pattern, resolveFolder rebuilds its folder part with the
 * spelling found on disk, and findFirstInFolder lists, filters and sorts. findNext then only moves
 * next_ along names_, so the folder isn't read again. getFoundName may be called only after a
 * search has returned kFound. The two collect functions drive this loop for their callers.
 */
#include "frontend/directory_search.h"

#include <algorithm>

#include "frontend/wildcard.h"

namespace kestralo {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  // Only a-z is folded ('a', 97, becomes 65), so bytes outside ASCII must match exactly.
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return upper(x) == upper(y); });
}

}  // namespace

bool DirectorySearch::resolveFolder(std::string_view folder, std::string& path) {
  path.clear();
  if (folder.starts_with('\\')) path.push_back('/');
  std::vector<platform::DirectoryEntry> entries;
  while (!folder.empty()) {
    std::size_t cut = std::min(folder.find('\\'), folder.size());
    std::string_view component = folder.substr(0, cut);
    // The clamp covers a last component with no backslash after it. For "\ART\\OLD\" the empty
    // components are skipped and, if both folders are found in that spelling, the path becomes
    // "/ART/OLD/".
    folder.remove_prefix(std::min(cut + 1, folder.size()));
    if (component.empty()) continue;

    if (component == "." || component == "..") {
      path += component;
      path += '/';
      continue;
    }
    if (!files_.listDirectory(path.empty() ? "." : path, entries)) return false;
    const platform::DirectoryEntry* chosen = nullptr;
    // Sorting settles which folder wins when several differ only in case: for "ART", "Art" is
    // taken before "art". An exact match still replaces either, because the loop goes on until it
    // meets one.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& entry : entries) {
      if (entry.kind != platform::DirectoryEntry::Kind::directory) continue;
      if (entry.name == component) {
        chosen = &entry;
        break;
      }
      if (chosen == nullptr && sameIgnoringCase(entry.name, component)) chosen = &entry;
    }
    if (chosen == nullptr) return false;
    path += chosen->name;
    path += '/';
  }
  return true;
}

int DirectorySearch::findFirst(std::string_view pattern) {
  names_.clear();
  folderPath_.clear();
  next_ = 0;
  // An absent NUL gives npos, which never wins the minimum.
  pattern = pattern.substr(0, std::min({pattern.size(), kPatternLimit, pattern.find('\0')}));
  if (pattern.empty()) return kFileNotFound;

  std::size_t lastBackslash = pattern.rfind('\\');
  std::string_view folder, namePattern = pattern;
  if (lastBackslash != std::string_view::npos) {
    folder = pattern.substr(0, lastBackslash + 1);
    namePattern = pattern.substr(lastBackslash + 1);
  }
  std::string path;
  if (!resolveFolder(folder, path)) return kPathNotFound;
  return findFirstInFolder(path, namePattern);
}

int DirectorySearch::findFirstInFolder(const std::string& folderPath,
                                       std::string_view namePattern) {
  names_.clear();
  folderPath_.clear();
  next_ = 0;
  std::vector<platform::DirectoryEntry> entries;
  if (!files_.listDirectory(folderPath.empty() ? "." : folderPath, entries)) return kPathNotFound;
  folderPath_ = folderPath;
  for (auto& entry : entries) {
    if (entry.kind == platform::DirectoryEntry::Kind::regular && !entry.name.starts_with('.') &&
        matchesPattern(namePattern, entry.name)) {
      names_.push_back(std::move(entry.name));
    }
  }
  if (names_.empty()) return kFileNotFound;
  std::sort(names_.begin(), names_.end());
  // next_ is one past the current name, so 1 stands on names_[0], and 0 means that nothing was
  // found.
  next_ = 1;
  return kFound;
}

int DirectorySearch::findNext() {
  // At the end next_ stays put, so getFoundName still gives the last name.
  if (next_ == 0 || next_ >= names_.size()) return kNoMoreFiles;
  ++next_;
  return kFound;
}

std::vector<std::string> collectFileList(DirectorySearch& search, std::string_view fileSpec,
                                         int& status) {
  std::vector<std::string> fileList;
  status = search.findFirst(fileSpec);
  if (status != kFound) return fileList;
  do {
    fileList.push_back(search.folderPath() + search.getFoundName());
  } while (search.findNext() == kFound);
  return fileList;
}

std::vector<std::string> collectNamedFiles(DirectorySearch& search, platform::Files& files,
                                           const std::string& name) {
  // This test comes before any pattern matching, so a hidden file named outright is accepted
  // although the search would skip it.
  if (files.kindOf(name) == platform::DirectoryEntry::Kind::regular) return {name};
  const std::size_t lastSlash = name.rfind('/');
  const std::string folder = lastSlash == std::string::npos ? "" : name.substr(0, lastSlash + 1);
  std::string pattern = name.substr(folder.size());
  // "art/LOGO" searches "art/" for "LOGO.ANS".
  if (pattern.find('.') == std::string::npos) pattern += ".ANS";
  std::vector<std::string> fileList;
  for (int status = search.findFirstInFolder(folder, pattern); status == kFound;
       status = search.findNext()) {
    fileList.push_back(folder + search.getFoundName());
  }
  return fileList;
}

}  // namespace kestralo
