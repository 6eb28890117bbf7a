#include "platform/serial/paced_output.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "platform/serial/line_io.h"
#include "platform/serial/parity.h"

namespace varlin {

using Clock = std::chrono::steady_clock;

PacedOutput::Outcome PacedOutput::send(PortLine& port, std::span<const std::uint8_t> bytes,
                                       const PortConfig& config, OutputHold& hold) {
  const std::uint8_t parity = config.parity;
  const bool hostMayStop = config.flowControl == 1;
  std::array<std::uint8_t, kLineChunk> framed;
  for (std::size_t done = 0; done < bytes.size();) {
    // Without parity the bytes go as they are, in one write (a long
    // packet is tens of chunks); the host's XOFF is still looked at
    // whenever the line takes only part.
    const std::size_t size = parity != kParityNone ? std::min(bytes.size() - done, framed.size()) : bytes.size() - done;
    const std::uint8_t* run = bytes.data() + done;
    if (parity != kParityNone) {
      std::transform(run, run + size, framed.begin(), [parity](std::uint8_t b) { return applyParity(b, parity); });
      run = framed.data();
    }
    const Outcome outcome = writeWithin(port, run, size, &hold, hostMayStop);
    if (outcome != Outcome::Sent) return outcome;
    done += size;
  }
  return Outcome::Sent;
}

PacedOutput::Outcome PacedOutput::sendWhatFits(PortLine& port, OutgoingQueue& queue) {
  while (!queue.empty()) {
    if (port.lost.load()) return Outcome::Lost;
    const std::span<const std::uint8_t> run = queue.front();
    const ssize_t put = port.line->writeSome(run.data(), run.size());
    if (put > 0) {
      noteOutput(port, static_cast<std::size_t>(put));
      queue.drop(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && !isTransient(errno)) {
      handoff_.markLost(port, errno);
      return Outcome::Lost;
    }
    break;  // no room now: the rest goes when the line has some
  }
  return Outcome::Sent;
}

void PacedOutput::sendFlowCharacter(PortLine& port, std::uint8_t character) {
  if (flowWithoutWaiting_.load()) {
    const ssize_t put = port.line->writeSome(&character, 1);
    if (put < 0 && errno != EINTR && !isTransient(errno)) handoff_.markLost(port, errno);
    return;
  }
  writeWithin(port, &character, 1, nullptr, false);
}

// The kernel holds what it has taken and sends it at the line's speed; a
// long packet or a window of them fills its buffer, and the line then takes
// nothing more until most of that has left. That is a busy line, not one
// that takes nothing: the bound counts from when it will have left.
void PacedOutput::noteOutput(PortLine& port, std::size_t count) {
  if (!port.outputCharTime) port.outputCharTime = characterTimeAt(port.line->speed());
  if (port.outputCharTime->count() == 0) return;
  port.outputLeavesAt = std::max(Clock::now(), port.outputLeavesAt) + static_cast<long>(count) * *port.outputCharTime;
}

// Writes all of `bytes`. Refused when the line takes nothing for
// kTransmitBound after what it took before has left; each byte that goes
// starts the bound again. Without a `hold` (our flow characters) neither
// the host's XOFF nor the pace applies.
PacedOutput::Outcome PacedOutput::writeWithin(PortLine& port, const std::uint8_t* bytes, std::size_t size,
                                              OutputHold* hold, bool hostMayStop) {
  std::size_t written = 0;
  // The clock is read only once the line has refused; progress starts the
  // bound again.
  std::optional<Clock::time_point> deadline;
  while (written < size) {
    if (hold && hostMayStop && handoff_.stopReceived.load()) hold->holdForHost(port);
    if (port.lost.load()) return Outcome::Lost;
    const ssize_t put = port.line->writeSome(bytes + written, size - written);
    if (put > 0) {
      written += static_cast<std::size_t>(put);
      // Only the main program's output: the reader thread's stop
      // characters are single and may come at any moment.
      if (hold) noteOutput(port, static_cast<std::size_t>(put));
      deadline.reset();
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && !isTransient(errno)) {
      handoff_.markLost(port, errno);
      return Outcome::Lost;
    }
    if (!deadline) {
      const Clock::time_point now = Clock::now();
      deadline = (hold ? std::max(now, port.outputLeavesAt) : now) + kTransmitBound;
    }
    const bool watchInput = hold && hold->watchInput();
    pollfd output{port.line->fd(), static_cast<short>(POLLOUT | (watchInput ? POLLIN : 0)), 0};
    const int ms = msUntil(*deadline);
    if (ms == 0) return Outcome::Refused;
    const int ready = poll(&output, 1, ms);
    if (ready == 0) return Outcome::Refused;
    if (ready > 0 && watchInput && (output.revents & POLLIN)) hold->inputCame();
    if (ready < 0 && errno != EINTR) {
      handoff_.markLost(port, errno);
      return Outcome::Lost;
    }
    if (ready > 0 && !(output.revents & POLLOUT) && (output.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      handoff_.markLost(port, EIO);
      return Outcome::Lost;
    }
  }
  return Outcome::Sent;
}

}  // namespace varlin
