#include "platform/files/block_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/serial/serial_fd.h"

namespace varlin {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kBlock = BlockWriter::kBlock;

Bytes patterned(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 241);
  return bytes;
}

// An empty file, open for writing, unlinked at once.
UniqueFd emptyFile() {
  char path[] = "/tmp/varlin-blocks-XXXXXX";
  UniqueFd fd(mkstemp(path));
  unlink(path);
  return fd;
}

Bytes contentsOf(int fd) {
  struct stat st{};
  fstat(fd, &st);
  Bytes bytes(static_cast<std::size_t>(st.st_size));
  if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) bytes.clear();
  return bytes;
}

// Written in pieces of any size and flushed, the file holds the bytes in
// order; nothing reaches it before a block fills or the flush.
TEST(BlockWriterTest, PiecesOfAnySizeGiveTheFileAsWritten) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{128}, kBlock - 1, kBlock,
                                 kBlock + 129, 3 * kBlock + 5}) {
    const Bytes content = patterned(size);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{128}, std::size_t{1000}, kBlock + 3}) {
      UniqueFd file = emptyFile();
      ASSERT_TRUE(file);
      BlockWriter writer;
      writer.attach(file.get());
      for (std::size_t at = 0; at < size; at += piece)
        ASSERT_EQ(writer.write({content.data() + at, std::min(piece, size - at)}), 0);
      const std::size_t before = contentsOf(file.get()).size();
      EXPECT_LE(size - before, kBlock) << "at most a block waits";
      if (size < kBlock) {
        EXPECT_EQ(before, 0u) << "less than a block waits for the flush";
      }
      ASSERT_EQ(writer.flush(), 0);
      EXPECT_TRUE(contentsOf(file.get()) == content) << size << " bytes in pieces of " << piece;
    }
  }
}

// A failed write is passed on, from the write that fills a block or from
// the flush, and the buffer is empty afterwards.
TEST(BlockWriterTest, FailedWriteIsPassedOn) {
  const Bytes small = patterned(200);
  const Bytes block = patterned(kBlock);
  UniqueFd full(open("/dev/full", O_WRONLY));
  ASSERT_TRUE(full);
  BlockWriter writer;
  writer.attach(full.get());
  EXPECT_EQ(writer.write(small), 0);
  EXPECT_EQ(writer.flush(), ENOSPC);
  EXPECT_EQ(writer.flush(), 0) << "nothing is left to write";
  EXPECT_EQ(writer.write(block), ENOSPC);
  writer.attach(-1);
  EXPECT_EQ(writer.write(small), 0);
  EXPECT_EQ(writer.flush(), EBADF);
}

}  // namespace
}  // namespace varlin
