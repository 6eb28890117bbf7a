/*
 * Matches entry names against wildcard patterns byte by byte, and tells whether a string holds
 * wildcards or can serve as a single directory entry's name.
 */
#include "platform/files/name_pattern.h"

#include <cstddef>

namespace varlin {

namespace {

// Iterative, with one point to return to after the last '*': linear in
// practice, and no recursion whatever the pattern holds.
bool globMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starAt = std::string_view::npos;
  std::size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (starAt != std::string_view::npos) {
      // The last '*' takes one more character and matching restarts after it. With "*ab" against
      // "aab", 'b' fails at n = 1, so p and n both become 1 and "ab" then matches.
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool nameMatches(std::string_view pattern, std::string_view name) {
  // Tested here because globMatch gives a leading dot no special treatment.
  if (!name.empty() && name.front() == '.' && (pattern.empty() || pattern.front() != '.')) return false;
  return globMatch(pattern, name);
}

bool isWildName(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

bool isPlainEntryName(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace varlin
