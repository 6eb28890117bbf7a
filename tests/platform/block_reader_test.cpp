/*
 * Checks that BlockReader gives back a file byte for byte whatever piece size is asked for, that a
 * reset separates one file from the next, and that a read error reaches the caller. Patterned
 * bytes are put into a temporary file and then drained through the reader, and the result is
 * compared with the original.
 */
#include "platform/files/block_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/serial/serial_fd.h"

namespace varlin {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kBlock = BlockReader::kBlock;

// A file holding `content`, open for reading at its start.
UniqueFd fileWith(const Bytes& content) {
  char path[] = "/tmp/varlin-blocks-XXXXXX";
  UniqueFd fd(mkstemp(path));
  // The name is removed at once, but the file lives on until its descriptor is closed, so nothing
  // is left behind even when a test fails.
  unlink(path);
  if (!fd || ::write(fd.get(), content.data(), content.size()) != static_cast<ssize_t>(content.size())) return {};
  // Writing moved the file position to the end, and without going back the first read would report
  // the end of the file.
  lseek(fd.get(), 0, SEEK_SET);
  return fd;
}

Bytes patterned(std::size_t size) {
  Bytes bytes(size);
  // Multiples of 7 alone repeat every 256 bytes. Adding i / 251 breaks that: byte 0 is 0 but byte
  // 256 is 1, so blocks in the wrong order can be told apart.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Reads in pieces of `piece` until the end; what came, in order.
Bytes readAllIn(BlockReader& reader, int fd, std::size_t piece) {
  Bytes got;
  Bytes buffer(piece);
  for (;;) {
    const ssize_t n = reader.read(fd, buffer.data(), piece);
    // A short read is allowed and simply added; just 0 or an error ends the loop, and an error
    // fails the check.
    if (n <= 0) {
      EXPECT_EQ(n, 0) << "the end is 0, not an error";
      return got;
    }
    EXPECT_LE(static_cast<std::size_t>(n), piece);
    got.insert(got.end(), buffer.begin(), buffer.begin() + n);
  }
}

TEST(BlockReaderTest, PiecesOfAnySizeGiveTheFileAsItIs) {
  // The sizes sit on and around the block boundary, and the last piece size is larger than a
  // block, so one request spans more than a block.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{127}, std::size_t{128}, kBlock - 1,
                                 kBlock, kBlock + 129, 3 * kBlock + 5}) {
    const Bytes content = patterned(size);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{128}, std::size_t{1000}, kBlock + 3}) {
      UniqueFd file = fileWith(content);
      ASSERT_TRUE(file);
      BlockReader reader;
      EXPECT_TRUE(readAllIn(reader, file.get(), piece) == content) << size << " bytes in pieces of " << piece;
    }
  }
}

TEST(BlockReaderTest, ResetLetsGoOfTheLastFilesBlock) {
  const Bytes first = patterned(1000);
  const Bytes second(300, 'x');
  UniqueFd a = fileWith(first);
  UniqueFd b = fileWith(second);
  BlockReader reader;
  std::uint8_t record[128];
  ASSERT_EQ(reader.read(a.get(), record, sizeof record), 128);
  // Without this, bytes still held from the first file could come out ahead of the second file's.
  reader.reset();
  EXPECT_TRUE(readAllIn(reader, b.get(), 128) == second);
}

TEST(BlockReaderTest, FailedReadIsPassedOn) {
  BlockReader reader;
  std::uint8_t record[128];
  // Cleared first, so that the EBADF below can only come from this read.
  errno = 0;
  EXPECT_EQ(reader.read(-1, record, sizeof record), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace varlin
