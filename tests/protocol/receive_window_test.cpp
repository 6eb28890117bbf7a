/*
 * Drives a ReceiveWindow directly, with no line or packets around it, through sequence numbers
 * that wrap from 63 to 0. Each test builds its own window from a size and the first number
 * expected. The calls follow a receiver's order: store a field, ask for the gaps it shows, take
 * what is next in order and slide past it.
 */
#include "protocol/receive_window.h"

#include <gtest/gtest.h>

#include <string>

namespace varlin {
namespace {

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string text(std::span<const std::uint8_t> field) { return {field.begin(), field.end()}; }

TEST(ReceiveWindow, PlacesThisWindowAndTheOneBefore) {
  // Size 31 from 5 covers 5 to 35, and the 31 numbers behind it, 38 to 63 and 0 to 4, are Before.
  // Of the 64 numbers that leaves 36 and 37 Outside.
  const ReceiveWindow window(31, 5);
  struct Case {
    std::uint16_t seq;
    ReceiveWindow::Place place;
  };
  const Case cases[] = {
      {5, ReceiveWindow::Place::Inside},  {35, ReceiveWindow::Place::Inside},
      {36, ReceiveWindow::Place::Outside}, {37, ReceiveWindow::Place::Outside},
      {38, ReceiveWindow::Place::Before}, {4, ReceiveWindow::Place::Before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seq);
    EXPECT_EQ(window.placeOf(c.seq), c.place);
  }
}

// Packets 62, 63 and 0 arriving as 0, 63, 63 again, 62: kept out of order,
// each gap asked for once, given out in order.
TEST(ReceiveWindow, KeepsOutOfOrderAndGivesOutInOrder) {
  ReceiveWindow window(4, 62);
  ASSERT_TRUE(window.store(0, bytes("c")));
  EXPECT_EQ(window.gapsBefore(0), (std::vector<std::uint16_t>{62, 63}));
  EXPECT_FALSE(window.nextInOrder());
  ASSERT_TRUE(window.store(63, bytes("b")));
  // 63 shows only 62 missing, and 62 was asked for when 0 came.
  EXPECT_TRUE(window.gapsBefore(63).empty());
  EXPECT_FALSE(window.store(63, bytes("b")));
  EXPECT_FALSE(window.store(2, bytes("x")));  // outside
  ASSERT_TRUE(window.store(62, bytes("a")));
  std::string written;
  // Each field is copied before slide() moves the window on, from 62 to 63, 0 and 1.
  while (const auto field = window.nextInOrder()) {
    written += text(*field);
    window.slide();
  }
  EXPECT_EQ(written, "abc");
  EXPECT_EQ(window.expected(), 1);
  EXPECT_EQ(window.placeOf(0), ReceiveWindow::Place::Before);
}

TEST(ReceiveWindow, AsksForTheOldestGapOnTimeOutsAndOnceOnDamage) {
  ReceiveWindow window(4, 7);
  EXPECT_EQ(window.askOnDamage(), 7);
  EXPECT_EQ(window.askOnDamage(), std::nullopt);
  EXPECT_EQ(window.askOnTimeout(), 7);
  EXPECT_EQ(window.askOnTimeout(), 7);
  window.store(7, bytes("a"));
  window.slide();
  // A gap a later packet showed has been asked for.
  window.store(9, bytes("c"));
  EXPECT_EQ(window.gapsBefore(9), std::vector<std::uint16_t>{8});
  EXPECT_EQ(window.askOnDamage(), std::nullopt);
  EXPECT_EQ(window.askOnTimeout(), 8);
}

}  // namespace
}  // namespace varlin
