#include "commands/remote_command.h"

#include <array>
#include <cstdint>
#include <span>

#include "platform/screen/screen_ops.h"
#include "program.h"
#include "protocol/client_requests.h"
#include "protocol/generic_command.h"
#include "protocol/password_entry.h"

namespace varlin {

namespace {

constexpr std::uint16_t entry(std::uint8_t type, std::uint8_t letter) {
  return static_cast<std::uint16_t>(type << 8 | letter);
}

// The data field of a CWD with a directory: the password is asked for and
// goes as a second argument when one is typed. False on Ctrl-C.
bool addPassword(Program& program, GenericCommand& command) {
  program.print("\n\r");
  program.print(kPasswordPrompt);
  std::array<std::uint8_t, GenericCommand::kBufferSize> typed{};
  const auto count = readPassword(program.pc, std::span(typed).first(command.roomForArgument()));
  if (!count) {
    program.transfer.interruptRequest = 'C';
    return false;
  }
  if (*count > 0) {
    // The cursor is at the start of the prompt's line: nothing of it stays.
    clearToEol(program.pc.video);
    command.addArgument({reinterpret_cast<const char*>(typed.data()), *count});
  }
  typed.fill(0);
  return true;
}

}  // namespace

const KeywordTable& remoteCommandTable() {
  static const KeywordTable table{
      {"CWD", entry('G', 'C')},   {"DELETE", entry('G', 'E')}, {"DIRECTORY", entry('G', 'D')},
      {"HELP", entry('G', 'H')},  {"HOST", entry('C', 0)},     {"SPACE", entry('G', 'U')},
      {"TYPE", entry('G', 'T')},
  };
  return table;
}

bool remoteCommand(Program& program) {
  Comnd& comnd = program.comnd;
  const auto id = comnd.parseKeyword(remoteCommandTable(), remoteHelpText);
  if (!id) return false;
  const auto type = static_cast<std::uint8_t>(*id >> 8);
  const auto letter = static_cast<std::uint8_t>(*id & 0xFF);
  const auto text = comnd.parseText(" Enter text to be sent to remote server ");
  if (!text) return false;

  GenericCommand command(letter);
  std::span<const std::uint8_t> field(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
  if (type == 'G') {
    if (!text->empty()) {
      command.addArgument(*text);  // a command line always fits
      if (letter == 'C' && !addPassword(program, command)) return false;
    }
    field = command.field();
  }

  const bool holdsPassword = type == 'G' && letter == 'C' && !text->empty();
  requestServerCommand(program.transferContext, type, field, holdsPassword);
  return true;
}

}  // namespace varlin
