#pragma once
// EXIT and QUIT, HELP, LOCAL and SHOW, and the stand-in for commands that
// this build does not have yet.

#include "command/command_table.h"

namespace varlin {

bool exitCommand(Program& program);
bool helpCommand(Program& program);
bool localCommand(Program& program);
bool showCommand(Program& program);

// Says so and changes nothing; confirmed like any command.
bool notAvailableYet(Program& program, CommandId id);
template <CommandId Id>
bool notAvailable(Program& program) {
  return notAvailableYet(program, Id);
}

}  // namespace varlin
