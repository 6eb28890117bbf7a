#pragma once
// Writing to the line: the main program's output, parity added, in as few
// writes as can be, held while the host has stopped us; and our own stop
// and resume characters, which nothing holds. A write fails when the line
// takes nothing for kTransmitBound, counted from when what the kernel has
// already taken will have left at the line's pace.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/serial/outgoing_queue.h"
#include "platform/serial/output_hold.h"
#include "platform/serial/port_config.h"
#include "platform/serial/port_line.h"
#include "platform/serial/receive_handoff.h"

namespace varlin {

class PacedOutput {
 public:
  // The real-time form of the PC's counted wait for the transmitter.
  static constexpr std::chrono::milliseconds kTransmitBound{450};

  enum class Outcome { Sent, Refused, Lost };

  explicit PacedOutput(ReceiveHandoff& handoff) : handoff_(handoff) {}

  // The main program's `bytes` under `config`'s parity; with its flow
  // control on, the host's XOFF holds them through `hold`. Lost: the line
  // was found gone (marked lost, not yet reported).
  Outcome send(PortLine& port, std::span<const std::uint8_t> bytes, const PortConfig& config,
               OutputHold& hold);
  // As much of `queue` (parity already added) as the line takes now,
  // without waiting for it. Lost: the line was found gone.
  Outcome sendWhatFits(PortLine& port, OutgoingQueue& queue);
  // One stop or resume character, parity already added. Whether it went is
  // not told: either way the flow state moves on.
  void sendFlowCharacter(PortLine& port, std::uint8_t character);
  // While the terminal runs, a stop or resume character the line has no
  // room for is not waited for: the terminal never stalls on the line.
  void setFlowWithoutWaiting(bool on) { flowWithoutWaiting_ = on; }

 private:
  Outcome writeWithin(PortLine& port, const std::uint8_t* bytes, std::size_t size, OutputHold* hold,
                      bool hostMayStop);
  static void noteOutput(PortLine& port, std::size_t count);

  ReceiveHandoff& handoff_;
  std::atomic<bool> flowWithoutWaiting_{false};
};

}  // namespace varlin
