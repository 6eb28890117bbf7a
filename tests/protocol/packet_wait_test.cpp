/*
 * Checks the rules that govern a wait for a packet: what a key pressed meanwhile does, how long
 * the wait may last, which bits of a character are kept and what follows when the line is in or
 * the wait has failed. The functions are called directly with plain values, so no line or clock is
 * needed. The interrupt letters that keys yield in the first test are those judgeLineEnd weighs in
 * the last.
 */
#include "protocol/packet_wait.h"

#include <gtest/gtest.h>

#include <string>

namespace varlin {
namespace {

TEST(WaitKeys, EachKeyActsAsTheWaitRequires) {
  // A control key yields its letter, the code plus 64: 24 + 64 = 88, X. X, Z and E are only noted
  // while the wait goes on; Return ends it with no interrupt, Control-C with one.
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

// With the timer on a wait always has a time-out: the peer's TIME, or this
// side's own wish when the peer asked for none, or the default.
TEST(WaitTimeout, InForceWheneverTheTimerIsOn) {
  // Zero seconds means no time-out, so with the timer off even a recvTimeout of 13 gives 0. The
  // last row, with both wishes 0, shows the default of 8.
  const struct {
    bool timer;
    std::uint8_t sendTimeout;
    std::uint8_t recvTimeout;
    std::uint8_t seconds;
  } cases[] = {
      {false, 8, 13, 0}, {false, 0, 13, 0}, {true, 8, 13, 8}, {true, 94, 13, 94},
      {true, 0, 13, 13}, {true, 0, 2, 2},   {true, 0, 0, 8},
  };
  for (const auto& c : cases) {
    GlobalFlags flags;
    LinkParams link;
    flags.packetTimer = c.timer;
    link.sendTimeout = c.sendTimeout;
    link.recvTimeout = c.recvTimeout;
    const auto what = ::testing::Message() << "timer " << c.timer << ", send " << int(c.sendTimeout)
                                           << ", receive " << int(c.recvTimeout);
    EXPECT_EQ(packetTimeoutSeconds(flags, link), c.seconds) << what;
    EXPECT_EQ(packetTimeoutInForce(flags, link), c.seconds != 0) << what;
  }
}

TEST(ReceivedChar, BitSevenClearedUnlessParityNone) {
  PortConfig port;
  // A new PortConfig has to start without parity for this to hold. With parity, 0xC1 & 0x7F =
  // 0x41.
  EXPECT_EQ(receivedChar(0xC1, port), 0xC1);
  for (std::uint8_t parity : {kParityEven, kParityMark, kParityOdd, kParitySpace}) {
    port.parity = parity;
    EXPECT_EQ(receivedChar(0xC1, port), 0x41) << int(parity);
  }
}

// A null notice becomes a word, since a std::string can't be built from null; the comparison is
// then by content, not by pointer.
std::string noticeText(const LineEnd& end) { return end.notice ? end.notice : "(none)"; }

// A notice appears only when the interrupt changed between before and now and the reply isn't
// going to the screen. E differs: it aborts even when it was already set.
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
