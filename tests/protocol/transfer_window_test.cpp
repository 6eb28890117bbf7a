// SEND and RECEIVE with a sliding window against a peer played packet by
// packet: packets out of order, lost, duplicated and NAKed, and the answers
// each side gives to them.

#include <gtest/gtest.h>

#include <map>

#include "support/file_contents.h"
#include "support/program_with_peer.h"

namespace varlin {
namespace {

using testing::kBasicInitParams;
using testing::ProgramWithPeer;
using testing::readFile;
using testing::Session;

// The window alone: normal packets and the one-character check, as the
// peer played here has them.
constexpr std::string_view kWindowAlone = "set block-check-type 1\rset transfer long-packets 0\r";

// The nine fields, then CAPAS with the window bit, WINDO and blank MAXLX.
std::string initWithWindow(char windo) { return std::string(kBasicInitParams) + "$" + windo + "  "; }

// A receiver offered window 31 answers the Send-Init with its own offer
// and the file header of DATA.TXT with an ACK. What comes before RECEIVE
// has opened the line is lost, and RECEIVE then asks for it with a NAK:
// the S goes again until it is answered, and the answers to repeats are
// skipped.
void openWindowedFile(ProgramWithPeer& program) {
  std::optional<testing::PeerPacket> init;
  for (int i = 0; i < 20 && (!init || init->type == 'N'); ++i) {
    program.peer.send('S', 0, initWithWindow('?'));
    init = program.peer.read(1, std::chrono::milliseconds(250));
  }
  ASSERT_TRUE(init && init->type == 'Y');
  EXPECT_EQ(init->data, initWithWindow('?'));
  program.peer.send('F', 1, "DATA.TXT");
  auto header = program.peer.read();
  while (header && header->type == 'Y' && header->seq == 0) header = program.peer.read();
  ASSERT_TRUE(header && header->type == 'Y' && header->seq == 1);
}

// The other end goes away in the middle of a file: the transfer fails, and
// the driver's message stands in the Last error field, not over the labels.
TEST(TransferWindow, LineLostDuringAFileIsTheLastError) {
  ProgramWithPeer program(std::string(kWindowAlone) + "set transfer window 31\rreceive\r");
  ASSERT_NO_FATAL_FAILURE(openWindowedFile(program));
  program.peer.send('D', 2, "aaa");
  ASSERT_TRUE(program.peer.read());
  program.end();
  EXPECT_EQ(program.session.row(6), "           Receiving: Failed") << program.session.screen();
  EXPECT_TRUE(program.session.row(10).starts_with("          Last error: ?Lost the line to COM1 ("))
      << program.session.screen();
}

// Without SET TIMER ON nothing times out: every answer is one the test
// asked for.
TEST(TransferWindow, ReceiverKeepsOutOfOrderPacketsAndAsksForEachGapOnce) {
  ProgramWithPeer program(std::string(kWindowAlone) + "set transfer window 31\rreceive\r");
  ASSERT_NO_FATAL_FAILURE(openWindowedFile(program));

  struct Step {
    const char* what;
    char type;
    int seq;
    const char* data;
    std::vector<std::pair<char, int>> answers;
  };
  const Step steps[] = {
      {"in order", 'D', 2, "aaa", {{'Y', 2}}},
      {"3 lost", 'D', 4, "ccc", {{'Y', 4}, {'N', 3}}},
      {"a duplicate", 'D', 4, "ccc", {{'Y', 4}}},
      {"the gap asked for already", 'D', 5, "ddd", {{'Y', 5}}},
      {"the gap filled", 'D', 3, "bbb", {{'Y', 3}}},
      {"one written already, its ACK lost", 'D', 2, "aaa", {{'Y', 2}}},
      {"end of file", 'Z', 6, "", {{'Y', 6}}},
      {"end of batch", 'B', 7, "", {{'Y', 7}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    program.peer.send(step.type, step.seq, step.data);
    for (const auto& [type, seq] : step.answers) {
      const auto answer = program.peer.read();
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->type, type);
      EXPECT_EQ(answer->seq, seq);
    }
  }
  ASSERT_TRUE(program.endsByItself(std::chrono::seconds(10)));
  EXPECT_EQ(program.session.row(6), "           Receiving: Completed");
  EXPECT_EQ(readFile(program.session.dir.path() / "DATA.TXT"), "aaabbbcccddd");
}

// A window of 4: an ACK lost in the middle of it (the packet goes again
// once answers to packets sent after it show it), a NAK for a packet
// acknowledged out of order and for one acknowledged long ago, and a late
// ACK read past at the end of the file.
TEST(TransferWindow, SenderResendsWhatIsAskedAndOnlyThat) {
  std::string contents;
  for (int i = 0; i < 2000; ++i) contents += static_cast<char>('a' + i % 26);
  ProgramWithPeer program(std::string(kWindowAlone) + "set timer on\rset send timeout 2\rset transfer window 4\rsend data.txt\r",
                          [&](Session& s) { s.dir.write("data.txt", contents); });
  auto& peer = program.peer;
  const auto init = peer.read();
  ASSERT_TRUE(init && init->type == 'S');
  EXPECT_EQ(init->data, initWithWindow('$'));
  peer.send('Y', 0, initWithWindow('$'));
  const auto header = peer.read();
  ASSERT_TRUE(header && header->type == 'F' && header->seq == 1);
  peer.send('Y', 1, "");

  std::map<int, std::string> received;
  auto expectData = [&](int seq) {
    const auto packet = peer.read();
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->type, 'D');
    EXPECT_EQ(packet->seq, seq);
    if (received.contains(packet->seq)) {
      EXPECT_EQ(received[packet->seq], packet->data) << "sent again changed";
    }
    received[packet->seq] = packet->data;
  };
  struct Step {
    const char* what;
    char answer;  // 0: none, the sender times out
    int seq;
    std::vector<int> sent;  // the Data packets that follow
  };
  const Step steps[] = {
      {"the window filled", 0, 0, {2, 3, 4, 5}},
      {"one new packet per answer", 'Y', 2, {6}},
      {"3's ACK lost: 4 acknowledged, no room; 3 is left to a NAK", 'Y', 4, {}},
      {"5 acknowledged: 3, sent two before it, goes again", 'Y', 5, {3}},
      {"a NAK for 4, acknowledged but in the window", 'N', 4, {4}},
      {"a time-out: the oldest not acknowledged", 0, 0, {3}},
      {"3 acknowledged: the window slides past 5", 'Y', 3, {7}},
      {"a NAK for 2, acknowledged long ago", 'N', 2, {8}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.answer) peer.send(step.answer, step.seq, "");
    for (const int seq : step.sent) expectData(seq);
  }
  // The rest acknowledged as it comes; 6, 7 and 8 too.
  for (const int seq : {6, 7, 8}) peer.send('Y', seq, "");
  std::optional<testing::PeerPacket> packet;
  while ((packet = peer.read()) && packet->type == 'D') {
    received[packet->seq] = packet->data;
    peer.send('Y', packet->seq, "");
  }
  ASSERT_TRUE(packet);
  ASSERT_EQ(packet->type, 'Z');
  peer.send('Y', packet->seq - 1, "");  // late
  peer.send('Y', packet->seq, "");
  const auto batchEnd = peer.read();
  ASSERT_TRUE(batchEnd);
  EXPECT_EQ(batchEnd->type, 'B') << "the late ACK cost an attempt";
  peer.send('Y', batchEnd->seq, "");
  ASSERT_TRUE(program.endsByItself(std::chrono::seconds(10)));
  EXPECT_EQ(program.session.row(6), "             Sending: Completed");
  std::string sent;
  for (const auto& [seq, data] : received) sent += data;
  EXPECT_EQ(sent, contents);
}

}  // namespace
}  // namespace varlin
