#include "commands/client_commands.h"

#include "program.h"
#include "protocol/client_requests.h"

namespace varlin {

// The commands report success once confirmed: a server that does not
// answer has been reported already, and "?Not confirmed" would say the
// command was not understood.
bool logoutCommand(Program& program) {
  if (!program.comnd.confirm()) return false;
  sendLogoutOrFinish(program.transferContext, 'L');
  return true;
}

bool finishCommand(Program& program) {
  if (!program.comnd.confirm()) return false;
  sendLogoutOrFinish(program.transferContext, 'F');
  return true;
}

bool byeCommand(Program& program) {
  if (!program.comnd.confirm()) return false;
  if (sendLogoutOrFinish(program.transferContext, 'L')) program.exitRequested = 1;
  return true;
}

}  // namespace varlin
