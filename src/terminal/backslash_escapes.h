#pragma once
// Texts typed with backslash escapes, for bytes a command line cannot hold
// as they are. A backslash and up to three octal digits are one byte, its
// value kept to 8 bits: \15 is CR, \33 ESC, \73 a ";" (which would start a
// comment), \0 a NUL.
//
// SET KEY's definitions: a backslash with no octal digit after it is a NUL
// (the next character is then taken as it is), and so is one at the end.
// A script's texts (OUTPUT, INPUT) also take \r for CR and \n for LF, and a
// backslash before any other character stands for that character (\\ is a
// backslash, \{ and \} braces); one at the very end is a NUL, as in SET KEY.

#include <string>
#include <string_view>

namespace varlin {

enum class Escapes { KeyDefinition, ScriptText };

std::string decodeBackslashes(std::string_view text, Escapes escapes);

}  // namespace varlin
