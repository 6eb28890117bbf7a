#pragma once
// DEFINE and DO: making a macro and running one.

namespace varlin {

class Program;

bool defineCommand(Program& program);
bool doCommand(Program& program);

}  // namespace varlin
