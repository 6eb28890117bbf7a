#pragma once
// Delivery by the main thread itself, once a caller that waits for input
// most of the time (the packet layer) has claimed the open port's line: the
// line's reader stands aside, the caller sleeps on the line, and pull() runs
// the handler's rules on what it holds. A packet then costs one wake-up and
// one read instead of a hand-off between two threads per batch of bytes.
// A wait may be held until the rest of a packet is there
// (expectCharacters); a write the host has stopped reads the line itself
// for the XON.
//
// What a claimed line brings is read, as much as the kernel holds up to
// kSize (a window's worth of long packets comes in a few reads), into a
// buffer of its own from which the caller takes it: the ring's 2,048 bytes
// would split every long packet into reads, and each read would pass its
// high-water mark. The stop character goes when what the caller has not
// taken comes as near the top of this buffer as the ring's mark is to the
// ring's: only when this side really falls behind. Bytes already in the
// ring when the claim starts are taken first; what is left when it ends
// goes back to the ring.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/serial/output_hold.h"
#include "platform/serial/port_line.h"
#include "platform/serial/receive_handler.h"
#include "platform/serial/receive_handoff.h"
#include "platform/wait_set.h"

namespace varlin {

class ClaimedDelivery final : public OutputHold {
 public:
  using Duration = std::chrono::steady_clock::duration;

  static constexpr std::size_t kSize = 64 * 1024;
  static constexpr std::size_t kHighWater = kSize - (ReceiveRing::kSize - ReceiveHandler::kHighWater);

  ClaimedDelivery(ReceiveHandoff& handoff, ReceiveHandler& handler) : handoff_(handoff), handler_(handler) {}

  // Takes reading of `port`, the delivering line (open, not lost, not
  // claimed), over from its reader, once the reader has stood aside.
  void claim(PortLine& port);
  // Hands reading back; the caller then wakes the reader.
  void end();

  // Moves what the claimed line holds now, as much as the buffer has room
  // for, through the handler's rules; a line found gone is marked lost.
  // Nothing while no line is claimed.
  void pull();
  // The last read filled what it asked for, or all a tty gives in one
  // read: more may wait in the kernel, and a read now finds it without a
  // wait (or a change of the wake-up's count).
  bool mayHoldMore() const { return mayHoldMore_; }
  // What was read and not yet taken; consume takes the first `count` of it.
  std::span<const std::uint8_t> receivable() const { return {buffer_.data() + start_, end_ - start_}; }
  std::size_t waiting() const { return end_ - start_; }
  void consume(std::size_t count);
  // Holds the claimed line's wake-up until `count` characters are there,
  // where the line can; then how long such a wait may last. Nothing, and a
  // wake-up on every character, when it cannot, `count` is 1 or more than
  // a hold can take (255).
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
  // Read and kept from start_ to end_; allocated at the first claim.
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool mayHoldMore_ = false;
};

}  // namespace varlin
