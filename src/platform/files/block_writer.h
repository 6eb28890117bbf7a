#pragma once
// A file written through a buffer of one block: a received file's 128-byte
// records cost one write(2) a block instead of one each. What is buffered
// reaches the file by flush(), which the owner calls before closing.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace varlin {

class BlockWriter {
 public:
  static constexpr std::size_t kBlock = 32768;

  // Writes to `fd` from now on; forgets whatever was buffered.
  void attach(int fd) {
    fd_ = fd;
    used_ = 0;
  }
  // Buffers `bytes`, writing out each block that fills; 0 or the errno of
  // the write that failed.
  int write(std::span<const std::uint8_t> bytes);
  // Writes out what is buffered; 0 or the errno of the failure. The buffer
  // is empty afterwards either way.
  int flush();

 private:
  std::vector<std::uint8_t> buffer_;  // made on first use
  std::size_t used_ = 0;
  int fd_ = -1;
};

}  // namespace varlin
