#include "protocol/send_window.h"

#include <gtest/gtest.h>

namespace varlin {
namespace {

// Four packets from SEQ 62: the numbers wrap past 63.
TEST(SendWindow, FillsSlidesAndWrapsModulo64) {
  SendWindow window(4, 62);
  EXPECT_TRUE(window.empty());
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(window.hasRoom());
    window.add().length = static_cast<std::uint16_t>(i + 1);
  }
  EXPECT_FALSE(window.hasRoom());
  EXPECT_EQ(window.next(), 2);
  EXPECT_EQ(window.field(0).length, 3);
  EXPECT_EQ(window.attempts(0), 1);
  window.countAttempt(0);
  EXPECT_EQ(window.attempts(0), 2);

  struct Step {
    std::uint16_t acked;
    bool taken;
    std::uint16_t oldest;
  };
  const Step steps[] = {
      {63, true, 62},   // out of order: the window stays
      {63, false, 62},  // a duplicate
      {5, false, 62},   // not in the window
      {62, true, 0},    // slides past 62 and 63
      {1, true, 0},
      {0, true, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.acked);
    EXPECT_EQ(window.acknowledge(step.acked), step.taken);
    EXPECT_EQ(window.oldest(), step.oldest);
  }
  EXPECT_TRUE(window.empty());
  EXPECT_EQ(window.acknowledged(), 4u);
}

TEST(SendWindow, NaksResendInTheWindowAndTheNextUnsentAcknowledgesAll) {
  SendWindow window(4, 10);
  for (int i = 0; i < 3; ++i) window.add();  // 10, 11, 12
  window.acknowledge(11);
  struct Case {
    std::uint16_t seq;
    SendWindow::Nak meaning;
  };
  const Case cases[] = {
      {11, SendWindow::Nak::Resend},  // acknowledged, still in the window
      {10, SendWindow::Nak::Resend},
      {9, SendWindow::Nak::Stale},
      {14, SendWindow::Nak::Stale},
      {13, SendWindow::Nak::AcknowledgesAll},
      {13, SendWindow::Nak::Stale},  // nothing is out any more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seq);
    EXPECT_EQ(window.nak(c.seq), c.meaning);
  }
  EXPECT_TRUE(window.empty());
  EXPECT_EQ(window.oldest(), 13);
  EXPECT_EQ(window.acknowledged(), 3u);
}

}  // namespace
}  // namespace varlin
