#pragma once
// The orders to a server that end its service: LOGOUT, FINISH and BYE.
// Each sends a generic command (L or F); a server that does not answer is
// reported.

namespace varlin {

class Program;

bool logoutCommand(Program& program);
bool finishCommand(Program& program);
// LOGOUT, then the end of the program once the server has acknowledged.
bool byeCommand(Program& program);

}  // namespace varlin
