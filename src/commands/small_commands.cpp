/*
 * EXIT and HELP act on a confirmed line, while LOCAL and SHOW read a second keyword and use its
 * value as the CommandId for routineFor. LOCAL drops that routine's result; SHOW passes it on.
 */
#include "commands/small_commands.h"

#include "program.h"
#include "commands/log_commands.h"

namespace varlin {

bool exitCommand(Program& program) {
  if (!program.comnd.confirm()) return false;
  if (program.sessionLog.isOpen()) {
    program.print("\r\n[closing log file]\r\n");
    closeSessionLog(program);
  }
  // Only a flag is raised here, after an open session log is closed.
  program.exitRequested = 1;
  return true;
}

bool helpCommand(Program& program) {
  if (!program.comnd.confirm()) return false;
  program.print(mainHelpText);
  return true;
}

bool localCommand(Program& program) {
  const auto id = program.comnd.parseKeyword(localCommandTable(), localHelpText);
  if (!id) return false;
  routineFor(static_cast<CommandId>(*id))(program);
  return true;  // LOCAL never draws "?Not confirmed"
}

bool showCommand(Program& program) {
  const auto id = program.comnd.parseKeyword(showCommandTable(), std::nullopt);
  if (!id) return false;
  return routineFor(static_cast<CommandId>(*id))(program);
}

}  // namespace varlin
