/*
 * Holds the keyword lists for the main prompt, LOCAL and SHOW, each word paired with a CommandId
 * stored as a plain 16-bit number. Whoever parses with a table casts the number back and passes it
 * to routineFor. Each table is built on the first call and the same object is returned from then
 * on.
 */
#include "commands/command_table.h"

namespace varlin {

namespace {
// The inverse of the cast made by callers of routineFor; both rely on CommandId having
// std::uint16_t beneath it.
constexpr std::uint16_t v(CommandId id) { return static_cast<std::uint16_t>(id); }
}  // namespace

// Two words may share one id: C and CONNECT, EXIT and QUIT. The help text is a separate string and
// leaves C out, so a new keyword has to be added there as well.
const KeywordTable& mainCommandTable() {
  static const KeywordTable table{
      {"BYE", v(CommandId::Bye)},         {"C", v(CommandId::Connect)},
      {"CLOSE", v(CommandId::Close)},     {"CONNECT", v(CommandId::Connect)},
      {"DEFINE", v(CommandId::Define)},   {"DELETE", v(CommandId::Delete)},
      {"DIRECTORY", v(CommandId::Directory)}, {"DO", v(CommandId::Do)},
      {"EXIT", v(CommandId::Exit)},       {"FINISH", v(CommandId::Finish)},
      {"GET", v(CommandId::Get)},         {"HELP", v(CommandId::Help)},
      {"IF", v(CommandId::If)},           {"INPUT", v(CommandId::Input)},
      {"LEAVE", v(CommandId::Leave)},     {"LOCAL", v(CommandId::Local)},
      {"LOG", v(CommandId::Log)},         {"LOGOUT", v(CommandId::Logout)},
      {"OUTPUT", v(CommandId::Output)},   {"PUSH", v(CommandId::Push)},
      {"QUIT", v(CommandId::Exit)},       {"RECEIVE", v(CommandId::Receive)},
      {"REMOTE", v(CommandId::Remote)},   {"RUN", v(CommandId::Run)},
      {"SEND", v(CommandId::Send)},       {"SERVER", v(CommandId::Server)},
      {"SET", v(CommandId::Set)},         {"SHOW", v(CommandId::Show)},
      {"SPACE", v(CommandId::Space)},     {"STATUS", v(CommandId::Status)},
      {"TAKE", v(CommandId::Take)},       {"WAIT", v(CommandId::Wait)},
  };
  return table;
}

// The ids are those of the main table, not a numbering of their own.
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

}  // namespace varlin
