/*
 * Confirms the line, then runs the server loop, returning true once runServer returns.
 */
#include "commands/server_command.h"

#include "program.h"
#include "protocol/server_loop.h"

namespace varlin {

bool serverCommand(Program& program) {
  if (!program.comnd.confirm()) return false;
  runServer(program.transferContext, program.access);
  return true;
}

}  // namespace varlin
