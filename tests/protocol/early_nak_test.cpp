// A receiver whose open threw away what the other side sent first asks for
// it again at once, so a sender that started first never waits for its
// time-out; one whose open found nothing says nothing before the S.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/program_with_peer.h"

namespace varlin {
namespace {

using namespace std::chrono_literals;
using testing::kDefaultInitParams;
using testing::ProgramWithPeer;
using testing::ScriptedPeer;
using testing::Session;

// The peer's S is on the line before the program starts: the open throws it away.
void sendFirst(Session& session) { ScriptedPeer(session.hostEnd[0].get()).send('S', 0, kDefaultInitParams); }

TEST(EarlyNak, ReceiveAsksAtOnceForTheSendInitItsOpenThrewAway) {
  // The timer is off: without the NAK nothing would ever come.
  ProgramWithPeer program("receive\r", sendFirst);
  const auto nak = program.peer.read(1, 2s);
  ASSERT_TRUE(nak);
  EXPECT_EQ(nak->type, 'N');
  EXPECT_EQ(nak->seq, 0);
  program.peer.send('S', 0, kDefaultInitParams);
  const auto ack = program.peer.read(1, 2s);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->type, 'Y');
  EXPECT_EQ(ack->seq, 0);
  // The NAK was no retry: only the S's answer follows, nothing more.
  EXPECT_FALSE(program.peer.read(1, 300ms));
}

TEST(EarlyNak, ReceiveWhoseOpenFoundNothingWaitsForTheSendInit) {
  ProgramWithPeer program("receive\r");
  EXPECT_FALSE(program.peer.read(1, 500ms)) << "nothing before the sender speaks";
  program.peer.send('S', 0, kDefaultInitParams);
  const auto ack = program.peer.read(1, 2s);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->type, 'Y');
}

TEST(EarlyNak, ServerAsksAtOnceForWhatItsOpenThrewAway) {
  ProgramWithPeer program("server\r", sendFirst);
  const auto nak = program.peer.read(1, 2s);
  ASSERT_TRUE(nak);
  EXPECT_EQ(nak->type, 'N');
  EXPECT_EQ(nak->seq, 0);
  program.peer.send('S', 0, kDefaultInitParams);
  const auto ack = program.nextNotNak();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->type, 'Y');
}

}  // namespace
}  // namespace varlin
