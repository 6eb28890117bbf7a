#pragma once
// Names as Linux has them (SET NAMES LITERAL): a pattern is a name in which
// '*' stands for any run of characters and '?' for any one, matched with
// the case as it is. As in a shell, a name that begins with '.' is matched
// only by a pattern that begins with '.' itself.

#include <string_view>

namespace varlin {

bool nameMatches(std::string_view pattern, std::string_view name);
bool isWildName(std::string_view pattern);

// An entry name of a drive's own directory: not empty, no '/' or NUL, not
// "." or "..", at most 255 bytes.
bool isPlainEntryName(std::string_view name);

}  // namespace varlin
