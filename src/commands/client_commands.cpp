#include "commands/client_commands.h"

#include "program.h"
#include "protocol/check_type_guard.h"
#include "protocol/wire.h"

namespace varlin {

namespace {

void reportNoAnswer(Program& program, std::uint8_t letter) {
  program.print(letter == 'L' ? "\r\n?Unable to tell host to logout"
                              : "\r\n?Unable to tell host that session is finished");
}

}  // namespace

bool sendLogoutOrFinish(Program& program, std::uint8_t letter) {
  PacketState& state = program.packet;
  LinkParams& link = program.link;
  PacketLayer& packets = program.packets;
  state.tries = 0;
  state.retryCount = 0;
  if (!program.port.openPort()) return false;
  bool acknowledged = false;
  for (;;) {
    if (state.state == 'A') break;
    if (state.tries >= kMaxTries) {
      reportNoAnswer(program, letter);
      break;
    }
    ++state.tries;
    state.pktSeq = 0;
    program.packetData[0] = letter;
    state.pktDataLen = 1;
    packets.encodeIntoPacket(1);
    // Every attempt with the one-character check the server reads with.
    CheckTypeGuard typeOne(link, state, 1);
    if (!packets.sendPacket('G')) {
      reportNoAnswer(program, letter);
      break;
    }
    const auto type = packets.readPacket();
    if (!type) continue;
    packets.decodePacketData();
    typeOne.restore();
    if (*type == 'Y') {
      acknowledged = true;
      break;
    }
    if (*type == 'E') {
      packets.showPeerErrorLine();
      break;
    }
  }
  program.port.closePort();
  return acknowledged;
}

// The commands report success once confirmed: a server that does not
// answer has been reported already, and "?Not confirmed" would say the
// command was not understood.
bool logoutCommand(Program& program) {
  if (!program.comnd.confirm()) return false;
  sendLogoutOrFinish(program, 'L');
  return true;
}

bool finishCommand(Program& program) {
  if (!program.comnd.confirm()) return false;
  sendLogoutOrFinish(program, 'F');
  return true;
}

bool byeCommand(Program& program) {
  if (!program.comnd.confirm()) return false;
  if (sendLogoutOrFinish(program, 'L')) program.exitRequested = 1;
  return true;
}

}  // namespace varlin
