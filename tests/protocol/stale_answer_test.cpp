// Stop-and-wait: an ACK of the packet before (the answer to a repeat of it)
// followed at once by this packet's own is taken as the answer, not as a
// reason to send again, which would purge the right answer from the input.
// After a B nobody answers again, and the transfer failed though the file
// had arrived.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/program_with_peer.h"
#include "support/side_settings.h"

namespace varlin {
namespace {

using namespace std::chrono_literals;
using testing::kBasicInitParams;
using testing::kBasicSettings;
using testing::ProgramWithPeer;
using testing::ScriptedPeer;
using testing::Session;

TEST(StaleAnswer, TheAnswerBehindAnAckOfThePacketBeforeIsTaken) {
  ProgramWithPeer program(std::string(kBasicSettings) + "send data.bin\r",
                          [](Session& s) { s.dir.write("data.bin", "hello"); });
  const auto init = program.peer.read();
  ASSERT_TRUE(init);
  ASSERT_EQ(init->type, 'S');
  program.peer.send('Y', 0, kBasicInitParams);
  const auto header = program.peer.read();
  ASSERT_TRUE(header);
  ASSERT_EQ(header->type, 'F');
  program.peer.send('Y', 1, "");

  // D, Z and B are each answered by a stale ACK and their own, in one write.
  for (const auto& [type, seq] : {std::pair{'D', 2}, std::pair{'Z', 3}, std::pair{'B', 4}}) {
    SCOPED_TRACE(type);
    const auto packet = program.peer.read();
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->type, type) << "sent again after the stale ACK";
    EXPECT_EQ(packet->seq, seq);
    program.peer.sendRaw(ScriptedPeer::frame('Y', seq - 1, "") + ScriptedPeer::frame('Y', seq, ""));
  }
  EXPECT_TRUE(program.endsByItself(5s));
  EXPECT_EQ(program.session.row(6), "             Sending: Completed");
}

}  // namespace
}  // namespace varlin
