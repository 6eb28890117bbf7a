/*
 * Collects small writes into whole blocks and passes on the first error that writing gives.
 */
#include "platform/files/block_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/files/printer.h"

namespace varlin {

int BlockWriter::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // Only an empty buffer may be bypassed; otherwise these bytes would overtake earlier ones.
    if (used_ == 0 && bytes.size() >= kBlock) return writeAll(fd_, bytes.data(), bytes.size());
    buffer_.resize(kBlock);
    const std::size_t taken = std::min(bytes.size(), kBlock - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), taken);
    used_ += taken;
    bytes = bytes.subspan(taken);
    if (used_ == kBlock) {
      if (const int error = flush()) return error;
    }
  }
  return 0;
}

int BlockWriter::flush() {
  const std::size_t size = used_;
  // Cleared before the write, so a failed block is not retried.
  used_ = 0;
  return size == 0 ? 0 : writeAll(fd_, buffer_.data(), size);
}

}  // namespace varlin
