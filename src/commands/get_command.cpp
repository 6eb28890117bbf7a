#include "commands/get_command.h"

#include <optional>
#include <string>

#include "program.h"
#include "protocol/client_requests.h"
#include "protocol/drive_files.h"

namespace varlin {

namespace {

// The two prompted operands of a GET typed alone; false when Ctrl-C ended
// the command.
bool askForNames(Program& program, std::string& remote) {
  Comnd& comnd = program.comnd;
  for (;;) {
    const auto text =
        comnd.runFromPrompt(" Remote Source File: ", [&] { return comnd.parseText(" Name of file on remote system "); });
    if (!text) return false;
    remote = *text;
    if (!remote.empty()) break;
  }
  FileSpec local;
  comnd.wildcardForbidden = true;
  const bool confirmed = comnd.runFromPrompt(" Local Destination File: ", [&] {
    return comnd.parseFileSpec(local, " File name to receive as") && comnd.confirm();
  });
  comnd.wildcardForbidden = false;
  if (!confirmed) return false;
  program.receiver.workingName = shortNameOf(local.drive, local.name);
  program.receiver.literalName = local.isLiteral ? local.literal : std::string();
  program.transfer.nameGiven = 1;
  return true;
}

}  // namespace

bool getCommand(Program& program) {
  TransferFlags& transfer = program.transfer;
  transfer.interruptRequest = 0;
  transfer.driveGiven = 0;
  transfer.nameGiven = 0;
  const auto operand = program.comnd.parseText(" Remote file specification or confirm with carriage return ");
  if (!operand) return false;
  std::string remote = *operand;
  if (remote.empty() && !askForNames(program, remote)) return false;
  // A name with blanks is typed in quotes; the server is sent the name.
  if (program.flags.literalNames) remote = std::string(withoutQuotes(remote));
  return requestFiles(program.transferContext, remote);
}

}  // namespace varlin
