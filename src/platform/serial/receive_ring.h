#pragma once
// The receive buffer between the line's reader (the one producer) and the
// packet layer or terminal (the one consumer).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace varlin {

class ReceiveRing {
 public:
  static constexpr std::size_t kSize = 2048;

  // Producer side. Stores the byte and returns how many bytes now wait; a
  // byte that finds the ring full is dropped, counted, and 0 is returned, so
  // the count never exceeds the storage.
  std::size_t put(std::uint8_t byte);
  // Stores a run of bytes and makes them visible to the consumer in one
  // step; what does not fit is dropped and counted. `before` and `after`
  // are the counts around that step.
  struct Stored {
    std::size_t before;
    std::size_t after;
  };
  Stored putAll(const std::uint8_t* bytes, std::size_t size);

  // Consumer side: the oldest waiting byte, or nothing if none waits.
  std::optional<std::uint8_t> get();
  // The same, with how many bytes wait after it, read in the same step as
  // the byte is taken (so "it was full" and "it is now empty" are exact).
  struct Taken {
    std::uint8_t byte;
    std::size_t left;
  };
  std::optional<Taken> take();
  // The oldest waiting bytes that lie together in the storage (all of them
  // unless they wrap); empty if none wait. They stay until dropped.
  std::span<const std::uint8_t> peek() const;
  // Takes the first `size` bytes of what peek() showed, in one step;
  // returns how many bytes wait after them.
  std::size_t drop(std::size_t size);

  std::size_t count() const { return count_.load(std::memory_order_acquire); }
  std::size_t room() const { return kSize - count(); }

  // Empties the ring. Only while the producer is held off.
  void clear();

  // Bytes dropped because the ring was full.
  std::uint64_t overflows() const { return overflows_.load(std::memory_order_relaxed); }

 private:
  std::array<std::uint8_t, kSize> storage_{};
  std::size_t putIndex_ = 0;  // producer's
  std::size_t getIndex_ = 0;  // consumer's
  // The one read-modify-write both sides share: the producer adds after
  // filling a slot, the consumer subtracts after emptying one.
  std::atomic<std::uint16_t> count_{0};
  std::atomic<std::uint64_t> overflows_{0};
};

}  // namespace varlin
