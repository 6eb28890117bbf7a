#include "commands/get_command.h"

#include <algorithm>
#include <optional>
#include <string>

#include "program.h"
#include "protocol/check_type_guard.h"
#include "protocol/drive_files.h"
#include "commands/receive_command.h"

namespace varlin {

namespace {

constexpr std::string_view kUnableToReceiveInitiate = "?Unable to receive initiate";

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
  program.transfer.nameGiven = 1;
  return true;
}

// Sends the R packet until an answer comes, then hands the answer to the
// receive machine. True when the machine ran.
bool requestAndReceive(Program& program, const std::string& remote) {
  PacketState& state = program.packet;
  LinkParams& link = program.link;
  PacketLayer& packets = program.packets;
  const std::size_t length = std::min(remote.size(), program.packetData.size() - 1);
  for (;;) {
    if (state.state == 'A') return false;
    if (state.tries >= kMaxGetTries) {
      if (!program.flags.remoteMode) program.screen.showLastError(kUnableToReceiveInitiate);
      return false;
    }
    ++state.tries;
    // Built afresh every time: reading an answer overwrites packetData.
    std::copy_n(remote.begin(), length, program.packetData.begin());
    state.pktDataLen = static_cast<std::uint16_t>(length);
    packets.encodeIntoPacket(length);
    state.pktSeq = 0;
    CheckTypeGuard typeOne(link, state, 1);
    if (!packets.sendPacket('R')) {
      if (!program.flags.remoteMode) program.screen.showLastError(kUnableToReceiveInitiate);
      return false;
    }
    const auto type = packets.readPacket();
    typeOne.restore();
    if (!type) continue;
    // An idle server's NAK, or one for a request it could not read: ask again.
    if (*type == 'N') {
      packets.countRetry();
      continue;
    }
    program.transfer.preReadPending = 1;
    state.preReadType = *type;
    runReceive(program);
    return true;
  }
}

}  // namespace

bool getCommand(Program& program) {
  TransferFlags& transfer = program.transfer;
  PacketState& state = program.packet;
  transfer.interruptRequest = 0;
  transfer.driveGiven = 0;
  transfer.nameGiven = 0;
  const auto operand = program.comnd.parseText(" Remote file specification or confirm with carriage return ");
  if (!operand) return false;
  std::string remote = *operand;
  if (remote.empty() && !askForNames(program, remote)) return false;

  const bool drawn = !program.flags.remoteMode;
  if (drawn) {
    program.screen.drawTransferScreen();
    program.screen.showFileName(remote);
  }
  program.receiver.resetFileBuffer();
  state.tries = 0;
  state.retryCount = 0;
  state.state = 'R';
  if (!program.port.openPort()) return false;
  // The type the receive machine settles goes with the command.
  const CheckTypeGuard kept(program.link);
  if (!requestAndReceive(program, remote)) {
    program.port.closePort();
    // No answer is a failed transfer: the status says so, as it does for a
    // transfer that fails later (and a script gets its result word).
    if (state.state != 'A') {
      program.screen.showStatus(kReceivingInProgress);
      program.screen.showTransferEnd(false, false);
    } else if (drawn) {
      program.screen.parkCursor();
    }
  }
  return true;
}

}  // namespace varlin
