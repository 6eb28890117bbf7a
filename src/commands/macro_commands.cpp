#include "commands/macro_commands.h"

#include "program.h"

namespace varlin {
namespace {
// DEFINE's text buffer: name, blank and body.
constexpr std::size_t kMaxDefineText = 99;
}  // namespace

bool defineCommand(Program& program) {
  MacroTable& macros = program.macros;
  if (macros.macroCount() == MacroTable::kMaxDefinitions) {
    program.print("\r\n?Too many macros");
    return true;
  }
  const auto text = program.comnd.parseText(" Specify macro name followed by body of macro ");
  if (!text || text->empty()) return false;
  if (text->size() > kMaxDefineText) {
    program.print("\r\n?Macro definition too long");
    return true;
  }
  // A text that starts with a blank gives an empty name: DO can never
  // reach it, but it is stored like any other.
  const std::size_t blank = text->find(' ');
  std::string name = text->substr(0, blank);
  const std::string_view body =
      blank == std::string::npos ? std::string_view{} : std::string_view(*text).substr(blank + 1);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);

  switch (macros.define(name, body)) {
    case MacroTable::DefineResult::Defined:
      break;
    case MacroTable::DefineResult::TooManyMacros:
      program.print("\r\n?Too many macros");
      break;
    case MacroTable::DefineResult::NoRoomInTable:
      program.print("\r\n?No room in table for macro");
      break;
    case MacroTable::DefineResult::NoRoomInStore:
      program.print("\r\n?No room in store for macro");
      break;
  }
  return true;
}

bool doCommand(Program& program) {
  const auto index = program.comnd.parseKeyword(program.macros.macroKeywordTable(), std::nullopt);
  if (!index || !program.comnd.confirm()) return false;
  if (program.takeStack.full()) {
    program.print("\r\n?No room in take stack to expand macro");
    return true;
  }
  // The macro's commands run from the next prompt on.
  program.takeStack.pushTextFrame(program.macros.body(*index));
  return true;
}

}  // namespace varlin
