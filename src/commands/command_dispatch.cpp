/*
 * Turns the id that a keyword table yields into the function that carries the command out. The
 * command loop and IF both parse a keyword, cast its 16-bit value back to CommandId, and call what
 * comes back at once with the program. Parsing the operands is left to that routine, so nothing
 * here reads input or keeps state.
 */
#include "commands/command_table.h"

#include "commands/local_commands.h"
#include "commands/macro_commands.h"
#include "commands/small_commands.h"
#include "commands/client_commands.h"
#include "commands/get_command.h"
#include "commands/receive_command.h"
#include "commands/remote_command.h"
#include "commands/send_command.h"
#include "commands/server_command.h"
#include "commands/take_command.h"
#include "commands/set_command.h"
#include "commands/show_commands.h"
#include "commands/connect_command.h"
#include "commands/decision_commands.h"
#include "commands/dialogue_commands.h"
#include "commands/key_commands.h"
#include "commands/log_commands.h"

namespace varlin {

// Ids rather than keywords are matched, so QUIT arrives as Exit and C as Connect. DELETE,
// DIRECTORY, PUSH, RUN and SPACE have the same ids in the main and LOCAL tables and need one case
// each.
CommandRoutine routineFor(CommandId id) {
  switch (id) {
    case CommandId::Exit: return exitCommand;
    case CommandId::Help: return helpCommand;
    case CommandId::Local: return localCommand;
    case CommandId::Show: return showCommand;
    case CommandId::Bye: return byeCommand;
    case CommandId::Connect: return connectCommand;
    case CommandId::Close: return closeCommand;
    case CommandId::Define: return defineCommand;
    case CommandId::Delete: return deleteCommand;
    case CommandId::Directory: return directoryCommand;
    case CommandId::Do: return doCommand;
    case CommandId::Finish: return finishCommand;
    case CommandId::Get: return getCommand;
    case CommandId::Log: return logCommand;
    case CommandId::Logout: return logoutCommand;
    case CommandId::Push: return pushCommand;
    case CommandId::Receive: return receiveCommand;
    case CommandId::Remote: return remoteCommand;
    case CommandId::Run: return runCommand;
    case CommandId::Send: return sendCommand;
    case CommandId::Server: return serverCommand;
    case CommandId::Set: return setCommand;
    case CommandId::Space: return spaceCommand;
    case CommandId::Status: return statusCommand;
    case CommandId::Take: return takeCommand;
    case CommandId::ShowKey: return showKeyCommand;
    case CommandId::ShowMacro: return showMacros;
    case CommandId::If: return ifCommand;
    case CommandId::Input: return inputCommand;
    case CommandId::Leave: return leaveCommand;
    case CommandId::Output: return outputCommand;
    case CommandId::Wait: return waitCommand;
  }
  // Reached only by a value outside the enumerators. Callers use the result without testing it, so
  // a new id needs its case above before a table offers it.
  return nullptr;
}

}  // namespace varlin
