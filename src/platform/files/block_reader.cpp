#include "platform/files/block_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace varlin {

ssize_t BlockReader::read(int fd, std::uint8_t* into, std::size_t size) {
  if (size == 0) return 0;
  if (start_ == end_) {
    // A read as large as a block gains nothing from the buffer.
    if (size >= kBlock) return ::read(fd, into, size);
    buffer_.resize(kBlock);
    const ssize_t got = ::read(fd, buffer_.data(), kBlock);
    if (got <= 0) return got;
    start_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
  const std::size_t taken = std::min(size, end_ - start_);
  std::memcpy(into, buffer_.data() + start_, taken);
  start_ += taken;
  return static_cast<ssize_t>(taken);
}

}  // namespace varlin
