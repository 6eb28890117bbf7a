#pragma once
// Delivery by the main thread itself, once a caller that waits for input
// most of the time (the packet layer) has claimed the open port's line: the
// line's reader stands aside, the caller sleeps on the line, and pull() runs
// the handler's rules on what it holds, into the same ring. A packet then
// costs one wake-up and one read instead of a hand-off between two threads
// per batch of bytes. A wait may be held until the rest of a packet is there
// (expectCharacters); a write the host has stopped reads the line itself
// for the XON.

#include <chrono>
#include <cstddef>
#include <optional>

#include "platform/serial/output_hold.h"
#include "platform/serial/port_line.h"
#include "platform/serial/receive_handler.h"
#include "platform/serial/receive_handoff.h"
#include "platform/wait_set.h"

namespace varlin {

class ClaimedDelivery final : public OutputHold {
 public:
  using Duration = std::chrono::steady_clock::duration;

  ClaimedDelivery(ReceiveHandoff& handoff, ReceiveHandler& handler) : handoff_(handoff), handler_(handler) {}

  // Takes reading of `port`, the delivering line (open, not lost, not
  // claimed), over from its reader, once the reader has stood aside.
  void claim(PortLine& port);
  // Hands reading back; the caller then wakes the reader.
  void end();

  // Moves what the claimed line holds now, as much as the ring has room
  // for, through the handler's rules; a line found gone is marked lost.
  // Nothing while no line is claimed.
  void pull();
  // Holds the claimed line's wake-up until `count` characters are there,
  // where the line can; then how long such a wait may last. Nothing, and a
  // wake-up on every character, when it cannot or `count` is 1.
  std::optional<Duration> expectCharacters(std::size_t count);
  // How long `count` characters may take before the line stands still.
  Duration arrivalBound(std::size_t count) const;
  // A character's time at the claimed line's speed (zero for a connection).
  Duration characterTime() const { return characterTime_; }
  // The claimed line to wait on; no descriptor (-1) while none is claimed.
  WaitSource lineSource() const {
    if (!handoff_.claimed || !handoff_.delivering->line) return {};
    return {handoff_.delivering->line->fd(), handoff_.delivering->generation};
  }
  // After the ring was emptied: what the kernel holds now goes too.
  void purge();
  // Whoever polls the claimed line next wakes on any character again.
  void wakeOnEveryCharacter();

  void holdForHost(PortLine& port) override;
  bool watchInput() override;
  void inputCame() override { pull(); }

 private:
  ReceiveHandoff& handoff_;
  ReceiveHandler& handler_;
  // When a read last found the line empty, and how long one character
  // takes on it (0 for a line without a speed; see purge).
  std::optional<std::chrono::steady_clock::time_point> drainedAt_;
  Duration characterTime_{};
};

}  // namespace varlin
