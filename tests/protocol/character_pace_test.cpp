#include "protocol/character_pace.h"

#include <gtest/gtest.h>

namespace varlin {
namespace {

using namespace std::chrono_literals;
using Duration = CharacterPace::Duration;

TEST(CharacterPace, SleepsOnlyOnceAPaceIsKnownAndTheSleepIsWorthIt) {
  CharacterPace pace;
  pace.reset(1ms);
  EXPECT_FALSE(pace.sleepFor(90)) << "no packet has shown the pace";
  pace.observed(100, 10ms);  // 100 us a character
  struct Case {
    std::size_t count;
    std::optional<Duration> sleep;
  } cases[] = {
      {0, std::nullopt},
      {22, std::nullopt},           // 1.98 ms: not worth a wake-up
      {23, Duration(2070us)},       // nine tenths of 2.3 ms
      {90, Duration(8100us)},
      {1024, Duration(92160us)},
      {9000, Duration(92160us)},    // one chunk at most
  };
  for (const Case& c : cases) EXPECT_EQ(pace.sleepFor(c.count), c.sleep) << c.count << " characters";
}

TEST(CharacterPace, ErrsTowardsWakingEarly) {
  CharacterPace pace;
  pace.reset(1ms);
  pace.observed(100, 10ms);
  pace.observed(100, 5ms);
  EXPECT_EQ(pace.perCharacter(), Duration(50us)) << "a faster packet is taken at once";
  pace.observed(100, 100ms);
  EXPECT_EQ(pace.perCharacter(), Duration(62500ns)) << "a slower one moves it a quarter";
  pace.observed(100, 6400us);
  EXPECT_EQ(pace.perCharacter(), Duration(64us)) << "a little slower is taken as it is";
  pace.overslept();
  EXPECT_EQ(pace.perCharacter(), Duration(48us)) << "a sleep that found all makes it faster";
  pace.observed(0, 1s);
  pace.observed(10, 0s);
  EXPECT_EQ(pace.perCharacter(), Duration(48us)) << "empty samples say nothing";
  pace.reset(1ms);
  EXPECT_FALSE(pace.perCharacter());
  pace.overslept();
  EXPECT_FALSE(pace.perCharacter());
}

// A packet that stood still on the way (a character lost, the rest after
// the sender's time-out) must not make the sleeps after it long: the pace
// is never slower than its bound, not even at the first sample.
TEST(CharacterPace, NeverSlowerThanItsBound) {
  CharacterPace pace;
  pace.reset(1ms);
  pace.observed(1, 2s);
  EXPECT_EQ(pace.perCharacter(), Duration(1ms));
  for (int i = 0; i < 10; ++i) pace.observed(10, 10s);
  EXPECT_EQ(pace.perCharacter(), Duration(1ms));
  EXPECT_EQ(pace.sleepFor(9000), Duration(921600us));
}

}  // namespace
}  // namespace varlin
