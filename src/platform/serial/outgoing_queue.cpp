/*
 * Bytes wait in a ring; a sender takes front(), drops what went and asks again, since a wrapped
 * run comes in two parts.
 */
#include "platform/serial/outgoing_queue.h"

#include <algorithm>

namespace varlin {

std::size_t OutgoingQueue::offer(std::span<const std::uint8_t> bytes) {
  const std::size_t taken = std::min(bytes.size(), kCapacity - count_);
  for (std::size_t i = 0; i < taken; ++i) bytes_[(head_ + count_ + i) % kCapacity] = bytes[i];
  count_ += taken;
  dropped_ += bytes.size() - taken;
  return taken;
}

std::span<const std::uint8_t> OutgoingQueue::front() const {
  // With head_ 4090 and count_ 10 this gives 6 bytes; the other 4 follow once those are dropped.
  return {bytes_.data() + head_, std::min(count_, kCapacity - head_)};
}

void OutgoingQueue::drop(std::size_t count) {
  count = std::min(count, count_);
  head_ = (head_ + count) % kCapacity;
  count_ -= count;
  if (count_ == 0) head_ = 0;
}

void OutgoingQueue::clear() {
  head_ = 0;
  count_ = 0;
}

}  // namespace varlin
