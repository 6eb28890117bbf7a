/*
 * Takes an optional name for the incoming file, sets up the receiver once the line is confirmed,
 * and returns what runReceive returns.
 */
#include "commands/receive_command.h"

#include "program.h"
#include "protocol/drive_files.h"
#include "protocol/receive_machine.h"

namespace varlin {

bool receiveCommand(Program& program) {
  Comnd& comnd = program.comnd;
  FileSpec spec;
  comnd.emptyOk = true;
  comnd.wildcardForbidden = true;
  const bool parsed = comnd.parseFileSpec(
      spec, " Confirm with carriage return or specify name  to use for incoming file ");
  comnd.emptyOk = false;
  comnd.wildcardForbidden = false;
  if (!parsed || !comnd.confirm()) return false;
  program.transfer.wildcard = 0;
  program.receiver.workingName = shortNameOf(spec.drive, spec.name);
  // With no name typed this becomes empty, so a literal name left by an earlier GET is not used
  // again.
  program.receiver.literalName = spec.isLiteral && program.transfer.nameGiven ? spec.literal : std::string();
  if (!program.flags.remoteMode) program.screen.drawTransferScreen();
  return runReceive(program.transferContext);
}

}  // namespace varlin
