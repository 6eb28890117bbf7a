#include "protocol/send_machine.h"

#include <algorithm>

#include "protocol/check_type_guard.h"
#include "protocol/drive_files.h"
#include "protocol/long_packet_length.h"
#include "protocol/long_packets.h"
#include "protocol/packet_wait.h"
#include "protocol/send_init.h"
#include "protocol/send_window.h"
#include "protocol/wire.h"

namespace varlin {
namespace {

// ACKs of the packet before skipped while waiting for one packet's answer.
constexpr int kMaxStaleAnswers = 8;

// The send machine of one SEND: states S, F, D, Z and B, each one attempt
// per pass of the loop.
class SendMachine {
 public:
  SendMachine(const TransferContext& context, const AsName& asName)
      : context_(context), state_(context.packet), transfer_(context.transfer), packets_(context.packets),
        asName_(asName) {}

  void stepInit();
  void stepFileHeader();
  void stepData();
  void stepEndOfFile();
  void stepBreak();

 private:
  // The retry limit of a state: reported, told to the other side, aborted.
  bool limitReached(std::uint8_t limit, std::string_view errorText) {
    return limitReached(state_.tries, limit, errorText);
  }
  bool limitReached(std::uint8_t tries, std::uint8_t limit, std::string_view errorText);
  // The answer to F, D, Z or B: true when it acknowledges the packet sent
  // (its ACK, or a NAK for the next).
  bool accepted(std::optional<std::uint8_t> type);
  // The answer to F, Z or B: with a window, late answers to earlier packets
  // are read past instead of spending an attempt on each.
  std::optional<std::uint8_t> readAnswer();
  // A field's X: its data and the check.
  std::size_t xOf(const EncodedField& field) const;
  // A packet goes again after `tries` attempts; none before the first.
  void countFailures(std::uint8_t tries, const EncodedField& field);

  // Data with a sliding window.
  void stepWindowData();
  void windowAnswer(std::uint8_t type);
  // The field held goes as a new packet.
  void sendNew();
  // True when a field is held for the next new packet, fetching it now if
  // need be: fetched as its packet is about to go, it takes the length in
  // force then, not the one of the packet before.
  bool haveField();
  // New packets while the window has room and the length's growth wants
  // no more let go unanswered.
  void sendNewWhileWanted();
  // Data and check of the packets let go and not yet acknowledged.
  std::size_t unansweredX() const;
  // A packet of the window again, within its attempts.
  void resend(std::uint16_t seq);
  // The answer to `answered`, the only copy's, shows copies sent before
  // earlier answers lost.
  void resendOvertaken(std::uint16_t answered);
  void transmit(std::uint16_t seq);
  // True once the oldest packet has gone unanswered for the time-out.
  bool oldestTimedOut();
  void resendOldest();
  // Every D acknowledged: on to Z with the SEQ after them.
  void endWindow();
  void advance();
  void startData();
  // The encoder's room for the next field: 0 for the packet length in force.
  std::size_t nextFieldRoom() const;

  const TransferContext& context_;
  PacketState& state_;
  TransferFlags& transfer_;
  PacketLayer& packets_;
  const AsName& asName_;
  // The length of this file's long packets.
  LongPacketLength longLength_;
  // The window of the file being sent; none until its first D.
  std::optional<SendWindow> window_;
  // The next new packet's field: not yet fetched, held, or none left.
  enum class NextField : std::uint8_t { Unfetched, Held, None };
  NextField nextField_ = NextField::None;
  // When the oldest packet of the window went last, or became the oldest.
  Clock::time_point oldestSince_{};
  std::uint16_t oldestSeen_ = 0;
};

bool SendMachine::limitReached(std::uint8_t tries, std::uint8_t limit, std::string_view errorText) {
  if (tries < limit) return false;
  context_.screen.showLastError("?Unable to receive an acknowledgment from the host");
  packets_.sendErrorPacket(errorText);
  state_.state = 'A';
  return true;
}

void SendMachine::advance() {
  state_.seqNum = nextSeq(state_.seqNum);
  ++state_.packetCount;
  state_.oldTries = state_.tries;
  state_.tries = 0;
}

bool SendMachine::accepted(std::optional<std::uint8_t> type) {
  if (!type) {
    packets_.countRetry();
    return false;
  }
  packets_.decodePacketData();
  switch (*type) {
    case 'Y':
      return state_.pktSeq == state_.seqNum;  // a stale ACK is ignored
    case 'N':
      // A NAK for the next packet says this one arrived.
      packets_.countRetry();
      return state_.pktSeq == nextSeq(state_.seqNum);
    case 'E':
      packets_.showPeerError();
      return false;
    default:
      state_.state = 'A';
      return false;
  }
}

void SendMachine::stepInit() {
  if (limitReached(kMaxInitTries, "Unable to send init packet")) return;
  ++state_.tries;
  state_.pktDataLen = static_cast<std::uint16_t>(buildInitParams(context_.link, state_, context_.packetData));
  state_.pktSeq = 0;
  CheckTypeGuard typeOne(context_.link, state_, 1);
  if (!packets_.sendPacket('S')) {
    state_.state = 'A';
    return;
  }
  const auto type = packets_.readPacket();
  typeOne.restore();
  if (!type) {
    packets_.countRetry();
    return;
  }
  switch (*type) {
    case 'Y':
      if (state_.pktSeq != state_.seqNum) return;
      state_.seqNum = nextSeq(state_.seqNum);
      ++state_.packetCount;
      applyInitParams(std::span(context_.packetData).first(state_.pktDataLen), context_.link, state_);
      updateMaxDataLen(context_.link, state_);
      if (transferExtensionOn(context_.link))
        context_.screen.showTransferExtension(context_.link.longPacketsInUse, windowSize(context_.link));
      state_.oldTries = state_.tries;
      state_.tries = 0;
      state_.state = context_.sender.openForSending() ? 'F' : 'A';
      return;
    case 'N':
    // A server's client that asked again before this Send-Init reached it
    // (its request crossed a NAK): the Send-Init goes again.
    case 'R':
      packets_.countRetry();
      return;
    case 'E':
      packets_.showPeerError();
      return;
    default:
      state_.state = 'A';
  }
}

// "FOO     TXT" as "FOO.TXT", "FOO" as "FOO.".
std::string fileHeaderName(const ShortFileName& name) {
  std::string text;
  for (std::uint8_t c : name.base)
    if (c >= '!') text.push_back(static_cast<char>(c));
  text.push_back('.');
  for (std::uint8_t c : name.ext)
    if (c >= '!') text.push_back(static_cast<char>(c));
  return text;
}

void SendMachine::stepFileHeader() {
  if (limitReached(kMaxTries, "Unable to send file header")) return;
  ++state_.tries;
  transfer_.interruptRequest = 0;
  // A file found by a name as Linux has it goes under that name, and an AS
  // name as typed.
  const bool literal = !context_.sender.hostName.empty();
  std::string name = literal ? context_.sender.hostName : fileHeaderName(context_.sender.workingName);
  std::string shown = name;
  if (asName_.given()) {
    name = asName_.text;
    if (!literal)
      std::transform(name.begin(), name.end(), name.begin(),
                     [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
    shown += "  as  " + name;
  }
  context_.screen.showFileName(shown);
  const std::size_t length = std::min(name.size(), context_.packetData.size() - 1);
  std::copy_n(name.begin(), length, context_.packetData.begin());
  state_.pktDataLen = static_cast<std::uint16_t>(length);
  if (literal) {
    packets_.encodeFileName(length);
  } else {
    packets_.encodeIntoPacket(length);
  }
  state_.pktSeq = state_.seqNum;
  if (!packets_.sendPacket('F')) {
    state_.state = 'A';
    return;
  }
  if (!accepted(readAnswer())) return;
  advance();
  transfer_.firstRecord = 0xFF;
  longLength_.startFile(context_.link.longPacketsInUse, normalX(context_.link));
  startData();
}

std::size_t SendMachine::nextFieldRoom() const {
  const std::size_t x = std::min(longLength_.x(), longXLimit(context_.link));
  return x > normalX(context_.link) ? longFieldRoom(x, context_.link) : 0;
}

// Fetches the next field: held for state D, or the end of the file.
void SendMachine::startData() {
  switch (context_.sender.encodeFromFile(nextFieldRoom())) {
    case FileSender::Field::Data:
      state_.state = 'D';
      break;
    case FileSender::Field::EndOfFile:
      state_.state = 'Z';
      break;
    case FileSender::Field::Failed:
      state_.state = 'A';
      break;
  }
}

std::optional<std::uint8_t> SendMachine::readAnswer() {
  auto type = packets_.readPacket();
  if (windowSize(context_.link) <= 1) {
    // The ACK of the packet before is the answer to a repeat of it, and the
    // answer to this one may be right behind it: going again at once would
    // purge that answer from the input, and after a B nobody answers again.
    // Bounded: past a few such ACKs the packet goes again.
    auto stale = [&] { return *type == 'Y' && state_.pktSeq == previousSeq(state_.seqNum); };
    for (int read = 0; type && stale() && read < kMaxStaleAnswers; ++read) type = packets_.readPacket();
    return type;
  }
  auto late = [&] {
    return (*type == 'Y' || *type == 'N') && state_.pktSeq != state_.seqNum && state_.pktSeq != nextSeq(state_.seqNum);
  };
  // Bounded: the other side answers each packet it gets, at most a window's
  // worth and their repeats.
  for (int read = 0; type && late() && read < 2 * kMaxWindow; ++read) type = packets_.readPacket();
  return type;
}

std::size_t SendMachine::xOf(const EncodedField& field) const {
  return field.length + checkLengthOf(context_.link.blockCheckType);
}

void SendMachine::countFailures(std::uint8_t tries, const EncodedField& field) {
  if (tries != 0) longLength_.failedAttempt(xOf(field), tries);
}

void SendMachine::stepData() {
  if (windowSize(context_.link) > 1) {
    stepWindowData();
    return;
  }
  if (transfer_.interruptRequest) {
    state_.state = transfer_.interruptRequest == 'C' ? 'A' : 'Z';
    return;
  }
  if (limitReached(kMaxTries, "Unable to send data")) return;
  const EncodedField& field = context_.sender.encodedField();
  countFailures(state_.tries, field);
  ++state_.tries;
  // Every read overwrites packetData, so each attempt copies the field afresh.
  std::copy_n(field.bytes.begin(), field.length, context_.packetData.begin());
  state_.pktDataLen = field.length;
  state_.pktSeq = state_.seqNum;
  if (!packets_.sendPacket('D')) {
    packets_.countRetry();
    return;
  }
  if (!accepted(readAnswer())) return;
  longLength_.answered(xOf(field), state_.tries);
  advance();
  if (state_.pktDataLen == 1 && (context_.packetData[0] == 'X' || context_.packetData[0] == 'Z')) {
    transfer_.interruptRequest = context_.packetData[0];
    state_.state = 'Z';
    return;
  }
  startData();
}

void SendMachine::stepWindowData() {
  if (!window_) {
    window_.emplace(windowSize(context_.link), state_.seqNum);
    nextField_ = NextField::Held;  // startData fetched the first
  }
  if (!packets_.lookAtKeyboard() || transfer_.interruptRequest == 'C') {
    state_.state = 'A';
    return;
  }
  if (window_->empty()) {
    // After an interrupt no new packet goes; the Z follows those out.
    if (transfer_.interruptRequest || !haveField()) {
      if (state_.state == 'D') endWindow();
      return;
    }
    sendNewWhileWanted();
    return;
  }
  const auto type = packets_.readPacket();
  if (!type) {
    if (state_.state == 'A') return;
    packets_.countRetry();
    // A time-out: the oldest packet goes again. A damaged answer is only
    // counted.
    if (!packets_.lastReadGotLine()) resendOldest();
    return;
  }
  windowAnswer(*type);
  // The time-out is the oldest packet's: NAKs for others, the receiver's
  // own time-outs among them, keep the line from falling silent while its
  // ACK may be the one lost. (ACKs do not count: on a slow line the next
  // ACK may be a whole packet's time away.)
  if (*type == 'N' && state_.state == 'D' && !window_->empty() && oldestTimedOut()) resendOldest();
  // A new packet for each answer, and more as the growth lets them go.
  if (!transfer_.interruptRequest) sendNewWhileWanted();
}

void SendMachine::sendNewWhileWanted() {
  while (window_->hasRoom() && state_.state == 'D' &&
         (window_->empty() || unansweredX() < longLength_.aheadLimit()) && haveField())
    sendNew();
}

std::size_t SendMachine::unansweredX() const {
  std::size_t total = 0;
  for (std::uint16_t seq = window_->oldest(); seq != window_->next(); seq = nextSeq(seq))
    if (!window_->acknowledged(seq)) total += xOf(window_->field(seq));
  return total;
}

void SendMachine::windowAnswer(std::uint8_t type) {
  packets_.decodePacketData();
  switch (type) {
    case 'Y': {
      // While packets drain a later ACK may carry the letter again, or "Z"
      // after "X": stopping the batch outranks stopping the file.
      const std::uint8_t asked = context_.packetData[0];
      if (state_.pktDataLen == 1 && (asked == 'Z' || (asked == 'X' && !transfer_.interruptRequest)))
        transfer_.interruptRequest = asked;
      const std::uint16_t seq = state_.pktSeq;
      if (!window_->holds(seq) || window_->acknowledged(seq)) return;
      const std::size_t x = xOf(window_->field(seq));
      const std::uint8_t attempts = window_->attempts(seq);
      if (attempts == 1) resendOvertaken(seq);
      window_->acknowledge(seq);
      ++state_.packetCount;
      longLength_.answered(x, attempts);
      return;
    }
    case 'N': {
      packets_.countRetry();
      const std::uint32_t before = window_->acknowledged();
      const SendWindow::Nak meaning = window_->nak(state_.pktSeq);
      state_.packetCount += window_->acknowledged() - before;
      if (meaning != SendWindow::Nak::Resend) return;
      // A NAK may have crossed the last copy of its packet: one with no
      // attempt left waits once for its ACK; the next NAK or time-out for
      // it gives up.
      if (window_->attempts(state_.pktSeq) == kMaxTries) {
        window_->countAttempt(state_.pktSeq);
        return;
      }
      resend(state_.pktSeq);
      return;
    }
    case 'E':
      packets_.showPeerError();
      return;
    default:
      state_.state = 'A';
  }
}

void SendMachine::sendNew() {
  const EncodedField& held = context_.sender.encodedField();
  EncodedField& field = window_->add();
  std::copy_n(held.bytes.begin(), held.length, field.bytes.begin());
  field.length = held.length;
  nextField_ = NextField::Unfetched;
  transmit(previousSeq(window_->next()));
}

bool SendMachine::haveField() {
  if (nextField_ != NextField::Unfetched) return nextField_ == NextField::Held;
  switch (context_.sender.encodeFromFile(nextFieldRoom())) {
    case FileSender::Field::Data:
      nextField_ = NextField::Held;
      return true;
    case FileSender::Field::EndOfFile:
      break;
    case FileSender::Field::Failed:
      state_.state = 'A';
      break;
  }
  nextField_ = NextField::None;
  return false;
}

void SendMachine::resend(std::uint16_t seq) {
  const std::uint8_t tries = window_->attempts(seq);
  if (limitReached(tries, kMaxTries, "Unable to send data")) return;
  countFailures(tries, window_->field(seq));
  window_->countAttempt(seq);
  transmit(seq);
}

// The line keeps its order and the other side answers each packet as it
// comes, NAKing the gaps a packet shows just after its answer. So once a
// further answer has come, a packet whose last copy went before a packet
// answered earlier, and is still unanswered, lost that copy or its answer
// (and its NAK): it goes again now instead of after a time-out (with the
// window full, a time-out held the line silent).
void SendMachine::resendOvertaken(std::uint16_t answered) {
  const std::uint32_t shown = window_->noteAnswered(answered);
  for (std::uint16_t seq = window_->oldest(); seq != window_->next() && state_.state == 'D'; seq = nextSeq(seq))
    if (seq != answered && !window_->acknowledged(seq) && window_->lastSent(seq) < shown) resend(seq);
}

bool SendMachine::oldestTimedOut() {
  const Clock::time_point now = Clock::now();
  if (window_->oldest() != oldestSeen_) {
    oldestSeen_ = window_->oldest();
    oldestSince_ = now;
  }
  const auto timeout = std::chrono::seconds(packetTimeoutSeconds(context_.flags, context_.link));
  return packetTimeoutInForce(context_.flags, context_.link) && now - oldestSince_ >= timeout;
}

void SendMachine::resendOldest() { resend(window_->oldest()); }

void SendMachine::transmit(std::uint16_t seq) {
  if (seq == window_->oldest()) {
    oldestSeen_ = seq;
    oldestSince_ = Clock::now();
  }
  window_->noteSent(seq);
  const EncodedField& field = window_->field(seq);
  std::copy_n(field.bytes.begin(), field.length, context_.packetData.begin());
  state_.pktDataLen = field.length;
  state_.pktSeq = seq;
  if (!packets_.sendPacket('D')) packets_.countRetry();
}

void SendMachine::endWindow() {
  state_.seqNum = window_->next();
  state_.oldTries = 0;
  state_.tries = 0;
  window_.reset();
  state_.state = 'Z';
}

void SendMachine::stepEndOfFile() {
  if (limitReached(kMaxTries, "Unable to send end-of-file packet")) return;
  ++state_.tries;
  state_.pktSeq = state_.seqNum;
  state_.pktDataLen = 0;
  if (transfer_.interruptRequest) {
    context_.packetData[0] = 'D';
    state_.pktDataLen = 1;
    packets_.encodeIntoPacket(1);
  }
  if (!packets_.sendPacket('Z')) {
    state_.state = 'A';
    return;
  }
  if (!accepted(readAnswer())) return;
  advance();
  context_.sender.closeFile();
  switch (context_.sender.nextBatchFile()) {
    case FileSender::NextFile::Opened:
      state_.state = 'F';
      if (transfer_.interruptRequest == 'X') context_.screen.clearLastWarning();
      transfer_.interruptRequest = 0;
      break;
    case FileSender::NextFile::NoMore:
      state_.state = 'B';
      break;
    case FileSender::NextFile::Failed:
      state_.state = 'A';
      break;
  }
}

void SendMachine::stepBreak() {
  if (limitReached(kMaxTries, "Unable to send break packet")) return;
  ++state_.tries;
  state_.pktSeq = state_.seqNum;
  state_.pktDataLen = 0;
  if (!packets_.sendPacket('B')) {
    state_.state = 'A';
    return;
  }
  if (!accepted(readAnswer())) return;
  advance();
  state_.state = 'C';
}

}  // namespace

bool runSend(const TransferContext& context, const AsName& asName) {
  PacketState& state = context.packet;
  context.transfer.driveGiven = 0;
  context.transfer.nameGiven = 0;
  if (!context.sender.findFirstFile(context.sender.workingName)) {
    if (state.state == 'R') {
      context.packets.sendErrorPacket("Varlin-MS: File not found");
      state.state = 'A';
    } else {
      context.print("\r\n?Unable to find file");
    }
    return false;
  }
  // The port has said why it cannot open; the command fails.
  if (!context.port.openPort()) return false;
  // The server read the request with the one-character check; its own
  // Send-Init offers the type that was SET, as SEND's does.
  if (state.state == 'R') context.link.blockCheckType = context.link.blockCheckSetting;
  state.seqNum = 0;
  state.tries = 0;
  state.packetCount = 0;
  state.retryCount = 0;
  state.state = 'S';
  if (!context.flags.remoteMode) {
    context.screen.drawTransferScreen();
    context.receiver.resetFileBuffer();
    context.screen.showRetryCount(0);
    context.screen.showStatus(kSendingInProgress);
  }

  SendMachine machine(context, asName);
  for (;;) {
    if (!context.flags.remoteMode) context.screen.showPacketCount(state.packetCount);
    switch (state.state) {
      case 'S': machine.stepInit(); continue;
      case 'F': machine.stepFileHeader(); continue;
      case 'D': machine.stepData(); continue;
      case 'Z': machine.stepEndOfFile(); continue;
      case 'B': machine.stepBreak(); continue;
      default: break;
    }
    break;
  }
  context.sender.closeFile();
  if (!context.transfer.serving) context.port.closePort();
  context.screen.showTransferEnd(true, state.state == 'C');
  return true;
}

}  // namespace varlin
