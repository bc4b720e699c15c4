/*
 * Matches a name against a pattern by splitting both at the last dot and globbing each half
 * separately, on views of the caller's strings.
 */
#include "frontend/wildcard.h"

#include <utility>

namespace kestralo {

namespace {

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Glob match of one part; "*" is the only wildcard. Backtracks to the last "*" only, which
// keeps it linear in practice.
bool matchesPart(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, so a "*" in the text cannot use up the pattern's "*"
    // as a plain character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && upper(pattern[p]) == upper(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The last "*" takes one more character: "*AB" on "AAB" fails at the second A, then retries
      // from there and matches.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::pair<std::string_view, std::string_view> splitAtLastDot(std::string_view text) {
  std::size_t dot = text.rfind('.');
  // "ART" and "ART." therefore split alike.
  if (dot == std::string_view::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

}  // namespace

bool matchesPattern(std::string_view pattern, std::string_view name) {
  auto [patternName, patternExtension] = splitAtLastDot(pattern);
  auto [nameName, nameExtension] = splitAtLastDot(name);
  return matchesPart(patternName, nameName) && matchesPart(patternExtension, nameExtension);
}

}  // namespace kestralo
