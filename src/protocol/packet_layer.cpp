#include "protocol/packet_layer.h"

#include <algorithm>

#include "platform/screen/screen_ops.h"
#include "protocol/codec.h"
#include "protocol/long_packets.h"
#include "protocol/packet_parse.h"
#include "protocol/packet_text.h"
#include "protocol/packet_wait.h"

namespace varlin {

PacketLayer::PacketLayer(const TransferParts& parts)
    : pc_(parts.pc), port_(parts.port), flags_(parts.flags), link_(parts.link), transfer_(parts.transfer),
      state_(parts.packet), data_(parts.packetData), screen_(parts.screen), pacing_(parts.port) {}

void PacketLayer::showDebugLine(int row, std::string_view label, std::span<const std::uint8_t> bytes) {
  if (!pc_.frontend.fullScreen()) return;
  setCursor(pc_.video, row, 0);
  clearToEol(pc_.video);
  setCursor(pc_.video, row + 1, 0);
  clearToEol(pc_.video);
  setCursor(pc_.video, row, 0);
  pc_.console.print(label);
  for (std::uint8_t b : bytes) pc_.console.putChar(b);
}

void PacketLayer::showReceivedLine() {
  const auto line = collector_.line();
  // MARK, LEN, SEQ, TYPE: a generic command 'C' (CWD) may carry a password
  // after its letter, which the server never shows.
  if (line.size() < 6 || line[3] != 'G' || line[4] != 'C') {
    showDebugLine(14, "Rpack:  ", line);
    return;
  }
  std::array<std::uint8_t, kMaxPacketChars + kMaxLongX> shown{};
  const std::size_t length = std::min(line.size(), shown.size());
  std::copy_n(line.begin(), length, shown.begin());
  std::fill(shown.begin() + 5, shown.begin() + static_cast<std::ptrdiff_t>(length - 1), '*');
  showDebugLine(14, "Rpack:  ", std::span(shown).first(length));
}

void PacketLayer::showSentPacket() {
  const auto packet = outgoing_.packet();
  if (!maskSentData_) {
    showDebugLine(12, "Spack:  ", packet);
    return;
  }
  // MARK, LEN, SEQ and TYPE come before the data.
  std::array<std::uint8_t, sizeof(outgoing_.bytes)> shown{};
  std::copy(packet.begin(), packet.end(), shown.begin());
  const std::size_t end = std::min<std::size_t>(4 + outgoing_.dataSent, packet.size());
  for (std::size_t i = std::min<std::size_t>(4, end); i < end; ++i) shown[i] = '*';
  showDebugLine(12, "Spack:  ", std::span(shown).first(packet.size()));
}

bool PacketLayer::sendPacket(std::uint8_t type) {
  // With a window, answers and Data in flight wait in the input: purging
  // would throw them away.
  if (windowSize(link_) <= 1 || type == 'S') port_.purgeInput();
  framePacket(link_, state_, type, data_, outgoing_);
  if (outgoing_.warnNonAscii) screen_.showLastWarning("Warning - Non Ascii char");
  if (flags_.debugMode) showSentPacket();
  // The whole packet goes to the line in one write.
  const bool sent = port_.sendBytes(outgoing_.wire());
  pacing_.packetSent(sent && windowSize(link_) <= 1, outgoing_.wire().size());
  return sent;
}

bool PacketLayer::readCharTimed(std::uint8_t& c) {
  // The time-out restarts for every character.
  std::optional<Clock::time_point> deadline;
  std::size_t expected = 0;
  for (;;) {
    if (const auto byte = port_.receiveByte()) {
      c = receivedChar(*byte, port_.current());
      return true;
    }
    if (!waitForLine(deadline, expected, false, false)) return false;
  }
}

// Nothing waits in the ring: waits for the line (or a key or the time-out).
// The clock is read only once a bounded wait has to start; the caller
// starts the bound again when characters come. With `expected` characters
// still to come for the packet, the line is asked to wake us only once they
// are all there; if they do not all come soon, `expected` becomes 0 and
// every character wakes us again. With `maySleep` and the line's pace
// known, most of those characters are slept through instead.
bool PacketLayer::waitForLine(std::optional<Clock::time_point>& deadline, std::size_t& expected,
                              bool maySleep, bool mayHold) {
  pacing_.noteWait(LineWait::Other);
  if (port_.lineLost()) {
    // Nothing more will come: the machine stops instead of retrying.
    state_.state = 'A';
    return false;
  }
  // The keyboard is looked at only while nothing waits on the line.
  if (takeWaitingKeys()) return false;
  // The last read left characters in the kernel (a long packet, or a
  // window's worth): they are read now, with no wait and no change to the
  // line's wake-up.
  if (port_.lineMayHoldMore()) {
    port_.pullLine();
    return true;
  }
  if (!deadline && packetTimeoutInForce(flags_, link_))
    deadline = Clock::now() + std::chrono::seconds(packetTimeoutSeconds(flags_, link_));
  if (maySleep && expected > 0) {
    if (const auto sleep = pacing_.sleepFor(expected)) return sleepThroughLine(deadline, *sleep);
  }
  std::optional<Clock::time_point> until = deadline;
  const auto held = port_.expectCharacters(mayHold ? expected : 0);
  if (held) {
    const Clock::time_point bound = Clock::now() + *held;
    if (!until || bound < *until) until = bound;
  }
  const WaitResult why = pc_.waitFor(until, port_.inputSource(), keysInWaits());
  if (why == WaitResult::Ready) {
    port_.pullLine();
    pacing_.noteWait(LineWait::OnLine);
  }
  if (why == WaitResult::Timeout && held) {
    // What did come is taken, and counts as characters before the time-out.
    expected = 0;
    port_.pullLine();
    return port_.waiting() > 0 || !deadline || Clock::now() < *deadline;
  }
  if (why == WaitResult::Timeout) return false;
  if (why == WaitResult::Interrupt) return abortOnSignal();
  return true;
}

// The rest of a packet is on its way at a known pace: the wait hears the
// keyboard and signals only, so the line's batches wake nobody, and then
// takes what the line holds. The caller's time-out is looked at by the
// wait that follows.
bool PacketLayer::sleepThroughLine(const std::optional<Clock::time_point>& deadline,
                                   Clock::duration sleep) {
  Clock::time_point until = Clock::now() + sleep;
  if (deadline && *deadline < until) until = *deadline;
  const WaitResult why = pc_.waitFor(until, {}, keysInWaits());
  if (why == WaitResult::Interrupt) return abortOnSignal();
  if (why == WaitResult::Timeout) pacing_.noteWait(LineWait::Slept);
  port_.pullLine();
  return true;
}

// After answering a packet that was slept through, most of the wait for
// the next is slept through too, so its first batch wakes nobody either.
// `speculated` tells whether it slept; false when the transfer stops (a
// signal).
bool PacketLayer::sleepUntilDue(bool& speculated) {
  speculated = false;
  const std::optional<Clock::time_point> answered = pacing_.takeAnswerTime();
  if (!answered || !pc_.keyboard.empty() || !port_.receivable().empty()) return true;
  const std::optional<Clock::duration> sleep = pacing_.sleepUntilDue(*answered);
  if (!sleep) return true;
  speculated = true;
  return sleepThroughLine(std::nullopt, *sleep);
}

bool PacketLayer::readPacketLine() {
  // A transfer spends its time waiting for packets: it reads the line
  // itself, so a packet wakes it once (see SerialPort).
  port_.claimLine();
  pacing_.startRead();
  const std::uint8_t before = transfer_.interruptRequest;
  collector_.start(link_.recvSoh, link_.recvEol, packetLineLimit(link_));
  // Characters go from the ring to the collector a run at a time.
  const std::uint8_t mask = receivedCharMask(port_.current());
  bool speculated = false;
  bool ok = sleepUntilDue(speculated);
  PacePolicy::PacketRead read(speculated);
  std::optional<Clock::time_point> deadline;
  while (ok) {
    const std::span<const std::uint8_t> waiting = port_.receivable();
    if (waiting.empty()) {
      const std::size_t toComplete = read.toHold(collector_.charactersToComplete());
      std::size_t expected = toComplete;
      ok = waitForLine(deadline, expected, read.maySleep(), read.mayHold());
      if (!ok) break;
      read.waited(pacing_.lastWait(), toComplete, expected != toComplete);
      continue;
    }
    const PacketLineCollector::FedRun fed = collector_.feed(waiting, mask);
    port_.consume(fed.taken);
    if (fed.fed == PacketLineCollector::Fed::LineComplete) {
      pacing_.packetWhole(read, collector_.line().size());
      break;
    }
    deadline.reset();
  }
  std::uint8_t c = 0;
  const PortConfig& port = port_.current();
  if (ok && port.handshake) {
    do ok = readCharTimed(c);
    while (ok && c != port.handshakeChar);
  }
  if (ok && flags_.debugMode) showReceivedLine();

  const LineEnd end = judgeLineEnd(ok, before, transfer_.interruptRequest, transfer_.toScreen);
  if (end.notice && !transfer_.toScreen) screen_.showInterruptNotice();
  switch (end.action) {
    case LineEndAction::Parse:
      return true;
    case LineEndAction::AbortWithError:
      sendErrorPacket(kUserInterventionText);
      state_.state = 'A';
      return false;
    case LineEndAction::Abort:
      state_.state = 'A';
      return false;
    case LineEndAction::Fail:
      return false;
  }
  return false;
}

std::optional<std::uint8_t> PacketLayer::readPacket() {
  lineParsed_ = readPacketLine();
  if (!lineParsed_) return std::nullopt;
  return parsePacketLine(collector_.line(), link_, state_, data_);
}

std::optional<std::uint8_t> PacketLayer::reparseLastLine(std::uint8_t checkType) {
  if (!lineParsed_) return std::nullopt;
  link_.blockCheckType = checkType;
  return parsePacketLine(collector_.line(), link_, state_, data_);
}

// SIGINT from outside: the program's Ctrl-C handling, and the transfer
// stops at once.
bool PacketLayer::abortOnSignal() {
  if (onInterrupt_) onInterrupt_();
  transfer_.interruptRequest = 'C';
  state_.state = 'A';
  return false;
}

// In plain mode standard input holds the script's next commands, which a
// transfer must not eat: they neither end its waits nor are read by them
// (a key left queued would end every wait at once, and the wait would spin).
Keys PacketLayer::keysInWaits() const { return pc_.frontend.fullScreen() ? Keys::Heard : Keys::Left; }

// The keys the waits have taken in: a key typed since makes the next wait
// end at once, so the keyboard needs no look of its own before each one.
bool PacketLayer::takeWaitingKeys() {
  while (pc_.frontend.fullScreen()) {
    const auto key = pc_.keyboard.pop();
    if (!key) break;
    const WaitKeyEffect effect = waitKeyEffect(key->charCode);
    if (effect.interrupt) transfer_.interruptRequest = effect.interrupt;
    if (effect.endsWait) return true;
  }
  return false;
}

bool PacketLayer::lookAtKeyboard() {
  const Clock::time_point now = Clock::now();
  if (now < nextLook_) return state_.state != 'A';
  nextLook_ = now + kLookInterval;
  const std::uint8_t before = transfer_.interruptRequest;
  // A look without waiting: the screen is drawn, and keys and signals are
  // taken in.
  if (pc_.waitFor(now, {}, keysInWaits()) == WaitResult::Interrupt) return abortOnSignal();
  takeWaitingKeys();
  if (transfer_.interruptRequest == before) return state_.state != 'A';
  switch (transfer_.interruptRequest) {
    case 'C':
      state_.state = 'A';
      return false;
    case 'E':
      sendErrorPacket(kUserInterventionText);
      state_.state = 'A';
      return false;
    default:
      if (!transfer_.toScreen) screen_.showInterruptNotice();
      return true;
  }
}

void PacketLayer::sendErrorPacket(std::string_view text) {
  const std::size_t length = std::min(text.size(), data_.size() - 1);
  std::copy_n(text.begin(), length, data_.begin());
  data_[length] = 0;
  state_.pktDataLen = static_cast<std::uint16_t>(length);
  sendPacket('E');
}

void PacketLayer::countRetry() {
  if (state_.state == 'A') return;
  ++state_.retryCount;
  screen_.showRetryCount(state_.retryCount);
}

void PacketLayer::sendNak(bool countFirst) {
  if (countFirst) countRetry();
  if (!sendNakFor(state_.seqNum)) state_.state = 'A';
}

bool PacketLayer::sendNakFor(std::uint16_t seq) {
  state_.pktSeq = seq;
  state_.pktDataLen = 0;
  return sendPacket('N');
}

void PacketLayer::showPeerError() {
  state_.state = 'A';
  screen_.showLastError(std::string_view(reinterpret_cast<const char*>(data_.data()),
                                         std::min<std::size_t>(state_.pktDataLen, data_.size())));
}

void PacketLayer::showPeerErrorLine() {
  pc_.console.print("\r\n");
  screen_.printCounted(std::span<const std::uint8_t>(
      data_.data(), std::min<std::size_t>(state_.pktDataLen, data_.size())));
}

void PacketLayer::encodeIntoPacket(std::size_t length) {
  varlin::encodeIntoPacket(link_, state_, data_, length);
}

void PacketLayer::decodePacketData() { varlin::decodePacketData(link_, state_, data_); }

void PacketLayer::encodeFileName(std::size_t length) {
  const std::size_t longX = longXLimit(link_);
  const std::size_t room = longX > normalX(link_) ? std::min(longFieldRoom(longX, link_), EncodedField::kMaxRoom)
                                                  : std::size_t{state_.maxDataLen};
  varlin::encodeNameIntoPacket(link_, state_, data_, length, room);
}

void PacketLayer::decodeFileName() {
  // A name longer than the 128-byte text area (a long header's, or one of
  // repeated characters) is cut to its 8.3 form afterwards, not lost.
  varlin::decodePacketName(link_, state_, data_, kMaxNameLength);
}

void PacketLayer::resetTransferCounters() {
  state_.packetCount = 0;
  state_.retryCount = 0;
  state_.seqNum = 0;
  state_.tries = 0;
}

}  // namespace varlin
