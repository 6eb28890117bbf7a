#include "platform/serial/receive_handler.h"

#include "platform/serial/parity.h"

namespace varlin {

void ReceiveHandler::install(const PortConfig& config, LineKind kind) {
  takeSettings(config, kind);
  ring_.clear();
}

void ReceiveHandler::takeSettings(const PortConfig& config, LineKind kind) {
  flowOn_ = config.flowControl == 1;
  // A pseudo-terminal holds its command's output back by itself while we
  // do not read; a stop character would only reach the command as a key.
  sendsStop_ = flowOn_ && kind != LineKind::Exec;
  xoffChar_ = config.xoffChar;
  xonChar_ = config.xonChar;
  parity_ = config.parity;
}

// The bytes that pass are packed in place and stored in one step, so the
// count the consumer shares with us changes once per run rather than once
// per byte. The wake-up is for a consumer waiting on the handoff's wakeFd,
// which a claimed line has not.
void ReceiveHandler::deliver(PortLine& port, std::uint8_t* bytes, std::size_t size) {
  bool resumeCame = false;
  ReceiveRing::Stored stored{};
  bool storedAny = false;
  bool sendsStop = false;
  bool claimed = false;
  {
    std::lock_guard lock(handoff_.mutex);
    if (handoff_.delivering != &port) return;  // closed while the bytes were read
    sendsStop = sendsStop_;
    claimed = handoff_.claimed;
    const std::size_t keptCount = packKept(bytes, size, resumeCame);
    if (keptCount > 0) {
      stored = ring_.putAll(bytes, keptCount);
      storedAny = true;
    }
  }
  if (resumeCame) handoff_.resumed.notify_all();
  if (storedAny && stored.before == 0 && !claimed) handoff_.signalWake();
  if (afterStore_) [[unlikely]] afterStore_();
  if (storedAny && sendsStop && stored.after > kHighWater && !stopSent_.load()) sendStop(port, true);
}

std::size_t ReceiveHandler::keepInPlace(PortLine& port, std::uint8_t* bytes, std::size_t size) {
  bool resumeCame = false;
  std::size_t keptCount = 0;
  {
    std::lock_guard lock(handoff_.mutex);
    if (handoff_.delivering != &port) return 0;
    keptCount = packKept(bytes, size, resumeCame);
  }
  if (resumeCame) handoff_.resumed.notify_all();
  return keptCount;
}

std::size_t ReceiveHandler::packKept(std::uint8_t* bytes, std::size_t size, bool& resumeCame) {
  const bool flowOn = flowOn_;
  // Most reads hold nothing to drop or act on: they are kept as read. (A
  // count, not an early exit, so the look takes a few instructions a
  // character.)
  const std::uint8_t xoff = xoffChar_;
  const std::uint8_t xon = xonChar_;
  std::size_t special = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = bytes[i];
    special += (byte == ascii::kNul) | (byte == ascii::kDel) | (flowOn & ((byte == xoff) | (byte == xon)));
  }
  if (special == 0) return size;
  std::size_t keptCount = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte == ascii::kNul || byte == ascii::kDel) continue;
    if (flowOn) {
      // All 8 bits compare: under MARK parity 0x93 is data, not XOFF.
      if (byte == xoff) {
        handoff_.stopReceived = true;
        continue;
      }
      if (byte == xon) {
        handoff_.stopReceived = false;
        resumeCame = true;
        continue;
      }
    }
    bytes[keptCount++] = byte;
  }
  return keptCount;
}

// Our stop character goes out whatever the host's own XOFF says: waiting on
// it here would only hold up the reader that has to see the host's XON.
// The reader stored the bytes before it sends the stop, and the consumer
// may have taken them all in between: it looked for a stop to answer
// before there was one and will not look again while the host, stopped,
// sends nothing more. So once the stop is out the ring is looked at again
// (`ringMayDrain`), and the resume goes at once if it has drained.
void ReceiveHandler::sendStop(PortLine& port, bool ringMayDrain) {
  std::lock_guard flow(flowMutex_);
  if (stopSent_.load()) return;
  std::uint8_t stop;
  std::uint8_t resume;
  {
    std::lock_guard lock(handoff_.mutex);
    stop = applyParity(xoffChar_, parity_);
    resume = applyParity(xonChar_, parity_);
  }
  stopSent_ = true;  // whether or not it goes
  output_.sendFlowCharacter(port, stop);
  if (ringMayDrain && ring_.count() < kHighWater) {
    // Cleared before the resume goes, so that nobody who has heard it sees
    // the stop still standing.
    stopSent_ = false;
    if (port.line && !port.lost.load()) output_.sendFlowCharacter(port, resume);
  }
}

void ReceiveHandler::resumeAfterStop(PortLine& port, const PortConfig& config, std::optional<std::size_t> waiting,
                                     std::size_t highWater) {
  std::lock_guard flow(flowMutex_);
  if (!stopSent_.load() || waiting.value_or(ring_.count()) >= highWater) return;
  stopSent_ = false;  // also when the send fails; before it, as above
  if (port.line && !port.lost.load()) output_.sendFlowCharacter(port, applyParity(config.xonChar, config.parity));
}

}  // namespace varlin
