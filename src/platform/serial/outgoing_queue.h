#pragma once
// What the terminal has for the host and the line has not taken yet: typed
// keys, key definitions, pasted text and the emulator's own replies. It is
// sent as the line makes room, so a line that takes nothing never holds up
// the screen or the keys; what does not fit is dropped and counted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace varlin {

class OutgoingQueue {
 public:
  // A few screenfuls of typing: far more than a working line leaves waiting.
  static constexpr std::size_t kCapacity = 4096;

  // Takes as much of `bytes` as there is room for; the rest is dropped.
  // Returns how many were taken.
  std::size_t offer(std::span<const std::uint8_t> bytes);
  // The oldest waiting bytes that lie together; empty when none wait.
  std::span<const std::uint8_t> front() const;
  void drop(std::size_t count);
  void clear();

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::uint64_t droppedCount() const { return dropped_; }

 private:
  std::array<std::uint8_t, kCapacity> bytes_{};
  std::size_t head_ = 0;  // the oldest byte
  std::size_t count_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace varlin
