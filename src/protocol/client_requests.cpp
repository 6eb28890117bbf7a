#include "protocol/client_requests.h"

#include <algorithm>

#include "protocol/check_type_guard.h"
#include "protocol/receive_machine.h"
#include "protocol/send_init.h"
#include "protocol/wire.h"

namespace varlin {

namespace {

constexpr std::string_view kUnableToExecute = "\r\n?Unable to tell host to execute command";

void reportNoAnswer(const TransferContext& context, std::uint8_t letter) {
  context.print(letter == 'L' ? "\r\n?Unable to tell host to logout"
                               : "\r\n?Unable to tell host that session is finished");
}

// Sends the R packet until an answer comes, then hands the answer to the
// receive machine. True when the machine ran.
bool requestAndReceive(const TransferContext& context, const std::string& remote) {
  PacketState& state = context.packet;
  LinkParams& link = context.link;
  PacketLayer& packets = context.packets;
  const std::size_t length = std::min(remote.size(), context.packetData.size() - 1);
  for (;;) {
    if (state.state == 'A') return false;
    if (state.tries >= kMaxGetTries) {
      if (!context.flags.remoteMode) context.screen.showLastError(kUnableToReceiveInitiate);
      return false;
    }
    ++state.tries;
    // Built afresh every time: reading an answer overwrites packetData.
    std::copy_n(remote.begin(), length, context.packetData.begin());
    state.pktDataLen = static_cast<std::uint16_t>(length);
    packets.encodeIntoPacket(length);
    state.pktSeq = 0;
    CheckTypeGuard typeOne(link, state, 1);
    if (!packets.sendPacket('R')) {
      if (!context.flags.remoteMode) context.screen.showLastError(kUnableToReceiveInitiate);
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
    context.transfer.preReadPending = 1;
    state.preReadType = *type;
    runReceive(context);
    return true;
  }
}

}  // namespace

bool exchangeInitInfo(const TransferContext& context) {
  PacketState& state = context.packet;
  LinkParams& link = context.link;
  PacketLayer& packets = context.packets;
  if (!context.port.openPort()) return false;
  state.seqNum = 0;
  state.tries = 0;
  for (;;) {
    if (state.state == 'A' || state.tries >= kMaxInitTries) return false;
    ++state.tries;
    state.pktDataLen = static_cast<std::uint16_t>(
        buildInitParams(link, state, context.packetData));
    state.pktSeq = 0;
    CheckTypeGuard typeOne(link, state, 1);
    if (!packets.sendPacket('I')) continue;
    const auto type = packets.readPacket();
    typeOne.restore();
    if (!type) continue;
    if (*type == 'Y' && state.pktSeq == state.seqNum) {
      applyInitParams(std::span(context.packetData).first(state.pktDataLen), link, state);
      state.savedCheckType = link.blockCheckType;
      updateMaxDataLen(link, state);
      state.tries = 0;
      return true;
    }
    // A server that does not know I answers with an error: the command
    // still goes, under the parameters as they were.
    if (*type == 'E') return true;
  }
}

void sendServerCommand(const TransferContext& context, std::uint8_t type, std::span<const std::uint8_t> field) {
  PacketState& state = context.packet;
  LinkParams& link = context.link;
  PacketLayer& packets = context.packets;
  TransferFlags& transfer = context.transfer;
  state.retryCount = 0;
  const std::size_t length = std::min(field.size(), context.packetData.size() - 1);
  for (;;) {
    if (state.state == 'A') return;
    if (state.tries >= kMaxTries) {
      context.print(kUnableToExecute);
      return;
    }
    // Built afresh and sent with the one-character check every time: the
    // last reply overwrote packetData, and the server reads with type 1.
    std::copy_n(field.begin(), length, context.packetData.begin());
    state.pktDataLen = static_cast<std::uint16_t>(length);
    packets.encodeIntoPacket(length);
    ++state.tries;
    state.pktSeq = 0;
    CheckTypeGuard typeOne(link, state, 1);
    if (!packets.sendPacket(type)) {
      context.print(kUnableToExecute);
      return;
    }
    const auto reply = packets.readPacket();
    if (!reply) continue;
    typeOne.restore();
    switch (*reply) {
      case 'Y':
        if (state.pktDataLen > 0) {
          packets.decodePacketData();
          context.print("\r\n");
          context.screen.printCounted(std::span<const std::uint8_t>(context.packetData.data(), state.pktDataLen));
        }
        return;
      case 'X':
      case 'S':
        // A text or file stream: the receive machine shows it, stores nothing.
        if (*reply == 'X') packets.decodePacketData();
        transfer.toScreen = 1;
        state.tries = 0;
        state.retryCount = 0;
        state.packetCount = 0;
        state.seqNum = 0;
        transfer.interruptRequest = 0;
        if (*reply == 'X') {
          acceptFileHeader(context);
        } else {
          acceptSendInit(context);
        }
        receiveLoop(context);
        return;
      case 'E':
        packets.decodePacketData();
        packets.showPeerErrorLine();
        return;
      default:
        break;
    }
  }
}

void requestServerCommand(const TransferContext& context, std::uint8_t type, std::span<const std::uint8_t> field,
                          bool holdsPassword) {
  // The type the parameter exchange settles goes with the command.
  const CheckTypeGuard kept(context.link);
  if (exchangeInitInfo(context)) {
    context.packets.maskSentData(holdsPassword);
    sendServerCommand(context, type, field);
    context.packets.maskSentData(false);
  } else if (context.packet.state != 'A') {
    context.print(kUnableToExecute);
  }
  context.port.closePort();
}

bool sendLogoutOrFinish(const TransferContext& context, std::uint8_t letter) {
  PacketState& state = context.packet;
  LinkParams& link = context.link;
  PacketLayer& packets = context.packets;
  state.tries = 0;
  state.retryCount = 0;
  if (!context.port.openPort()) return false;
  bool acknowledged = false;
  for (;;) {
    if (state.state == 'A') break;
    if (state.tries >= kMaxTries) {
      reportNoAnswer(context, letter);
      break;
    }
    ++state.tries;
    state.pktSeq = 0;
    context.packetData[0] = letter;
    state.pktDataLen = 1;
    packets.encodeIntoPacket(1);
    // Every attempt with the one-character check the server reads with.
    CheckTypeGuard typeOne(link, state, 1);
    if (!packets.sendPacket('G')) {
      reportNoAnswer(context, letter);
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
  context.port.closePort();
  return acknowledged;
}

bool requestFiles(const TransferContext& context, const std::string& remote) {
  PacketState& state = context.packet;
  const bool drawn = !context.flags.remoteMode;
  if (drawn) {
    context.screen.drawTransferScreen();
    context.screen.showFileName(remote);
  }
  context.receiver.resetFileBuffer();
  state.tries = 0;
  state.retryCount = 0;
  state.state = 'R';
  if (!context.port.openPort()) return false;
  // The type the receive machine settles goes with the command.
  const CheckTypeGuard kept(context.link);
  if (!requestAndReceive(context, remote)) {
    context.port.closePort();
    // No answer is a failed transfer: the status says so, as it does for a
    // transfer that fails later (and a script gets its result word).
    if (state.state != 'A') {
      context.screen.showStatus(kReceivingInProgress);
      context.screen.showTransferEnd(false, false);
    } else if (drawn) {
      context.screen.parkCursor();
    }
  }
  return true;
}

}  // namespace varlin
