// The TIME a peer asks for in the Send-Init exchange: with SET TIMER ON a
// wait always ends, even when the peer asks for none.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/program_with_peer.h"

namespace varlin {
namespace {

using testing::ProgramWithPeer;
using testing::Session;

// The default parameters with TIME 0 (a blank: tochar(0)).
constexpr const char* kNoTimeInitParams = "~  @-#Y1~";

// SET RECEIVE TIMEOUT 2 is this side's own wish for its peer's waits; it is
// what this side waits when the peer asks for no time-out.
constexpr const char* kTimerOn = "set timer on\rset receive timeout 2\r";

TEST(PeerTimeField, AReceiverTimesOutWhenTheSenderAsksForNoTimeOut) {
  const struct {
    const char* what;
    const char* settings;
    const char* peerInit;
  } cases[] = {
      {"the sender's Send-Init asks for TIME 0", kTimerOn, kNoTimeInitParams},
      {"SET SEND TIMEOUT 0 on this side", "set timer on\rset receive timeout 2\rset send timeout 0\r",
       testing::kDefaultInitParams.data()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramWithPeer program(std::string(c.settings) + "receive\r");
    std::optional<testing::PeerPacket> ack;
    // What comes before RECEIVE has opened the line is lost, and RECEIVE
    // then asks for it with a NAK: the S goes again until it is answered.
    for (int i = 0; i < 20 && (!ack || ack->type == 'N'); ++i) {
      program.peer.send('S', 0, c.peerInit);
      ack = program.peer.read(1, std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(ack && ack->type == 'Y');
    while (ack && ack->type == 'Y') ack = program.peer.read(1, std::chrono::seconds(10));
    // The sender falls silent: the receiver asks for the file header.
    ASSERT_TRUE(ack) << "no time-out within 10 s";
    EXPECT_EQ(ack->type, 'N');
    EXPECT_EQ(ack->seq, 1);
  }
}

TEST(PeerTimeField, ASenderTimesOutWhenTheReceiverAsksForNoTimeOut) {
  ProgramWithPeer program(std::string(kTimerOn) + "send data.txt\r",
                          [](Session& s) { s.dir.write("data.txt", "some text"); });
  const auto init = program.peer.read();
  ASSERT_TRUE(init && init->type == 'S');
  program.peer.send('Y', 0, kNoTimeInitParams);
  const auto header = program.peer.read();
  ASSERT_TRUE(header && header->type == 'F' && header->seq == 1);
  // The receiver falls silent: the header goes again.
  const auto again = program.peer.read(1, std::chrono::seconds(10));
  ASSERT_TRUE(again) << "no time-out within 10 s";
  EXPECT_EQ(again->type, 'F');
  EXPECT_EQ(again->seq, 1);
}

}  // namespace
}  // namespace varlin
