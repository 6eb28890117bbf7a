#pragma once
// STATUS and SHOW MACRO: the displays of the settings and of the macros.

namespace varlin {

class Program;

bool statusCommand(Program& program);
// SHOW MACRO: every macro, IBM included, in alphabetical order with its body.
bool showMacros(Program& program);

}  // namespace varlin
