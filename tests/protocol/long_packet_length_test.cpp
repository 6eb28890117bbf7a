#include "protocol/long_packet_length.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace varlin {
namespace {

// What happens to one packet: answered after n attempts, or about to go
// again after n failed ones.
struct Event {
  enum Kind { Answered, Failed } kind;
  std::size_t packetX;
  std::uint8_t attempts;
};
using Events = std::vector<Event>;

Events operator+(Events a, const Events& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Events answered(std::size_t x, std::uint8_t attempts = 1) { return {{Event::Answered, x, attempts}}; }
Events failed(std::size_t x, std::uint8_t failures) { return {{Event::Failed, x, failures}}; }
Events times(int n, const Events& events) {
  Events all;
  for (int i = 0; i < n; ++i) all = all + events;
  return all;
}
// A run of clean answers long enough to double the length.
Events cleanRun(std::size_t x) {
  Events run;
  for (int i = 0; i < LongPacketLength::kCleanRun; ++i) run = run + answered(x);
  return run;
}

LongPacketLength after(const Events& events) {
  LongPacketLength length;
  length.startFile(9024, 94);
  for (const Event& e : events) {
    if (e.kind == Event::Answered)
      length.answered(e.packetX, e.attempts);
    else
      length.failedAttempt(e.packetX, e.attempts);
  }
  return length;
}

TEST(LongPacketLength, GrowsOnCleanAnswersAndShrinksOnLosses) {
  struct Case {
    const char* name;
    Events events;
    std::size_t x;
  };
  const Events to376 = cleanRun(94) + cleanRun(188);
  const Case cases[] = {
      {"a file starts at the normal length", {}, 94},
      {"one clean answer short of a run", cleanRun(94) + cleanRun(188) + answered(376) + answered(376), 376},
      {"each run of clean answers at the length doubles it", to376 + cleanRun(376), 752},
      {"up to what was agreed",
       to376 + cleanRun(376) + cleanRun(752) + cleanRun(1504) + cleanRun(3008) + cleanRun(6016) + cleanRun(9024), 9024},
      {"a packet of half the length counts half", cleanRun(94) + cleanRun(94), 188},
      {"packets made before a doubling count by their length", cleanRun(94) + cleanRun(94) + cleanRun(94), 376},
      {"a short last packet counts only its length", cleanRun(94) + answered(188) + answered(188) + answered(20),
       188},
      // After the loss a doubling from 188 takes 32 x 188 characters: 16
      // packets of 376 built before the halving, not 32.
      {"longer packets answered after a halving count in full",
       to376 + failed(376, 1) + failed(376, 2) + answered(376, 3) + times(15, answered(376)), 188},
      {"and the sixteenth doubles", to376 + failed(376, 1) + failed(376, 2) + answered(376, 3) + times(16, answered(376)),
       376},
      {"an answer after a retry breaks the run", answered(94) + answered(94) + answered(94, 2) + answered(94), 94},
      {"after a failure a run of three does not double", failed(94, 1) + answered(94, 2) + cleanRun(94), 94},
      {"the second failure of a long packet halves", to376 + failed(376, 1) + failed(376, 2), 188},
      {"the first failure only stops growth", to376 + failed(376, 1), 376},
      {"never below the normal length", cleanRun(94) + failed(188, 2) + failed(188, 4), 94},
      {"a normal packet's failures do not halve", cleanRun(94) + failed(94, 2), 188},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(after(c.events).x(), c.x);
  }
}

// While the length grows, what may go unanswered is the rest of the run the
// next doubling waits for and one packet of the length; nothing holds the
// window back once the length is what was agreed.
TEST(LongPacketLength, WhileGrowingOnlyWhatTheNextDoublingWaitsForGoesUnanswered) {
  struct Case {
    const char* name;
    Events events;
    std::size_t limit;
  };
  const Events toAgreed = cleanRun(94) + cleanRun(188) + cleanRun(376) + cleanRun(752) + cleanRun(1504) +
                          cleanRun(3008) + cleanRun(6016);
  const Case cases[] = {
      {"a new file: a run and one packet", {}, 4 * 94},
      {"each clean answer takes its part off", answered(94) + answered(60), 4 * 94 - 94 - 60},
      {"a run one character short: one packet and that character", answered(94) + answered(94) + answered(93), 94 + 1},
      {"a doubling starts afresh at the new length", cleanRun(94), 4 * 188},
      {"an answer after a retry starts the run again", answered(94) + answered(94) + answered(94, 2), 4 * 94},
      {"after a loss the longer run", failed(94, 1), 33 * 94},
      {"none at what was agreed", toAgreed, std::numeric_limits<std::size_t>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(after(c.events).aheadLimit(), c.limit);
  }
  // Long packets not in use: the normal length is all there is to agree.
  LongPacketLength normalOnly;
  normalOnly.startFile(0, 94);
  EXPECT_EQ(normalOnly.aheadLimit(), std::numeric_limits<std::size_t>::max());
}

// After a loss the length doubles again only after a longer run of clean
// answers, and a failure within the run starts it afresh; a new file starts
// over.
TEST(LongPacketLength, AfterALossARunOfCleanAnswersDoublesAgain) {
  LongPacketLength length = after(cleanRun(94) + failed(188, 2));
  ASSERT_EQ(length.x(), 94u);
  for (int i = 1; i < LongPacketLength::kCleanRunAfterLoss; ++i) length.answered(94, 1);
  length.failedAttempt(94, 1);
  for (int i = 1; i < LongPacketLength::kCleanRunAfterLoss; ++i) length.answered(94, 1);
  EXPECT_EQ(length.x(), 94u);
  length.answered(94, 1);
  EXPECT_EQ(length.x(), 188u);

  length.startFile(9024, 94);
  EXPECT_EQ(length.x(), 94u);
  for (const Event& e : cleanRun(94)) length.answered(e.packetX, e.attempts);
  EXPECT_EQ(length.x(), 188u);
}

}  // namespace
}  // namespace varlin
