#include "platform/serial/serial_port.h"

#include <poll.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/serial/line_io.h"
#include "platform/serial/receive_ring.h"

namespace varlin {

SerialPort::SerialPort(std::array<PortConfig, 2>& configs, std::array<std::string, 2> lineSpecs,
                       MessageSink show, LineOpener opener)
    : configs_(configs),
      lines_(configs, std::move(lineSpecs), std::move(show), std::move(opener), handoff_, readerDelivery_) {}

SerialPort::~SerialPort() { release(); }

void SerialPort::release() {
  stopAwaiting();
  heldOpen_ = false;
  closePort();
  lines_.release();
}

void SerialPort::selectPort(bool com1) {
  const int index = com1 ? 0 : 1;
  if (isOpen() && index != current_) {
    heldOpen_ = false;
    closePort();
  }
  if (index != current_) stopAwaiting();
  current_ = index;
}

bool SerialPort::lineLost() const {
  const PortLine& port = lines_.port(current_);
  return port.awaited || (port.line && port.lost.load());
}

OutputHold& SerialPort::outputHold() {
  if (handoff_.claimed) return claimedDelivery_;
  return readerDelivery_;
}

// ---- Opening and closing ----------------------------------------------------

bool SerialPort::openPort() {
  if (isOpen()) {
    if (!currentLine().lost.load()) {
      endClaim();
      // Settings may have changed while a dialogue held the port open.
      std::lock_guard lock(handoff_.mutex);
      handler_.takeSettings(current(), lineKindOf(currentLine().spec));
      return true;
    }
    lines_.reportLoss(currentLine());
    return false;
  }
  // A line found dead here is reported and opened once more. A line opened
  // just now has nothing stale: what it says is for us (a host's banner).
  // So is what an exec: line's command said before any command used the
  // line: it was started by the program (at start-up), and its first words,
  // a shell's prompt, say, answer that.
  stopAwaiting();
  PortLine& port = currentLine();
  bool fresh = false;
  discardedAtOpen_ = false;
  for (int attempt = 0; attempt < 2 && !fresh; ++attempt) {
    const bool wasOpen = port.line && !port.lost.load();
    const bool unheard = wasOpen && !port.usedByCommand && lineKindOf(port.spec) == LineKind::Exec;
    if (!lines_.usable(port, PortLines::Use::Command)) return false;
    fresh = !wasOpen || unheard || lines_.discardStaleInput(port, &discardedAtOpen_);
  }
  port.usedByCommand = true;
  if (!fresh) {
    lines_.reportLoss(port);
    return false;
  }
  deliverFrom(port);
  return true;
}

void SerialPort::deliverFrom(PortLine& port) {
  {
    std::lock_guard lock(handoff_.mutex);
    handler_.install(current(), lineKindOf(port.spec));
    handoff_.delivering = &port;
  }
  handoff_.pokeReader(&port);
  readerDelivery_.settleWake();
}

// ---- A line that comes back -------------------------------------------------------

bool SerialPort::lineMayReturn() const {
  const PortLine& port = lines_.port(current_);
  return port.awaited || (port.line && port.lost.load() && port.line->comesBack());
}

LineReturn& SerialPort::awaitReturn() {
  if (awaited_) return *awaited_;
  PortLine& port = currentLine();
  // Let go of at once: a USB adapter plugged in again while its old tty is
  // held open gets a new number. The caller tells of the loss in its own
  // words.
  if (port.line) lines_.endLine(port);
  port.awaited = true;
  readerDelivery_.settleWake();
  // A line that went again as soon as it came back is not tried at once.
  const auto now = std::chrono::steady_clock::now();
  const bool lookAtOnce = !returnedAt_ || now - *returnedAt_ >= LineReturn::kDeviceLook;
  awaited_ = std::make_unique<LineReturn>(port.spec, port.stableName, lookAtOnce);
  return *awaited_;
}

void SerialPort::stopAwaiting() {
  awaited_.reset();
  currentLine().awaited = false;
}

bool SerialPort::reopenLine() {
  if (!awaited_) return false;
  const std::optional<std::string> where = awaited_->candidate();
  PortLine& port = currentLine();
  if (!where || !lines_.reopen(port, *where)) {
    awaited_->tried();
    return false;
  }
  awaited_.reset();
  returnedAt_ = std::chrono::steady_clock::now();
  // What was typed for the old line is not for the new one.
  outgoing_.clear();
  queueHeldSince_.reset();
  handoff_.stopReceived = false;
  port.usedByCommand = true;
  deliverFrom(port);
  return true;
}

void SerialPort::closePort() {
  stopAwaiting();
  if (!isOpen()) return;
  PortLine& port = *handoff_.delivering;
  if (heldOpen_ && !port.lost.load()) {
    endClaim();
    if (port.line) port.line->drain();
    return;
  }
  heldOpen_ = false;
  if (handoff_.claimed) claimedDelivery_.wakeOnEveryCharacter();
  {
    std::lock_guard lock(handoff_.mutex);
    handoff_.delivering = nullptr;
    handoff_.claimed = false;
    handoff_.readerAside = false;
  }
  handoff_.pokeReader(&port);
  finishQueued();
  // Output is never thrown away: what was written leaves before we go on.
  if (port.line && !port.lost.load()) port.line->drain();
}

// ---- The receive side ---------------------------------------------------------

std::optional<std::uint8_t> SerialPort::receiveByte() {
  const std::span<const std::uint8_t> waiting = receivable();
  if (waiting.empty()) return std::nullopt;
  const std::uint8_t byte = waiting.front();
  consume(1);
  return byte;
}

std::span<const std::uint8_t> SerialPort::receivable() {
  // Checked here, so a byte taken while no stop is out costs no call.
  if (handler_.stopSent()) [[unlikely]] {
    if (handoff_.claimed)
      handler_.resumeIfBelow(currentLine(), current(), claimedDelivery_.waiting(), ClaimedDelivery::kHighWater);
    else
      handler_.resumeIfDrained(currentLine(), current());
  }
  std::span<const std::uint8_t> waiting = handler_.ring().peek();
  // A claimed line's reads wait behind what the ring held when the claim
  // began.
  if (waiting.empty() && handoff_.claimed) waiting = claimedDelivery_.receivable();
  if (waiting.empty()) {
    PortLine& port = currentLine();
    if (port.line && port.lost.load()) lines_.reportLoss(port);
    if (!handoff_.claimed) readerDelivery_.settleWake();
  }
  return waiting;
}

void SerialPort::consume(std::size_t count) {
  if (count == 0) return;
  if (handoff_.claimed && handler_.ring().count() == 0) {
    claimedDelivery_.consume(count);
    return;
  }
  const std::size_t left = handler_.ring().drop(count);
  if (handoff_.claimed) return;
  // A reader that found the ring full waits to be told there is room.
  if (left + count == ReceiveRing::kSize) handoff_.pokeReader(handoff_.delivering);
  if (left == 0) readerDelivery_.settleWake();
}

// What has come so far is dropped. On a claimed line that includes what
// the kernel holds now, which the reader thread would already have moved
// into the ring; reading it also lets a host's XOFF be seen before we send.
void SerialPort::purgeInput() {
  {
    std::lock_guard lock(handoff_.mutex);
    handler_.ring().clear();
  }
  if (handoff_.claimed) {
    claimedDelivery_.purge();
    return;
  }
  handoff_.pokeReader(handoff_.delivering);
  readerDelivery_.settleWake();
}

// ---- A claimed line -------------------------------------------------------------

void SerialPort::claimLine() {
  if (!isOpen() || handoff_.claimed) return;
  PortLine& port = *handoff_.delivering;
  if (port.lost.load()) return;
  claimedDelivery_.claim(port);
}

// The reader thread delivers again; wakeFd tells the truth again.
void SerialPort::endClaim() {
  if (!handoff_.claimed) return;
  claimedDelivery_.end();
  handoff_.pokeReader(handoff_.delivering);
  readerDelivery_.settleWake();
}

std::optional<std::chrono::steady_clock::duration> SerialPort::expectCharacters(std::size_t count) {
  return claimedDelivery_.expectCharacters(count);
}

std::chrono::steady_clock::duration SerialPort::arrivalBound(std::size_t count) const {
  return claimedDelivery_.arrivalBound(count);
}

int SerialPort::inputFd() const { return inputSource().fd; }

WaitSource SerialPort::inputSource() const {
  const WaitSource line = claimedDelivery_.lineSource();
  return line.fd >= 0 ? line : wakeSource();
}

void SerialPort::pullLine() { claimedDelivery_.pull(); }

// ---- The send side ------------------------------------------------------------

bool SerialPort::sendByte(std::uint8_t byte) { return sendBytes({&byte, 1}); }

bool SerialPort::sendBytes(std::span<const std::uint8_t> bytes) {
  PortLine& port = currentLine();
  if (!lines_.usable(port, PortLines::Use::InStream)) return false;
  // What the terminal queued goes first, as it was typed first.
  if (!outgoing_.empty()) finishQueued();
  switch (output_.send(port, bytes, current(), outputHold())) {
    case PacedOutput::Outcome::Sent:
      return true;
    case PacedOutput::Outcome::Refused:
      return false;
    case PacedOutput::Outcome::Lost:
      lines_.reportLoss(port);
      return false;
  }
  return false;
}

std::size_t SerialPort::queueBytes(std::span<const std::uint8_t> bytes) {
  PortLine& port = currentLine();
  if (!lines_.usable(port, PortLines::Use::InStream)) return 0;
  std::size_t taken = 0;
  std::array<std::uint8_t, 64> framed;
  const std::uint8_t parity = current().parity;
  for (std::size_t done = 0; done < bytes.size(); done += framed.size()) {
    const std::size_t size = std::min(bytes.size() - done, framed.size());
    for (std::size_t i = 0; i < size; ++i) framed[i] = varlin::applyParity(bytes[done + i], parity);
    taken += outgoing_.offer({framed.data(), size});
  }
  sendQueued();
  return taken;
}

void SerialPort::sendQueued() {
  if (outgoing_.empty()) return;
  PortLine& port = currentLine();
  if (!port.line || port.lost.load()) return;
  if (current().flowControl == 1 && handoff_.stopReceived.load()) {
    const auto now = std::chrono::steady_clock::now();
    if (!queueHeldSince_) queueHeldSince_ = now;
    if (now < *queueHeldSince_ + kStopHold) return;
    // Held long enough: on as though the XON had come, as a write does.
    handoff_.stopReceived = false;
  }
  queueHeldSince_.reset();
  if (output_.sendWhatFits(port, outgoing_) == PacedOutput::Outcome::Lost) outgoing_.clear();
}

// Bounded from now, not from when what the kernel holds will have left:
// leaving the terminal waits kTransmitBound at most, whatever the line.
void SerialPort::finishQueued() {
  if (outgoing_.empty()) return;
  PortLine& port = currentLine();
  queueHeldSince_.reset();
  const auto deadline = std::chrono::steady_clock::now() + kTransmitBound;
  while (port.line && !port.lost.load()) {
    if (output_.sendWhatFits(port, outgoing_) != PacedOutput::Outcome::Sent || outgoing_.empty()) break;
    pollfd room{port.line->fd(), POLLOUT, 0};
    const int ms = msUntil(deadline);
    if (ms == 0 || poll(&room, 1, ms) == 0) break;
  }
  outgoing_.clear();
}

WaitSource SerialPort::queueSource() const {
  const PortLine& port = lines_.port(current_);
  if (outgoing_.empty() || !port.line || port.lost.load() || queueHeldSince_) return {};
  return {port.line->fd(), port.generation, true};
}

std::optional<std::chrono::steady_clock::time_point> SerialPort::queueHoldEnds() const {
  if (!queueHeldSince_ || outgoing_.empty()) return std::nullopt;
  return *queueHeldSince_ + kStopHold;
}

bool SerialPort::sendBreak() {
  PortLine& port = currentLine();
  if (!lines_.usable(port, PortLines::Use::InStream)) return false;
  port.line->sendBreak();
  return true;
}

// ---- Speed ----------------------------------------------------------------------

bool SerialPort::setSpeed(std::uint16_t previous, std::uint32_t previousOther) {
  return lines_.setSpeed(currentLine(), previous, previousOther);
}

void SerialPort::detectSpeed() { lines_.detectSpeed(); }

// ---- Modem lines --------------------------------------------------------------------

void SerialPort::applyLineControls() { lines_.applyLineControls(currentLine()); }

bool SerialPort::dropModemLines() { return lines_.dropModemLines(currentLine()); }

std::optional<ModemLines> SerialPort::modemLines() const { return lines_.modemLines(lines_.port(current_)); }

}  // namespace varlin
