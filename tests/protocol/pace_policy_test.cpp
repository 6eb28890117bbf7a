#include "protocol/pace_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace varlin {
namespace {

// How the waits of one packet's read may go after each wait before them.
// The line's pace itself is learnt and slept on over a paced line in
// packet_read_on_tty_test.
TEST(PacketRead, EachWaitHoldsAndSleepsAsTheWaitsBeforeItAllow) {
  struct Wait {
    LineWait how;
    std::size_t rest;  // the characters the packet still lacks
    bool ranOut;
  };
  struct Case {
    const char* what;
    bool speculated;
    std::vector<Wait> before;
    std::size_t rest;
    std::size_t held;
    bool maySleep;
    bool mayHold;
  } cases[] = {
      {"the first wait", false, {}, 90, 90, true, true},
      {"after waking on the line", false, {{LineWait::OnLine, 90, false}}, 40, 40, true, true},
      {"after a hold ran out", false, {{LineWait::OnLine, 90, true}}, 40, 0, true, true},
      {"a hold that ran out once stays off", false,
       {{LineWait::OnLine, 90, true}, {LineWait::OnLine, 0, false}}, 20, 0, true, true},
      {"after sleeping through the rest", false, {{LineWait::Slept, 90, false}}, 10, 10, false, false},
      {"after sleeping through one chunk of many", false,
       {{LineWait::Slept, 3 * CharacterPace::kChunkChars, false}}, 2000, 2000, true, false},
      {"after sleeping until the packet was due", true, {}, 90, 90, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PacePolicy::PacketRead read(c.speculated);
    for (const Wait& w : c.before) read.waited(w.how, read.toHold(w.rest), w.ranOut);
    EXPECT_EQ(read.maySleep(), c.maySleep);
    EXPECT_EQ(read.mayHold(), c.mayHold);
    EXPECT_EQ(read.toHold(c.rest), c.held);
  }
}

}  // namespace
}  // namespace varlin
