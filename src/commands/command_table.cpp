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
#include "commands/key_commands.h"
#include "commands/log_commands.h"

namespace varlin {

namespace {
constexpr std::uint16_t v(CommandId id) { return static_cast<std::uint16_t>(id); }
}  // namespace

const KeywordTable& mainCommandTable() {
  static const KeywordTable table{
      {"BYE", v(CommandId::Bye)},         {"C", v(CommandId::Connect)},
      {"CLOSE", v(CommandId::Close)},     {"CONNECT", v(CommandId::Connect)},
      {"DEFINE", v(CommandId::Define)},   {"DELETE", v(CommandId::Delete)},
      {"DIRECTORY", v(CommandId::Directory)}, {"DO", v(CommandId::Do)},
      {"EXIT", v(CommandId::Exit)},       {"FINISH", v(CommandId::Finish)},
      {"GET", v(CommandId::Get)},         {"HELP", v(CommandId::Help)},
      {"LOCAL", v(CommandId::Local)},     {"LOG", v(CommandId::Log)},
      {"LOGOUT", v(CommandId::Logout)},   {"PUSH", v(CommandId::Push)},
      {"QUIT", v(CommandId::Exit)},       {"RECEIVE", v(CommandId::Receive)},
      {"REMOTE", v(CommandId::Remote)},   {"RUN", v(CommandId::Run)},
      {"SEND", v(CommandId::Send)},       {"SERVER", v(CommandId::Server)},
      {"SET", v(CommandId::Set)},         {"SHOW", v(CommandId::Show)},
      {"SPACE", v(CommandId::Space)},     {"STATUS", v(CommandId::Status)},
      {"TAKE", v(CommandId::Take)},
  };
  return table;
}

const KeywordTable& localCommandTable() {
  static const KeywordTable table{
      {"DELETE", v(CommandId::Delete)}, {"DIRECTORY", v(CommandId::Directory)},
      {"PUSH", v(CommandId::Push)},     {"RUN", v(CommandId::Run)},
      {"SPACE", v(CommandId::Space)},
  };
  return table;
}

const KeywordTable& showCommandTable() {
  static const KeywordTable table{
      {"KEY", v(CommandId::ShowKey)},
      {"MACRO", v(CommandId::ShowMacro)},
  };
  return table;
}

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
  }
  return nullptr;
}

}  // namespace varlin
