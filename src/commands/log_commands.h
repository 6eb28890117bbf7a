#pragma once
// LOG and CLOSE: the session log file opened and closed from the prompt.

namespace varlin {

class Program;

bool logCommand(Program& program);
bool closeCommand(Program& program);
// closeLog, with a write that failed on the way reported.
void closeSessionLog(Program& program);

}  // namespace varlin
