#pragma once
// A file read through a buffer of one block: the 128-byte records a
// transfer takes cost one read(2) a block instead of one each, and come out
// exactly as read(2) would give them.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varlin {

class BlockReader {
 public:
  static constexpr std::size_t kBlock = 32768;

  // Forgets what is buffered: the next read starts where the descriptor is.
  void reset() {
    start_ = 0;
    end_ = 0;
  }
  // As read(2) on `fd`: up to `size` bytes, 0 at the end of the file, -1
  // with errno set.
  ssize_t read(int fd, std::uint8_t* into, std::size_t size);

 private:
  std::vector<std::uint8_t> buffer_;  // made on first use
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace varlin
