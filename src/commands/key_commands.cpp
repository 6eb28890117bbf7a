#include "commands/key_commands.h"

#include "platform/screen/key_table.h"
#include "program.h"
#include "commands/show_commands.h"

namespace varlin {

namespace {

// SCAN refuses key code 0, so 0 can stand for SCAN among the named keys.
constexpr std::uint16_t kScan = 0;

constexpr std::string_view kKeyNameHelp =
    "\r\nKeyname: backspace, f1, ... f10, or \"SCAN\" follwed by decimal scan code";

const KeywordTable& keyNameTable() {
  static const KeywordTable table{
      {"BACKSPACE", scan::kBackspace},
      {"F1", scan::kF1},      {"F2", scan::kF1 + 1}, {"F3", scan::kF1 + 2}, {"F4", scan::kF1 + 3},
      {"F5", scan::kF1 + 4},  {"F6", scan::kF1 + 5}, {"F7", scan::kF1 + 6}, {"F8", scan::kF1 + 7},
      {"F9", scan::kF1 + 8},  {"F10", scan::kF1 + 9},
      {"SCAN", kScan},
  };
  return table;
}

// SCAN's number: blanks skipped, decimal digits up to the first other
// character, kept to 16 bits; 0 when there are none.
std::uint16_t scanCodeValue(std::string_view text) {
  std::uint16_t value = 0;
  for (const char c : text) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') break;
    value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
  }
  return value;
}

}  // namespace

void setKeyCommand(Program& program) {
  Comnd& comnd = program.comnd;
  const auto named = comnd.parseKeyword(keyNameTable(), kKeyNameHelp);
  if (!named) return;
  std::uint16_t keyCode = *named;
  if (keyCode == kScan) {
    const auto digits = comnd.parseText(" Decimal scan code for key ");
    if (!digits) return;
    keyCode = scanCodeValue(*digits);
    if (keyCode == 0) {
      program.print("\r\n?0 or null scan code not allowed");
      return;
    }
  } else if (!comnd.confirm()) {
    return;
  }
  // The definition is a line of its own: help and edits there go back to
  // this prompt, not to the command's.
  const auto text = comnd.runFromPrompt("Definition string: ", [&comnd] {
    return comnd.parseText(" Redefinition string for key ");
  });
  if (!text) return;
  switch (program.keyDefinitions.defineKey(keyCode, *text)) {
    case KeyDefinitions::Result::Stored:
      return;
    case KeyDefinitions::Result::NoRoom:
      program.print("\r\n?No room in store for key definition");
      return;
    case KeyDefinitions::Result::TooManyKeys:
      program.print("\r\n?Too many keys defined, at most 200");
      return;
  }
}

std::string showKeyText(const KeyDefinitions& keys, std::uint16_t keyCode) {
  std::string text = "  Scan code: " + std::to_string(keyCode) + "\r\n  Definition: ";
  if (const auto definition = keys.find(keyCode)) text.append(definition->begin(), definition->end());
  return text;
}

bool showKeyCommand(Program& program) {
  if (!program.comnd.confirm()) return false;
  program.print("\r\nPress key: ");
  WaitResult why = WaitResult::Key;
  const auto key = program.pc.readKey(&why);
  if (!key) {
    if (why != WaitResult::Interrupt) throw ComndInputEnded{};
    program.onCtrlC();
    return false;
  }
  program.print("\r\n");
  showEscapedText(program, showKeyText(program.keyDefinitions, keyCodeOf(*key)));
  program.print("\r\n");
  return true;
}

}  // namespace varlin
