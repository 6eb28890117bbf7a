#include "protocol/receive_machine.h"

#include "protocol/check_type_guard.h"
#include "protocol/drive_files.h"
#include "protocol/long_packets.h"
#include "protocol/receive_window.h"
#include "protocol/send_init.h"
#include "protocol/wire.h"

namespace varlin {
namespace {

class ReceiveMachine {
 public:
  explicit ReceiveMachine(const TransferContext& context)
      : context_(context), state_(context.packet), transfer_(context.transfer), packets_(context.packets) {}

  void stepInit();
  void stepFileHeader();
  void stepData();
  void acceptSendInit();
  void acceptFileHeader();

 private:
  // A retry limit: reported here and to the other side with the same text.
  bool limitReached(std::uint8_t count, std::uint8_t limit, std::string_view text);
  void giveUp(std::string_view text);
  // One attempt of a state: the next packet's type, or nothing when the
  // retry limit is reached or the read failed (a NAK has then gone out).
  std::optional<std::uint8_t> readWithin(std::uint8_t limit, std::string_view text);
  // The answer with no data and the SEQ of the packet being answered.
  void emptyAck();
  void ack(std::uint8_t type);
  // A repeat of the packet before: answered again, within its limit.
  void answerRepeat(std::uint8_t limit, std::string_view text);
  // The ACK of the D packet just read, with "X" or "Z" once either is asked.
  void ackData();
  // Any packet but D in state D.
  void notData(std::uint8_t type);

  // Data with a sliding window.
  void stepWindowData();
  void windowData();
  // A read that got no packet: a time-out, or a damaged packet.
  void windowMiss(bool damaged);
  // The packets kept in order from expected() on go to the file; false
  // when a write failed.
  bool writeInOrder();
  void nak(std::uint16_t seq);

  const TransferContext& context_;
  PacketState& state_;
  TransferFlags& transfer_;
  PacketLayer& packets_;
  // The window of the file being received; none until its first D.
  std::optional<ReceiveWindow> window_;
  std::uint8_t timeoutsInARow_ = 0;
  std::uint16_t damagedSinceNew_ = 0;
};

void ReceiveMachine::giveUp(std::string_view text) {
  context_.screen.showLastError(text);
  packets_.sendErrorPacket(text);
  state_.state = 'A';
}

bool ReceiveMachine::limitReached(std::uint8_t count, std::uint8_t limit, std::string_view text) {
  if (count < limit) return false;
  giveUp(text);
  return true;
}

void ReceiveMachine::ack(std::uint8_t type) {
  if (!packets_.sendPacket(type)) state_.state = 'A';
}

void ReceiveMachine::emptyAck() {
  state_.pktDataLen = 0;
  ack('Y');
}

void ReceiveMachine::answerRepeat(std::uint8_t limit, std::string_view text) {
  if (limitReached(state_.oldTries, limit, text)) return;
  ++state_.oldTries;
  if (state_.pktSeq == previousSeq(state_.seqNum)) {
    packets_.countRetry();
    state_.tries = 0;
    emptyAck();
  } else {
    packets_.sendNak(true);
  }
}

void ReceiveMachine::stepInit() {
  if (limitReached(state_.tries, kMaxInitTries, kUnableToReceiveInitiate)) return;
  ++state_.tries;
  std::optional<std::uint8_t> type;
  if (transfer_.preReadPending) {
    transfer_.preReadPending = 0;
    type = state_.preReadType;
  } else {
    CheckTypeGuard typeOne(context_.link, state_, 1);
    type = packets_.readPacket();
    typeOne.restore();
    if (!type) {
      packets_.sendNak(true);
      return;
    }
  }
  switch (*type) {
    case 'S': acceptSendInit(); return;
    case 'E': packets_.showPeerError(); return;
    default: state_.state = 'A';
  }
}

void ReceiveMachine::acceptSendInit() {
  state_.oldTries = state_.tries;
  state_.tries = 0;
  state_.seqNum = nextSeq(state_.pktSeq);
  ++state_.packetCount;
  applyInitParams(std::span(context_.packetData).first(state_.pktDataLen), context_.link, state_);
  state_.pktDataLen =
      static_cast<std::uint16_t>(buildInitAnswer(context_.link, state_, context_.packetData, state_.pktDataLen));
  // savedCheckType keeps the settled type: a repeated S is answered with it.
  CheckTypeGuard typeOne(context_.link, state_, 1);
  if (!packets_.sendPacket('Y')) {
    state_.state = 'A';
    return;
  }
  typeOne.restore();
  if (transferExtensionOn(context_.link))
    context_.screen.showTransferExtension(context_.link.longPacketsInUse, windowSize(context_.link));
  state_.state = 'F';
}

void ReceiveMachine::acceptFileHeader() {
  if (state_.pktSeq != state_.seqNum) {
    packets_.sendNak(false);
    return;
  }
  state_.seqNum = nextSeq(state_.seqNum);
  ++state_.packetCount;
  const std::span<const std::uint8_t> name(context_.packetData.data(), state_.pktDataLen);
  if (!context_.receiver.openIncomingFile(name)) {
    state_.state = 'A';
    return;
  }
  context_.receiver.resetFileBuffer();
  state_.oldTries = state_.tries;
  state_.tries = 0;
  emptyAck();
  if (state_.state != 'A') state_.state = 'D';
}

std::optional<std::uint8_t> ReceiveMachine::readWithin(std::uint8_t limit, std::string_view text) {
  if (limitReached(state_.tries, limit, text)) return std::nullopt;
  ++state_.tries;
  const auto type = packets_.readPacket();
  if (!type) packets_.sendNak(true);
  return type;
}

void ReceiveMachine::stepFileHeader() {
  const auto type = readWithin(kMaxTries, "?Unable to receive file name");
  if (!type) return;
  if (*type == 'S') {
    // The sender missed the ACK to its Send-Init.
    if (limitReached(state_.oldTries, kMaxInitTries, kUnableToReceiveInitiate)) return;
    ++state_.oldTries;
    if (state_.pktSeq == previousSeq(state_.seqNum)) {
      packets_.countRetry();
      state_.tries = 0;
      // Parsing the S packet made the check type 1. The answer goes with
      // that check, as the sender reads it, but announces and keeps the type
      // both sides settled on: falling back to the one-character sum for the
      // rest of the transfer lets damaged data through.
      context_.link.blockCheckType = state_.savedCheckType;
      state_.pktDataLen =
          static_cast<std::uint16_t>(buildInitAnswer(context_.link, state_, context_.packetData, state_.pktDataLen));
      const CheckTypeGuard typeOne(context_.link, state_, 1);
      ack('Y');
    } else {
      packets_.sendNak(true);
    }
    return;
  }
  if (*type == 'F') {
    packets_.decodeFileName();
  } else {
    packets_.decodePacketData();
  }
  switch (*type) {
    case 'Z':
      answerRepeat(kMaxTries, "?Unable to receive end of file");
      return;
    case 'F':
    case 'X':
      acceptFileHeader();
      return;
    case 'B':
      if (state_.pktSeq != state_.seqNum) {
        packets_.sendNak(false);
        return;
      }
      emptyAck();
      if (state_.state != 'A') state_.state = 'C';
      return;
    case 'E':
      packets_.showPeerError();
      return;
    default:
      state_.state = 'A';
  }
}

void ReceiveMachine::ackData() {
  state_.pktDataLen = 0;
  if (transfer_.interruptRequest) {
    // Asks the sender to stop the file ('X') or the batch ('Z').
    context_.packetData[0] = transfer_.interruptRequest;
    state_.pktDataLen = 1;
    packets_.encodeIntoPacket(1);
  }
  ack('Y');
}

void ReceiveMachine::stepData() {
  if (windowSize(context_.link) > 1) {
    stepWindowData();
    return;
  }
  const auto type = readWithin(kMaxTries, "?Unable to receive data");
  if (!type) return;
  if (*type != 'D') {
    notData(*type);
    return;
  }
  if (state_.pktSeq != state_.seqNum) {
    answerRepeat(kMaxTries, "?Unable to receive data");
    return;
  }
  state_.seqNum = nextSeq(state_.seqNum);
  ++state_.packetCount;
  state_.oldTries = state_.tries;
  if (!(transfer_.interruptRequest && context_.flags.discardIncomplete)) {
    const std::span<const std::uint8_t> field(context_.packetData.data(), state_.pktDataLen);
    if (!context_.receiver.decodeToFile(field)) {
      state_.state = 'A';
      return;
    }
  }
  state_.tries = 0;
  ackData();
}

void ReceiveMachine::notData(std::uint8_t type) {
  packets_.decodePacketData();
  switch (type) {
    case 'F':
    case 'X':
      answerRepeat(kMaxTries, "?Unable to receive file name");
      return;
    case 'Z': {
      if (state_.pktSeq != state_.seqNum) {
        packets_.sendNak(true);
        return;
      }
      state_.seqNum = nextSeq(state_.seqNum);
      ++state_.packetCount;
      window_.reset();
      const bool discardAsked = state_.pktDataLen == 1 && context_.packetData[0] == 'D';
      const bool discard = context_.flags.discardIncomplete && (transfer_.interruptRequest || discardAsked);
      if (!context_.receiver.finishIncomingFile(discard)) {
        state_.state = 'A';
        return;
      }
      if (transfer_.interruptRequest == 'X') {
        context_.screen.clearLastWarning();
        transfer_.interruptRequest = 0;
      }
      state_.oldTries = state_.tries;
      state_.tries = 0;
      emptyAck();
      if (state_.state != 'A') state_.state = 'F';
      return;
    }
    case 'E':
      packets_.showPeerError();
      return;
    default:
      state_.state = 'A';
  }
}

void ReceiveMachine::stepWindowData() {
  if (!window_) {
    window_.emplace(windowSize(context_.link), state_.seqNum);
    timeoutsInARow_ = 0;
    damagedSinceNew_ = 0;
  }
  if (!packets_.lookAtKeyboard()) return;
  if (timeoutsInARow_ >= kMaxTries || damagedSinceNew_ >= kMaxTries * windowSize(context_.link)) {
    giveUp("?Unable to receive data");
    return;
  }
  const auto type = packets_.readPacket();
  if (!type) {
    if (state_.state != 'A') windowMiss(packets_.lastReadGotLine());
    return;
  }
  timeoutsInARow_ = 0;
  if (*type == 'D') {
    windowData();
  } else {
    notData(*type);
  }
}

void ReceiveMachine::windowMiss(bool damaged) {
  packets_.countRetry();
  if (!damaged) {
    ++timeoutsInARow_;
    nak(window_->askOnTimeout());
    return;
  }
  timeoutsInARow_ = 0;
  ++damagedSinceNew_;
  if (const auto seq = window_->askOnDamage()) nak(*seq);
}

void ReceiveMachine::windowData() {
  const std::uint16_t seq = state_.pktSeq;
  switch (window_->placeOf(seq)) {
    case ReceiveWindow::Place::Inside: {
      const std::span<const std::uint8_t> field(context_.packetData.data(), state_.pktDataLen);
      if (window_->store(seq, field)) {
        ++state_.packetCount;
        damagedSinceNew_ = 0;
      } else {
        packets_.countRetry();
      }
      const std::vector<std::uint16_t> gaps = window_->gapsBefore(seq);
      if (!writeInOrder()) return;
      state_.pktSeq = seq;
      ackData();
      for (const std::uint16_t gap : gaps)
        if (state_.state != 'A') nak(gap);
      return;
    }
    case ReceiveWindow::Place::Before:
      // Its ACK was lost.
      packets_.countRetry();
      ackData();
      return;
    case ReceiveWindow::Place::Outside:
      packets_.countRetry();
      return;
  }
}

bool ReceiveMachine::writeInOrder() {
  while (const auto field = window_->nextInOrder()) {
    const bool discarded = transfer_.interruptRequest && context_.flags.discardIncomplete;
    if (!discarded && !context_.receiver.decodeToFile(*field)) {
      state_.state = 'A';
      return false;
    }
    window_->slide();
  }
  state_.seqNum = window_->expected();
  return true;
}

void ReceiveMachine::nak(std::uint16_t seq) {
  if (!packets_.sendNakFor(seq)) state_.state = 'A';
}

}  // namespace

void acceptSendInit(const TransferContext& context) { ReceiveMachine(context).acceptSendInit(); }
void acceptFileHeader(const TransferContext& context) { ReceiveMachine(context).acceptFileHeader(); }

bool receiveLoop(const TransferContext& context) {
  PacketState& state = context.packet;
  ReceiveMachine machine(context);
  for (;;) {
    if (!context.transfer.toScreen && !context.flags.remoteMode)
      context.screen.showPacketCount(state.packetCount);
    switch (state.state) {
      case 'R': machine.stepInit(); continue;
      case 'F': machine.stepFileHeader(); continue;
      case 'D': machine.stepData(); continue;
      default: break;
    }
    break;
  }
  const bool completed = state.state == 'C';
  // A transfer that ends with a file open never leaves it open: under
  // SET INCOMPLETE DISCARD the part received is deleted, under KEEP it stays.
  if (context.receiver.fileOpen()) context.receiver.closeAfterFailure();
  if (!context.transfer.serving) context.port.closePort();
  if (context.transfer.toScreen) {
    context.transfer.toScreen = 0;
    return true;
  }
  context.screen.showTransferEnd(false, completed);
  return true;
}

bool runReceive(const TransferContext& context) {
  context.transfer.interruptRequest = 0;
  context.packets.resetTransferCounters();
  if (!context.port.openPort()) return false;
  if (!context.flags.remoteMode) {
    context.receiver.resetFileBuffer();
    context.screen.showStatus(kReceivingInProgress);
    context.screen.showRetryCount(0);
  }
  context.packet.state = 'R';
  // A sender that started first had its Send-Init thrown away by the open:
  // the NAK a time-out would send goes now, so it sends again at once
  // instead of after its own time-out. No retry is counted.
  if (context.port.discardedAtOpen() && !context.packets.sendNakFor(0)) context.packet.state = 'A';
  return receiveLoop(context);
}

}  // namespace varlin
