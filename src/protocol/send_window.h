#pragma once
// The Data packets a sender with a sliding window has let go and not yet
// seen acknowledged: each one's field, whether it is acknowledged, and how
// often it has gone. Bookkeeping only: SEND does the sending and reading.
//
// The window runs from the oldest packet not acknowledged; a packet
// acknowledged out of order stays in it until those before it are.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "protocol/codec.h"

namespace varlin {

class SendWindow {
 public:
  // What a NAK asks for.
  enum class Nak : std::uint8_t {
    Resend,           // a packet in the window: it goes again
    AcknowledgesAll,  // the next packet not yet sent: every one before arrived
    Stale,            // none of these: nothing to do
  };

  // `size` packets at most, the first with SEQ `firstSeq`.
  SendWindow(std::uint8_t size, std::uint16_t firstSeq);

  // The oldest packet not acknowledged; the next SEQ when none is out.
  std::uint16_t oldest() const { return base_; }
  // The SEQ the next new packet takes.
  std::uint16_t next() const { return next_; }
  bool empty() const { return base_ == next_; }
  bool hasRoom() const;
  bool holds(std::uint16_t seq) const;

  // A new packet with SEQ next(): the field to fill, its first attempt
  // counted.
  EncodedField& add();
  const EncodedField& field(std::uint16_t seq) const { return slot(seq).field; }
  std::uint8_t attempts(std::uint16_t seq) const { return slot(seq).attempts; }
  void countAttempt(std::uint16_t seq) { ++slot(seq).attempts; }
  bool acknowledged(std::uint16_t seq) const { return slot(seq).acknowledged; }
  // A copy of the packet goes to the line now; copies are numbered in the
  // order they go.
  void noteSent(std::uint16_t seq) { slot(seq).lastSent = ++sent_; }
  // The number of the packet's last copy.
  std::uint32_t lastSent(std::uint16_t seq) const { return slot(seq).lastSent; }
  // An answer to the packet's only copy came: the latest copy answered so
  // far before it, 0 for none.
  std::uint32_t noteAnswered(std::uint16_t seq) {
    const std::uint32_t before = answeredUpTo_;
    answeredUpTo_ = std::max(answeredUpTo_, slot(seq).lastSent);
    return before;
  }

  // An ACK; false when `seq` is not in the window or was acknowledged
  // before. The window slides past the packets acknowledged at its start.
  bool acknowledge(std::uint16_t seq);
  Nak nak(std::uint16_t seq);
  // How many packets have been acknowledged in all.
  std::uint32_t acknowledged() const { return acknowledged_; }

 private:
  struct Slot {
    EncodedField field;
    bool acknowledged = false;
    std::uint8_t attempts = 0;
    std::uint32_t lastSent = 0;
  };

  Slot& slot(std::uint16_t seq);
  const Slot& slot(std::uint16_t seq) const;
  void slide();

  std::vector<Slot> slots_;  // a ring: slots_[head_] holds the oldest
  std::size_t head_ = 0;
  std::uint16_t base_;
  std::uint16_t next_;
  std::uint32_t acknowledged_ = 0;
  std::uint32_t sent_ = 0;
  std::uint32_t answeredUpTo_ = 0;
};

}  // namespace varlin
