#pragma once
// The Data packets a receiver with a sliding window holds: the window runs
// from the next SEQ to be written for `size` packets; a packet inside it is
// kept, out of order if need be, until those before it have been written.
// It also settles which missing packets to ask for again. Bookkeeping
// only: RECEIVE does the reading, answering and writing.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace varlin {

class ReceiveWindow {
 public:
  enum class Place : std::uint8_t {
    Inside,  // to be kept and acknowledged
    Before,  // in the window before this one: written already, acknowledged again
    Outside,
  };

  // `size` packets at most, the first with SEQ `firstSeq`.
  ReceiveWindow(std::uint8_t size, std::uint16_t firstSeq);

  // The oldest packet not yet received: the next to be written.
  std::uint16_t expected() const { return base_; }
  Place placeOf(std::uint16_t seq) const;

  // Keeps the field of a packet inside the window; false when it was kept
  // already (a duplicate).
  bool store(std::uint16_t seq, std::span<const std::uint8_t> field);
  // The packets missing before `seq` not asked for yet, in order: each gap
  // is asked for once when a later packet shows it.
  std::vector<std::uint16_t> gapsBefore(std::uint16_t seq);

  // The field of expected(), once it has been received.
  std::optional<std::span<const std::uint8_t>> nextInOrder() const;
  // expected() has been written: the window moves on by one.
  void slide();

  // The packet to ask for after a time-out: always the oldest missing one.
  std::uint16_t askOnTimeout();
  // After a damaged packet: the oldest missing one, unless asked for already.
  std::optional<std::uint16_t> askOnDamage();

 private:
  struct Slot {
    std::vector<std::uint8_t> field;
    bool received = false;
    bool asked = false;
  };

  Slot& slot(std::uint16_t seq);
  const Slot& slot(std::uint16_t seq) const;

  std::vector<Slot> slots_;  // a ring: slots_[head_] holds expected()
  std::size_t head_ = 0;
  std::uint16_t base_;
};

}  // namespace varlin
