/*
 * Checks the receive ring's contract as a fixed-size byte queue: bytes leave in arrival order, and
 * a full ring refuses new ones instead of overwriting old ones. Bytes go in singly or as runs and
 * come out singly or through a peek and drop pair, all sharing one fill count that most calls
 * report back. Each test builds its own ring, so no state carries over.
 */
#include "platform/serial/receive_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace varlin {
namespace {

TEST(ReceiveRingTest, KeepsOrderAcrossTheWrap) {
  ReceiveRing ring;
  // Walk the indexes most of the way round, then fill across the end.
  for (std::size_t i = 0; i < ReceiveRing::kSize - 5; ++i) {
    // Each byte is taken out at once, so the count never passes one while the position advances.
    ring.put(static_cast<std::uint8_t>(i));
    ASSERT_EQ(ring.get(), std::optional<std::uint8_t>(static_cast<std::uint8_t>(i)));
  }
  // Five bytes, 100 to 104, land in the last slots and the other fifteen at the start.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ring.put(static_cast<std::uint8_t>(100 + i)), std::size_t(i + 1));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ring.get(), std::optional<std::uint8_t>(100 + i));
  EXPECT_FALSE(ring.get().has_value());
  EXPECT_EQ(ring.count(), 0u);
}

TEST(ReceiveRingTest, FullRingDropsTheNewByteAndCountsIt) {
  ReceiveRing ring;
  for (std::size_t i = 0; i < ReceiveRing::kSize; ++i) ASSERT_EQ(ring.put('a'), i + 1);
  // Zero can only mean refused, since a stored byte makes the count at least 1.
  EXPECT_EQ(ring.put('b'), 0u);
  EXPECT_EQ(ring.put('c'), 0u);
  EXPECT_EQ(ring.count(), ReceiveRing::kSize);
  EXPECT_EQ(ring.room(), 0u);
  EXPECT_EQ(ring.overflows(), 2u);

  std::size_t taken = 0;
  while (const auto take = ring.take()) {
    EXPECT_EQ(take->byte, 'a');
    ++taken;
    EXPECT_EQ(take->left, ReceiveRing::kSize - taken);
  }
  EXPECT_EQ(taken, ReceiveRing::kSize) << "the dropped bytes never appear";
}

TEST(ReceiveRingTest, RunsAreStoredWholeAndWhatDoesNotFitIsCounted) {
  ReceiveRing ring;
  const std::uint8_t run[] = {1, 2, 3};
  EXPECT_EQ(ring.putAll(run, 3).before, 0u);
  // 3 + (kSize - 4) bytes leave exactly one free slot, so the next run stores its 1 and loses 2
  // and 3.
  for (std::size_t i = 3; i < ReceiveRing::kSize - 1; ++i) ring.put('f');
  const ReceiveRing::Stored stored = ring.putAll(run, 3);
  EXPECT_EQ(stored.before, ReceiveRing::kSize - 1);
  EXPECT_EQ(stored.after, ReceiveRing::kSize);
  EXPECT_EQ(ring.overflows(), 2u);
  EXPECT_EQ(ring.get(), std::optional<std::uint8_t>(1));
  EXPECT_EQ(ring.get(), std::optional<std::uint8_t>(2));
}

// A run is shown up to the end of the storage, then the rest from its
// start; dropping part of one leaves the remainder first in line.
TEST(ReceiveRingTest, RunsAreTakenInStretchesAcrossTheWrap) {
  ReceiveRing ring;
  for (std::size_t i = 0; i < ReceiveRing::kSize - 3; ++i) ring.put('o');
  // Emptying by drop leaves the position at kSize - 3, which makes the seven-byte run split 3 and
  // 4.
  EXPECT_EQ(ring.drop(ReceiveRing::kSize - 3), 0u);
  const std::uint8_t run[] = {1, 2, 3, 4, 5, 6, 7};
  ring.putAll(run, 7);
  auto waiting = ring.peek();
  ASSERT_EQ(std::vector<std::uint8_t>(waiting.begin(), waiting.end()), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(ring.drop(2), 5u);
  waiting = ring.peek();
  ASSERT_EQ(std::vector<std::uint8_t>(waiting.begin(), waiting.end()), (std::vector<std::uint8_t>{3}));
  EXPECT_EQ(ring.drop(1), 4u);
  waiting = ring.peek();
  EXPECT_EQ(std::vector<std::uint8_t>(waiting.begin(), waiting.end()), (std::vector<std::uint8_t>{4, 5, 6, 7}));
  EXPECT_EQ(ring.take()->byte, 4) << "a byte at a time goes on where the run left off";
  // 7 - 2 - 1 - 1 = 3 bytes still wait.
  EXPECT_EQ(ring.room(), ReceiveRing::kSize - 3);
  ring.drop(3);
  EXPECT_TRUE(ring.peek().empty());
}

TEST(ReceiveRingTest, ClearEmptiesAndStartsOver) {
  ReceiveRing ring;
  ring.put('x');
  ring.put('y');
  // 'y' stays queued, so clear has something to discard and a stale byte would show up before 'z'.
  ring.get();
  ring.clear();
  EXPECT_EQ(ring.count(), 0u);
  EXPECT_FALSE(ring.get().has_value());
  ring.put('z');
  EXPECT_EQ(ring.get(), std::optional<std::uint8_t>('z'));
}

}  // namespace
}  // namespace varlin
