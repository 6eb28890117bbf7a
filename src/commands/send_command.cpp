/*
 * Reads the file spec first, because whether it is wild decides the rest of the line: a wildcard
 * takes only a confirmation, a single file an optional name for the other side.
 */
#include "commands/send_command.h"

#include "program.h"
#include "protocol/drive_files.h"
#include "protocol/send_machine.h"

namespace varlin {

bool sendCommand(Program& program) {
  TransferFlags& transfer = program.transfer;
  // Cleared before the parse: a value left by an earlier command would skip the name question
  // below.
  transfer.wildcard = 0;
  FileSpec spec;
  if (!program.comnd.parseFileSpec(spec, " Input file spec (possibly wild) ")) return false;
  AsName asName;
  if (transfer.wildcard) {
    if (!program.comnd.confirm()) return false;
  } else {
    const auto text = program.comnd.parseText(
        " File name to use on target system or confirm with a carriage return ");
    if (!text) return false;
    if (text->size() > AsName::kMaxLength) {
      program.print("\r\n?Name for the other side too long, at most 100 characters");
      return true;
    }
    asName.text = spec.isLiteral ? std::string(withoutQuotes(*text)) : *text;
  }
  program.sender.workingName = shortNameOf(spec.drive, spec.name);
  // Emptied for a spec that is not literal, so no earlier pattern stays in the sender.
  program.sender.literalPattern = spec.isLiteral ? spec.literal : std::string();
  return runSend(program.transferContext, asName);
}

}  // namespace varlin
