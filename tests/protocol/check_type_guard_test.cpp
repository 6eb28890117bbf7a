/*
 * Checks that a scoped guard puts a link's block check type back to 3 when its scope ends, whether
 * it forced another type or merely kept the current one. Each table row builds a guard, may
 * restore early, may change the type, then looks at what remains after the closing brace.
 */
#include "protocol/check_type_guard.h"

#include <gtest/gtest.h>

#include <optional>

namespace varlin {
namespace {

// What the scope does to the type after the guard is made, and the type in
// force once the scope has ended.
TEST(CheckTypeGuard, PutsTheTypeBackHoweverTheScopeEnds) {
  struct Case {
    const char* what;
    bool forces;
    bool restoresEarly;
    std::uint8_t setInScope;  // 0: nothing
    std::uint8_t after;
  } cases[] = {
      {"forced, left as forced", true, false, 0, 3},
      {"forced, a parsed NAK changed it", true, false, 2, 3},
      {"forced, put back early, then settled", true, true, 1, 1},
      {"forced, put back early, nothing after", true, true, 0, 3},
      {"kept, an exchange settled another", false, false, 2, 3},
      {"kept, nothing changed", false, false, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinkParams link;
    link.blockCheckType = 3;
    PacketState state;
    // Neither the link's type nor the forced one, so a write to the record shows up.
    state.savedCheckType = 9;
    {
      std::optional<CheckTypeGuard> guard;
      if (c.forces) {
        guard.emplace(link, state, 1);
        EXPECT_EQ(link.blockCheckType, 1);
        EXPECT_EQ(state.savedCheckType, 3) << "the type kept is the record's saved type";
      } else {
        guard.emplace(link);
        EXPECT_EQ(link.blockCheckType, 3);
        EXPECT_EQ(state.savedCheckType, 9) << "keeping alone leaves the record alone";
      }
      // An early restore uses the guard up: a type settled later, 1 in the third row, survives the
      // scope's end.
      if (c.restoresEarly) {
        guard->restore();
        EXPECT_EQ(link.blockCheckType, 3);
      }
      if (c.setInScope) link.blockCheckType = c.setInScope;
    }
    EXPECT_EQ(link.blockCheckType, c.after);
  }
}

}  // namespace
}  // namespace varlin
