#pragma once
// EXIT and QUIT, HELP, LOCAL and SHOW.

#include "commands/command_table.h"

namespace varlin {

bool exitCommand(Program& program);
bool helpCommand(Program& program);
bool localCommand(Program& program);
bool showCommand(Program& program);

}  // namespace varlin
