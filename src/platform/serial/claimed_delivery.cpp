#include "platform/serial/claimed_delivery.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdint>
#include <mutex>

#include "platform/serial/line_io.h"

namespace varlin {

using Clock = std::chrono::steady_clock;

void ClaimedDelivery::claim(PortLine& port) {
  // A line without a speed (a connection) has no character's time: data
  // can come at any moment, and a purge always reads it.
  characterTime_ = characterTimeAt(port.line->speed());
  drainedAt_.reset();
  mayHoldMore_ = false;
  if (buffer_.empty()) buffer_.resize(kSize);
  start_ = end_ = 0;
  std::unique_lock lock(handoff_.mutex);
  handoff_.claimed = true;
  handoff_.readerAside = false;
  lock.unlock();
  handoff_.pokeReader(handoff_.delivering);
  // Bounded: the reader is in poll, or finishing one delivery (at most one
  // stop character's kTransmitBound).
  lock.lock();
  handoff_.aside.wait(lock, [&] { return handoff_.readerAside || port.lost.load(); });
}

void ClaimedDelivery::end() {
  wakeOnEveryCharacter();
  std::lock_guard lock(handoff_.mutex);
  // What the caller left (a host's words after a transfer) waits for the
  // next consumer, as the reader would have left it.
  if (end_ > start_) handler_.ring().putAll(buffer_.data() + start_, end_ - start_);
  start_ = end_ = 0;
  handoff_.claimed = false;
  handoff_.readerAside = false;
}

void ClaimedDelivery::consume(std::size_t count) {
  start_ += std::min(count, end_ - start_);
  if (start_ == end_) start_ = end_ = 0;
}

void ClaimedDelivery::pull() {
  mayHoldMore_ = false;
  if (!handoff_.claimed) return;
  PortLine& port = *handoff_.delivering;
  if (port.lost.load()) return;
  // What is left is moved to the front only when the end is reached, so
  // most reads move nothing.
  if (end_ == kSize && start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  const std::size_t wanted = kSize - end_;
  if (wanted == 0) return;
  // A tty read under a held wake-up stops at 64 characters; the wait it
  // was held for is over anyway.
  wakeOnEveryCharacter();
  for (;;) {
    const ssize_t got = ::read(port.line->fd(), buffer_.data() + end_, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && isTransient(errno)) {
      drainedAt_ = Clock::now();
      mayHoldMore_ = false;
      return;
    }
    if (got <= 0) {
      handoff_.markLost(port, got == 0 ? 0 : errno);
      return;
    }
    const auto size = static_cast<std::size_t>(got);
    // A read that got less than it asked for took all the line held, unless
    // it got all a tty's line discipline holds at once.
    mayHoldMore_ = size == wanted || size >= kLineChunk;
    if (size < wanted)
      drainedAt_ = Clock::now();
    else
      drainedAt_.reset();
    end_ += handler_.keepInPlace(port, buffer_.data() + end_, size);
    handler_.stopIfAbove(port, end_ - start_, kHighWater);
    return;
  }
}

std::optional<ClaimedDelivery::Duration> ClaimedDelivery::expectCharacters(std::size_t count) {
  if (!handoff_.claimed) return std::nullopt;
  SerialLine& line = *handoff_.delivering->line;
  // A rest longer than a wake-up can be held for (a long packet's) is not
  // held: the hold would end a fraction of the way in, and each hold costs
  // two changes of the line's settings. The first batch wakes the wait,
  // and a read then takes all the line has (most often the rest).
  if (count > UCHAR_MAX) count = 1;
  const auto held = static_cast<unsigned char>(std::clamp<std::size_t>(count, 1, UCHAR_MAX));
  if (!line.setReadMinimum(held) || held == 1) {
    line.setReadMinimum(1);
    return std::nullopt;
  }
  return arrivalBound(held);
}

// Twice the characters' time on the line, and time for the far end to be
// slow to write them.
ClaimedDelivery::Duration ClaimedDelivery::arrivalBound(std::size_t count) const {
  return 2 * static_cast<long>(count) * characterTime_ + std::chrono::milliseconds(20);
}

// A read that found the line empty less than a character's time ago stands
// for that read: no character can have come whole since, so the kernel read
// would find nothing (a packet answered at once costs one read, not two).
// A connection, which has no speed, is always read.
void ClaimedDelivery::purge() {
  if (!drainedAt_ || Clock::now() - *drainedAt_ >= characterTime_) pull();
  start_ = end_ = 0;
  std::lock_guard lock(handoff_.mutex);
  handler_.ring().clear();
}

// The reader thread, or our own waits for the host's XON.
void ClaimedDelivery::wakeOnEveryCharacter() {
  if (handoff_.claimed && handoff_.delivering->line) handoff_.delivering->line->setReadMinimum(1);
}

// The same hold as ReaderDelivery's, when no reader thread will see the
// XON: we read the line ourselves (what else comes waits in the ring) until
// it comes or the hold is over.
void ClaimedDelivery::holdForHost(PortLine& port) {
  wakeOnEveryCharacter();
  const auto deadline = Clock::now() + kStopHold;
  while (handoff_.stopReceived.load() && !port.lost.load()) {
    const int ms = msUntil(deadline);
    if (ms == 0) break;
    pollfd input{port.line->fd(), POLLIN, 0};
    // With the buffer full nothing can be read: the hold runs out.
    if (poll(&input, waiting() < kSize ? 1 : 0, ms) > 0) pull();
  }
  handoff_.stopReceived = false;
}

// A host's XOFF is ours to read while a write waits for room.
bool ClaimedDelivery::watchInput() {
  if (waiting() == kSize) return false;
  wakeOnEveryCharacter();
  return true;
}

}  // namespace varlin
