#pragma once
// The receive interrupt's rules, the same whichever thread reads the line:
// 0x00 and 0x7F are dropped; with flow control on, the host's XOFF and XON
// act on our output and are not stored; what passes goes into the one
// ReceiveRing, and once more than kHighWater bytes wait there our stop
// character asks the host to pause, and our resume character follows when
// the consumer has taken the ring below that again.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/screen/ascii.h"
#include "platform/serial/paced_output.h"
#include "platform/serial/port_config.h"
#include "platform/serial/port_line.h"
#include "platform/serial/receive_handoff.h"
#include "platform/serial/receive_ring.h"
#include "platform/serial/serial_line.h"

namespace varlin {

class ReceiveHandler {
 public:
  static constexpr std::size_t kHighWater = 1536;

  ReceiveHandler(ReceiveHandoff& handoff, PacedOutput& output) : handoff_(handoff), output_(output) {}

  ReceiveRing& ring() { return ring_; }
  const ReceiveRing& ring() const { return ring_; }

  // The port opens on a line of `kind` with `config`: the rules take its
  // flow settings as they are now, and the ring starts empty. Under the
  // handoff's lock.
  void install(const PortConfig& config, LineKind kind);
  // The flow settings of `config` for the rules, the ring left as it is
  // (a port held open between commands). Under the handoff's lock.
  void takeSettings(const PortConfig& config, LineKind kind);
  // A run of bytes read from `port`'s line, packed in place as the rules
  // keep them. Nothing is stored unless `port` is the delivering line.
  void deliver(PortLine& port, std::uint8_t* bytes, std::size_t size);
  // The same rules for a claimed line, whose reader keeps what passes in
  // its own buffer: the kept bytes are packed at the start of the run and
  // their count returned (0 unless `port` is the delivering line). Our stop
  // character is then the reader's to ask for (stopIfAbove).
  std::size_t keepInPlace(PortLine& port, std::uint8_t* bytes, std::size_t size);
  // Our stop character goes once `waiting` bytes the consumer has not taken
  // are more than `highWater` (with flow control on, not to a command's
  // pseudo-terminal); the resume follows once fewer than `highWater` wait.
  void stopIfAbove(PortLine& port, std::size_t waiting, std::size_t highWater) {
    if (sendsStop_ && waiting > highWater && !stopSent_.load()) sendStop(port, false);
  }
  void resumeIfBelow(PortLine& port, const PortConfig& config, std::size_t waiting, std::size_t highWater) {
    if (config.flowControl == 1 && waiting < highWater) resumeAfterStop(port, config, waiting, highWater);
  }
  // Our stop character has gone and no resume yet.
  bool stopSent() const { return stopSent_.load(); }
  // Run by deliver on the reader thread after it has stored a run and
  // before it decides on the stop character: the moment the consumer may
  // take the whole run. Set while no line is open.
  void setAfterStore(std::function<void()> step) { afterStore_ = std::move(step); }
  // For the consumer before it looks at the ring, while stopSent(): once
  // the ring has drained below kHighWater, the resume goes to `port` under
  // `config` (the current port's line and record).
  // Every byte taken asks, so the look at the ring costs no call.
  void resumeIfDrained(PortLine& port, const PortConfig& config) {
    if (config.flowControl == 1 && ring_.count() < kHighWater) resumeAfterStop(port, config, std::nullopt, kHighWater);
  }

 private:
  // Packs the bytes the rules keep at the start of the run and acts on the
  // host's XOFF and XON; their count. Under the handoff's lock.
  std::size_t packKept(std::uint8_t* bytes, std::size_t size, bool& resumeCame);
  // `ringMayDrain`: sent by a reader thread for the ring, which the
  // consumer drains meanwhile.
  void sendStop(PortLine& port, bool ringMayDrain);
  // `waiting`: what a claimed line's reader holds; none for the ring, whose
  // count is read again here (the reader thread may have added to it).
  void resumeAfterStop(PortLine& port, const PortConfig& config, std::optional<std::size_t> waiting,
                       std::size_t highWater);

  ReceiveHandoff& handoff_;
  PacedOutput& output_;
  ReceiveRing ring_;
  // The flow settings the rules work with, under the handoff's lock.
  bool flowOn_ = false;
  // Our stop character near the top of the ring. Read without the lock by
  // stopIfAbove, on the main thread that alone writes it.
  bool sendsStop_ = false;
  std::uint8_t xoffChar_ = ascii::kXoff;
  std::uint8_t xonChar_ = ascii::kXon;
  std::uint8_t parity_ = kParityNone;

  // Orders our stop and resume characters so a resume never overtakes the
  // stop it answers.
  std::mutex flowMutex_;
  std::atomic<bool> stopSent_{false};
  std::function<void()> afterStore_;
};

}  // namespace varlin
