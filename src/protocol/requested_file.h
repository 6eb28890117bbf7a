#pragma once
// The file specification a client sends in an R packet, read as the DOS
// parse-filename service reads one: separators skipped, an optional drive,
// a name of up to 8 and an extension of up to 3 characters, '*' filling
// the rest of either with '?', letters raised, the name ending at the
// first terminator.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/disk.h"

namespace varlin {

struct RequestedFile {
  std::uint8_t drive = 0;  // 0 the default drive, 1 A:, 2 B:, ...
  FcbName name{};          // blank-filled, '?' = any character
  bool wildcard = false;
  // The text holds a '/' or '\': it tries to name a path, which a server
  // never follows, wherever the parse would stop.
  bool namesAPath = false;
};

RequestedFile parseRequestedFile(std::string_view text);

// The same under SET NAMES LITERAL: blanks around the text and a pair of
// double quotes dropped, an optional drive letter with its colon, then the
// name as Linux has it ('*' and '?' wildcards) in `pattern`.
struct RequestedName {
  std::uint8_t drive = 0;
  std::string pattern;
  bool wildcard = false;
  bool namesAPath = false;
};

RequestedName parseRequestedName(std::string_view text);

}  // namespace varlin
