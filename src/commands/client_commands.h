#pragma once
// The orders to a server that end its service: LOGOUT, FINISH and BYE.
// Each sends a generic command (L or F) and reports whether the server
// acknowledged it.

#include <cstdint>

namespace varlin {

class Program;

bool logoutCommand(Program& program);
bool finishCommand(Program& program);
// LOGOUT, then the end of the program once the server has acknowledged.
bool byeCommand(Program& program);

// Success when the server acknowledged; the failure has been reported.
bool sendLogoutOrFinish(Program& program, std::uint8_t letter);

}  // namespace varlin
