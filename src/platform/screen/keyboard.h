#pragma once
// The PC keyboard as the BIOS presents it: a queue of key events, each with
// the key's scan code, its character code (0 for keys without one) and the
// shift state at the time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace varlin {

// BIOS shift-state bits.
inline constexpr std::uint8_t kShiftRight = 0x01;
inline constexpr std::uint8_t kShiftLeft = 0x02;
inline constexpr std::uint8_t kShiftCtrl = 0x04;
inline constexpr std::uint8_t kShiftAlt = 0x08;

struct KeyEvent {
  std::uint8_t scanCode = 0;
  std::uint8_t charCode = 0;
  std::uint8_t shiftState = 0;
  bool operator==(const KeyEvent&) const = default;
};

class Keyboard {
 public:
  // Enough for a pasted screenful; the frontend reads no more than fits.
  static constexpr std::size_t kCapacity = 4096;

  bool empty() const { return queue_.empty(); }
  std::size_t room() const { return kCapacity - queue_.size(); }
  // Queues a key; false (key not taken) when the queue is full.
  bool push(const KeyEvent& key);
  std::optional<KeyEvent> pop();
  std::optional<KeyEvent> peek() const;
  void clear() { queue_.clear(); }
  // Takes out the keys up to and including the first whose character code
  // is `charCode` (the keys typed ahead of a Ctrl-C go with it); false, and
  // nothing taken, when none is queued.
  bool dropThrough(std::uint8_t charCode);

  // No more keys will come (end of standard input in plain mode).
  bool endOfInput() const { return endOfInput_ && queue_.empty(); }
  void setEndOfInput() { endOfInput_ = true; }

 private:
  std::deque<KeyEvent> queue_;
  bool endOfInput_ = false;
};

}  // namespace varlin
