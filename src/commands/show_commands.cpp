/*
 * Prints the status text and the macro list once the rest of the line is confirmed;
 * showEscapedText builds its whole text before a single print.
 */
#include "commands/show_commands.h"

#include <cstdio>

#include "program.h"
#include "commands/status_table.h"

namespace varlin {

void showEscapedText(Program& program, std::string_view body) {
  std::string shown;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(body[i] & 0x7F);
    if (c >= 32 && c <= 126) {
      shown.push_back(static_cast<char>(c));
    } else if (c == '\r' && i + 1 < body.size() && (body[i + 1] & 0x7F) == '\n') {
      // Takes the pair in one step; a CR without its LF goes to the octal branch as \15.
      shown += "\r\n";
      ++i;
    } else {
      char octal[8];
      // No zero padding: ESC shows as \33, and the longest, DEL, as \177.
      std::snprintf(octal, sizeof octal, "\\%o", c);
      shown += octal;
    }
  }
  program.print(shown);
}

bool statusCommand(Program& program) {
  if (!program.comnd.confirm()) return false;
  program.print("\r\n");
  program.print(buildStatusText(program));
  return true;
}

bool showMacros(Program& program) {
  const auto rest = program.comnd.parseText(" Confirm with carriage return ");
  if (!rest) return false;
  if (!rest->empty()) {
    // The refusal is printed here, so the return is true.
    program.print("\r\n?Not confirmed");
    return true;
  }
  for (const Keyword& entry : program.macros.macroKeywordTable().entries()) {
    program.print("\r\n ");
    program.print(entry.name);
    program.print(" = ");
    showEscapedText(program, program.macros.body(entry.value));
  }
  program.print("\r\n");
  return true;
}

}  // namespace varlin
