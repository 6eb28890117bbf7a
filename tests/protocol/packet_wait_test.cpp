#include "protocol/packet_wait.h"

#include <gtest/gtest.h>

#include <string>

namespace varlin {
namespace {

TEST(WaitKeys, EachKeyActsAsTheWaitRequires) {
  struct Case {
    std::uint8_t key;
    std::uint8_t interrupt;
    bool endsWait;
  } cases[] = {
      {13, 0, true}, {3, 'C', true}, {24, 'X', false}, {26, 'Z', false},
      {5, 'E', false}, {'a', 0, false}, {27, 0, false}, {10, 0, false},
  };
  for (const auto& c : cases) {
    const WaitKeyEffect effect = waitKeyEffect(c.key);
    EXPECT_EQ(effect.interrupt, c.interrupt) << int(c.key);
    EXPECT_EQ(effect.endsWait, c.endsWait) << int(c.key);
  }
}

TEST(WaitTimeout, InForceOnlyWithTimerOnAndNonZeroTime) {
  GlobalFlags flags;
  LinkParams link;
  EXPECT_FALSE(packetTimeoutInForce(flags, link));  // timer off at start
  flags.packetTimer = 1;
  EXPECT_TRUE(packetTimeoutInForce(flags, link));
  link.sendTimeout = 0;
  EXPECT_FALSE(packetTimeoutInForce(flags, link));
}

TEST(ReceivedChar, BitSevenClearedUnlessParityNone) {
  PortConfig port;
  EXPECT_EQ(receivedChar(0xC1, port), 0xC1);
  for (std::uint8_t parity : {kParityEven, kParityMark, kParityOdd, kParitySpace}) {
    port.parity = parity;
    EXPECT_EQ(receivedChar(0xC1, port), 0x41) << int(parity);
  }
}

std::string noticeText(const LineEnd& end) { return end.notice ? end.notice : "(none)"; }

TEST(LineEnd, InterruptsAfterTheLineOrTheWait) {
  struct Case {
    const char* what;
    bool complete;
    std::uint8_t before, now;
    bool toScreen;
    LineEndAction action;
    const char* notice;
  } cases[] = {
      {"plain line", true, 0, 0, false, LineEndAction::Parse, "(none)"},
      {"X during the line", true, 0, 'X', false, LineEndAction::Parse, "File interrupt"},
      {"Z during the line", true, 0, 'Z', false, LineEndAction::Parse, "File group interrupt"},
      {"X during a reply to the screen", true, 0, 'X', true, LineEndAction::Parse, "(none)"},
      {"E during the line", true, 0, 'E', false, LineEndAction::AbortWithError, "(none)"},
      {"X seen before, unchanged", true, 'X', 'X', false, LineEndAction::Parse, "(none)"},
      {"timeout", false, 0, 0, false, LineEndAction::Fail, "(none)"},
      {"Control-C", false, 0, 'C', false, LineEndAction::Abort, "(none)"},
      {"E already set, wait failed", false, 'E', 'E', false, LineEndAction::AbortWithError, "(none)"},
      {"Z then timeout", false, 0, 'Z', false, LineEndAction::Fail, "File group interrupt"},
      {"X then Return, to screen", false, 0, 'X', true, LineEndAction::Fail, "(none)"},
      {"X seen before, then timeout", false, 'X', 'X', false, LineEndAction::Fail, "(none)"},
  };
  for (const auto& c : cases) {
    const LineEnd end = judgeLineEnd(c.complete, c.before, c.now, c.toScreen);
    EXPECT_EQ(end.action, c.action) << c.what;
    EXPECT_EQ(noticeText(end), c.notice) << c.what;
  }
}

}  // namespace
}  // namespace varlin
