#pragma once
// CONNECT (and C): the terminal session on the current port, and the escape
// commands read each time the user types the escape character.

namespace varlin {

class Program;

bool connectCommand(Program& program);

// The parameter block rebuilt from the settings for a new session; only
// the mode-line flag is kept from the last one.
void fillTermParams(Program& program);

}  // namespace varlin
