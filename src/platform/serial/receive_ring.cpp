/*
 * Passes received bytes from one producer to one consumer through a fixed circular array, without
 * a lock. Outside clear(), each side moves only its own index, and the shared count tells the
 * other what it may touch: the producer raises it after writing, the consumer lowers it after
 * reading. Bytes that find no room are dropped and counted.
 */
#include "platform/serial/receive_ring.h"

#include <algorithm>
#include <cstring>

namespace varlin {

std::size_t ReceiveRing::put(std::uint8_t byte) {
  if (count_.load(std::memory_order_acquire) >= kSize) {
    overflows_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  storage_[putIndex_] = byte;
  putIndex_ = (putIndex_ + 1) % kSize;
  return count_.fetch_add(1, std::memory_order_acq_rel) + 1u;
}

ReceiveRing::Stored ReceiveRing::putAll(const std::uint8_t* bytes, std::size_t size) {
  // The consumer can only lower the count meanwhile, so there is at least this much room.
  const std::size_t room = kSize - count_.load(std::memory_order_acquire);
  const std::size_t fits = size < room ? size : room;
  if (fits < size) overflows_.fetch_add(size - fits, std::memory_order_relaxed);
  // At most two stretches: up to the end of the storage, then from its start.
  const std::size_t first = std::min(fits, kSize - putIndex_);
  // With putIndex_ at 2000 and 100 bytes that fit, 48 go to the end, 52 to the start, and the
  // index becomes 52.
  std::memcpy(storage_.data() + putIndex_, bytes, first);
  std::memcpy(storage_.data(), bytes + first, fits - first);
  putIndex_ = (putIndex_ + fits) % kSize;
  const std::size_t before = count_.fetch_add(static_cast<std::uint16_t>(fits), std::memory_order_acq_rel);
  return Stored{before, before + fits};
}

std::optional<ReceiveRing::Taken> ReceiveRing::take() {
  const std::span<const std::uint8_t> waiting = peek();
  if (waiting.empty()) return std::nullopt;
  const std::uint8_t byte = waiting.front();
  return Taken{byte, drop(1)};
}

std::span<const std::uint8_t> ReceiveRing::peek() const {
  const std::size_t waiting = count_.load(std::memory_order_acquire);
  return {storage_.data() + getIndex_, std::min(waiting, kSize - getIndex_)};
}

// `size` must not exceed what peek() showed, or the count would wrap below zero.
std::size_t ReceiveRing::drop(std::size_t size) {
  getIndex_ = (getIndex_ + size) % kSize;
  const std::size_t before = count_.fetch_sub(static_cast<std::uint16_t>(size), std::memory_order_acq_rel);
  return before - size;
}

std::optional<std::uint8_t> ReceiveRing::get() {
  const std::optional<Taken> taken = take();
  if (!taken) return std::nullopt;
  return taken->byte;
}

void ReceiveRing::clear() {
  putIndex_ = 0;
  getIndex_ = 0;
  count_.store(0, std::memory_order_release);
}

}  // namespace varlin
