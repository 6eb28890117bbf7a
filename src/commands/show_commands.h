#pragma once
// STATUS and SHOW MACRO: the displays of the settings and of the macros.

#include <string_view>

namespace varlin {

class Program;

bool statusCommand(Program& program);
// SHOW MACRO: every macro, IBM included, in alphabetical order with its body.
bool showMacros(Program& program);
// A macro body or a key definition as SHOW shows it, each byte reduced to 7
// bits: printable characters as they are, CR LF as a line end, every other
// byte as a backslash and its octal value.
void showEscapedText(Program& program, std::string_view body);

}  // namespace varlin
