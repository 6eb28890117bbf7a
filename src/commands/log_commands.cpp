/*
 * Opens and closes the session log from the prompt, reporting refusals itself and returning false
 * only when the operand or its confirmation fails to parse.
 */
#include "commands/log_commands.h"

#include <string>

#include "program.h"

namespace varlin {

bool logCommand(Program& program) {
  if (program.sessionLog.isOpen()) {
    program.print("\r\n?Capture file already open (use close command)");
    return true;
  }
  Comnd& comnd = program.comnd;
  FileSpec spec;
  // One file is created: a pattern would name none.
  comnd.wildcardForbidden = true;
  const bool parsed = comnd.parseFileSpec(spec, " Input file specification for session logging");
  // Cleared before the result is looked at, so a failed parse does not leave patterns forbidden
  // for later commands.
  comnd.wildcardForbidden = false;
  if (!parsed || !comnd.confirm()) return false;
  // The log's name is not one for an incoming file.
  program.transfer.driveGiven = 0;
  program.transfer.nameGiven = 0;
  std::string error;
  const bool opened = spec.isLiteral ? program.sessionLog.open(program.pc.disk, spec.drive, spec.literal, error)
                                     : program.sessionLog.open(program.pc.disk, spec.drive, spec.name, error);
  if (!opened) program.print("\r\n" + error);
  return true;
}

bool closeCommand(Program& program) {
  if (!program.sessionLog.isOpen()) {
    program.print("\r\n?No capture file open");
    return true;
  }
  if (!program.comnd.confirm()) return false;
  closeSessionLog(program);
  return true;
}

void closeSessionLog(Program& program) {
  program.sessionLog.close();
  // Asked for after the close, so a failure met while closing can be reported too; empty means
  // none.
  const std::string failure = program.sessionLog.takeFailure();
  if (!failure.empty()) program.print("\r\n" + failure);
}

}  // namespace varlin
