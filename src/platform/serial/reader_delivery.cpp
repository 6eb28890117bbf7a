#include "platform/serial/reader_delivery.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/serial/event_flag.h"
#include "platform/serial/line_io.h"

namespace varlin {

void ReaderDelivery::start(PortLine& port) {
  port.stopping = false;
  port.reader = std::thread([this, &port] { readerLoop(port); });
}

void ReaderDelivery::stop(PortLine& port) {
  {
    std::lock_guard lock(handoff_.mutex);
    port.stopping = true;
  }
  handoff_.pokeReader(&port);
  if (port.reader.joinable()) port.reader.join();
}

void ReaderDelivery::readerLoop(PortLine& port) {
  const int lineFd = port.line->fd();
  const int controlFd = port.control.get();
  std::array<std::uint8_t, kLineChunk> buffer;
  for (;;) {
    std::size_t room = 0;
    bool stoodAside = false;
    {
      std::lock_guard lock(handoff_.mutex);
      if (port.stopping) return;
      if (handoff_.delivering == &port && handoff_.claimed) {
        stoodAside = !handoff_.readerAside;
        handoff_.readerAside = true;
      } else if (handoff_.delivering == &port) {
        room = handler_.ring().room();
      }
    }
    if (stoodAside) handoff_.aside.notify_all();
    // While the port is closed the line is not read (openPort throws away
    // what piled up); while the ring is full, bytes wait in the kernel
    // rather than being lost, and our stop character has asked the host to
    // pause; while the main thread has claimed the line, it reads. Never
    // more is read than the ring can take.
    pollfd fds[2] = {{controlFd, POLLIN, 0}, {lineFd, POLLIN, 0}};
    const int ready = poll(fds, room > 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      handoff_.markLost(port, errno);
      return;
    }
    if (fds[0].revents & POLLIN) {
      lowerFlag(controlFd);
      continue;
    }
    if (room == 0 || fds[1].revents == 0) continue;
    const ssize_t got = ::read(lineFd, buffer.data(), std::min(room, buffer.size()));
    if (got < 0 && isTransient(errno)) continue;
    if (got <= 0) {
      handoff_.markLost(port, got == 0 ? 0 : errno);
      return;
    }
    handler_.deliver(port, buffer.data(), static_cast<std::size_t>(got));
  }
}

void ReaderDelivery::settleWake() {
  handoff_.lowerWake();
  const PortLine* delivering = handoff_.delivering;
  const bool lossPending = delivering && delivering->lost.load() && !delivering->lossReported;
  if (handler_.ring().count() > 0 || lossPending) handoff_.signalWake();
}

// The host's XOFF holds our output until its XON, but never longer than
// kStopHold; then we go on as though the XON had come.
void ReaderDelivery::holdForHost(PortLine& port) {
  std::unique_lock lock(handoff_.mutex);
  handoff_.resumed.wait_for(lock, kStopHold,
                            [&] { return !handoff_.stopReceived.load() || port.lost.load(); });
  handoff_.stopReceived = false;
}

}  // namespace varlin
