#include "protocol/long_packet_length.h"

#include <gtest/gtest.h>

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

struct Case {
  const char* name;
  std::vector<Event> events;
  std::size_t x;
};

TEST(LongPacketLength, GrowsOnCleanAnswersAndShrinksOnLosses) {
  using E = Event;
  const Case cases[] = {
      {"a file starts at the normal length", {}, 94},
      {"each clean answer at the length doubles it", {{E::Answered, 94, 1}, {E::Answered, 188, 1}, {E::Answered, 376, 1}}, 752},
      {"up to what was agreed",
       {{E::Answered, 94, 1}, {E::Answered, 188, 1}, {E::Answered, 376, 1}, {E::Answered, 752, 1},
        {E::Answered, 1504, 1}, {E::Answered, 3008, 1}, {E::Answered, 6016, 1}, {E::Answered, 9024, 1}},
       9024},
      {"packets made before a doubling do not double it again", {{E::Answered, 94, 1}, {E::Answered, 94, 1}}, 188},
      {"an answer after a retry does not grow it", {{E::Failed, 94, 1}, {E::Answered, 94, 2}}, 94},
      {"one failure: the next clean answer does not double", {{E::Failed, 94, 1}, {E::Answered, 94, 2}, {E::Answered, 94, 1}}, 94},
      {"the second failure of a long packet halves", {{E::Answered, 94, 1}, {E::Answered, 188, 1}, {E::Failed, 376, 1}, {E::Failed, 376, 2}}, 188},
      {"the first failure only stops growth", {{E::Answered, 94, 1}, {E::Answered, 188, 1}, {E::Failed, 376, 1}}, 376},
      {"never below the normal length", {{E::Answered, 94, 1}, {E::Failed, 188, 2}, {E::Failed, 188, 4}}, 94},
      {"a normal packet's failures do not halve", {{E::Answered, 94, 1}, {E::Failed, 94, 2}}, 188},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LongPacketLength length;
    length.startFile(9024, 94);
    for (const Event& e : c.events) {
      if (e.kind == Event::Answered)
        length.answered(e.packetX, e.attempts);
      else
        length.failedAttempt(e.packetX, e.attempts);
    }
    EXPECT_EQ(length.x(), c.x);
  }
}

// After a loss the length doubles again only after a run of clean answers,
// and a failure within the run starts it afresh; a new file starts over.
TEST(LongPacketLength, AfterALossARunOfCleanAnswersDoublesAgain) {
  LongPacketLength length;
  length.startFile(9024, 94);
  length.answered(94, 1);
  length.failedAttempt(188, 2);
  ASSERT_EQ(length.x(), 94u);
  for (int i = 1; i < LongPacketLength::kCleanRunAfterLoss; ++i) length.answered(94, 1);
  length.failedAttempt(94, 1);
  for (int i = 1; i < LongPacketLength::kCleanRunAfterLoss; ++i) length.answered(94, 1);
  EXPECT_EQ(length.x(), 94u);
  length.answered(94, 1);
  EXPECT_EQ(length.x(), 188u);

  length.startFile(9024, 94);
  EXPECT_EQ(length.x(), 94u);
  length.answered(94, 1);
  EXPECT_EQ(length.x(), 188u);
}

}  // namespace
}  // namespace varlin
