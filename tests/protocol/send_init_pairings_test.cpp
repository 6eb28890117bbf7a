// A program at its defaults against peers played packet by packet, each
// offering another Send-Init: what the program offers and answers, the
// values it settles, and the conversation that follows (the check every
// packet carries, stop-and-wait or a window, normal or long packets).

#include <gtest/gtest.h>

#include <string>

#include "support/file_contents.h"
#include "support/program_with_peer.h"
#include "support/side_settings.h"

namespace varlin {
namespace {

using testing::kBasicInitParams;
using testing::kBasicSettings;
using testing::kDefaultInitParams;
using testing::PeerPacket;
using testing::ProgramWithPeer;
using testing::randomBytes;
using testing::Session;

struct Peer {
  const char* name;
  std::string block;        // its Send-Init, and its answer to ours
  std::string ourAnswer;    // what the program answers that Send-Init with
  std::uint8_t checkType;   // settled
  std::uint8_t window;      // settled, 1 for none
  std::uint16_t longX;      // settled, 0 for none
  std::uint8_t packetLen;   // the normal packet length settled
};

const Peer kPeers[] = {
    {"at the basic values", std::string(kBasicInitParams), std::string(kBasicInitParams), 1, 1, 0, 94},
    {"with the extension", std::string(kDefaultInitParams), std::string(kDefaultInitParams), 3, 31, 9024, 94},
    {"asking for block check 2 only", "~- @-#Y2~", std::string(kBasicInitParams), 1, 1, 0, 94},
    // The rest take their defaults: no 8-bit prefix, check 1, no repeat
    // counts (this side's answer offers none, a blank REPT).
    {"sending five fields", "~- @-", "~- @-#Y1 ", 1, 1, 0, 94},
};

// The program's Send-Init, and its whole line at the basic values: the
// nine fields and the one-character check, as a peer of the nine fields
// expects them byte for byte.
TEST(SendInitPairings, WhatTheProgramOffers) {
  struct Case {
    std::string_view settings;
    std::string_view block;
    std::string line;
  };
  const Case cases[] = {
      {"", kDefaultInitParams, "\x01\x30 S~- @-#Y3~&?~~J\r"},
      {kBasicSettings, kBasicInitParams, "\x01, S~- @-#Y1~\"\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    ProgramWithPeer program(std::string(c.settings) + "send data.bin\r",
                            [](Session& s) { s.dir.write("data.bin", "x"); });
    const auto init = program.peer.read();
    ASSERT_TRUE(init);
    EXPECT_EQ(init->type, 'S');
    EXPECT_EQ(init->data, c.block);
    EXPECT_EQ(init->line, c.line);
  }
}

// The peer as receiver: the program's S answered with the peer's block,
// then the file taken packet by packet, every one read under the settled
// check (a packet under another would not verify and never arrive).
TEST(SendInitPairings, SendingSettlesAndConverses) {
  const std::string contents = randomBytes(120000, 31);
  for (const Peer& peer : kPeers) {
    SCOPED_TRACE(peer.name);
    ProgramWithPeer program("send data.bin\r", [&](Session& s) { s.dir.write("data.bin", contents); });
    const auto init = program.peer.read();
    ASSERT_TRUE(init && init->type == 'S');
    EXPECT_EQ(init->data, kDefaultInitParams);
    program.peer.send('Y', 0, peer.block);
    program.peer.longPackets = peer.longX;

    const auto header = program.peer.read(peer.checkType);
    ASSERT_TRUE(header && header->type == 'F') << "the file header under check " << int(peer.checkType);
    const LinkParams& link = program.session.program.link;
    EXPECT_EQ(link.blockCheckType, peer.checkType);
    EXPECT_EQ(link.windowInUse, peer.window);
    EXPECT_EQ(link.longPacketsInUse, peer.longX);
    EXPECT_EQ(link.sendPacketLen, peer.packetLen);
    program.peer.send('Y', header->seq, "", peer.checkType);

    // The first Data packet; with a window the next comes before it is
    // answered, stop-and-wait never.
    const auto first = program.peer.read(peer.checkType);
    ASSERT_TRUE(first && first->type == 'D');
    const auto ahead = program.peer.read(peer.checkType, std::chrono::milliseconds(300));
    EXPECT_EQ(ahead.has_value(), peer.window > 1);
    std::size_t longest = first->line.size();
    auto answer = [&](const PeerPacket& packet) {
      longest = std::max(longest, packet.line.size());
      program.peer.send('Y', packet.seq, "", peer.checkType);
    };
    answer(*first);
    if (ahead) answer(*ahead);
    std::optional<PeerPacket> packet;
    while ((packet = program.peer.read(peer.checkType)) && packet->type == 'D') answer(*packet);
    ASSERT_TRUE(packet && packet->type == 'Z');
    answer(*packet);
    const auto end = program.peer.read(peer.checkType);
    ASSERT_TRUE(end && end->type == 'B');
    answer(*end);
    ASSERT_TRUE(program.endsByItself(std::chrono::seconds(10)));
    EXPECT_EQ(program.session.row(6), "             Sending: Completed");
    // A normal packet is at most 96 characters with its MARK and CR; long
    // ones grow towards what was settled (with a window, from a window's
    // worth at the normal length).
    if (peer.longX == 0) {
      EXPECT_LE(longest, 96u);
    } else {
      EXPECT_GT(longest, 1000u);
      EXPECT_LE(longest, peer.longX + 9u);
    }
  }
}

// The peer as sender: its S answered with the program's block, the file
// sent stop-and-wait under the settled check, the program acknowledging
// each packet under it.
TEST(SendInitPairings, ReceivingAnswersAndSettles) {
  for (const Peer& peer : kPeers) {
    SCOPED_TRACE(peer.name);
    ProgramWithPeer program("receive\r");
    // What comes before RECEIVE has opened the line is lost: the S goes
    // again until it is answered.
    std::optional<PeerPacket> ack;
    for (int i = 0; i < 20 && !ack; ++i) {
      program.peer.send('S', 0, peer.block);
      ack = program.peer.read(1, std::chrono::milliseconds(250));
      // A NAK for packet 0 asks again for what the open threw away.
      while (ack && ack->type == 'N') ack = program.peer.read(1, std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(ack && ack->type == 'Y');
    EXPECT_EQ(ack->data, peer.ourAnswer);
    auto exchange = [&](char type, int seq, std::string_view data) {
      program.peer.send(type, seq, data, peer.checkType);
      auto reply = program.peer.read(peer.checkType);
      // Answers to the repeated S come first.
      while (reply && reply->type == 'Y' && reply->seq == 0 && seq != 0) reply = program.peer.read(peer.checkType);
      ASSERT_TRUE(reply) << type << " not answered under check " << int(peer.checkType);
      EXPECT_EQ(reply->type, 'Y') << type;
      EXPECT_EQ(reply->seq, seq) << type;
    };
    exchange('F', 1, "DATA.TXT");
    const LinkParams& link = program.session.program.link;
    EXPECT_EQ(link.blockCheckType, peer.checkType);
    EXPECT_EQ(link.windowInUse, peer.window);
    EXPECT_EQ(link.longPacketsInUse, peer.longX);
    exchange('D', 2, "Hello, ");
    exchange('D', 3, "world.");
    exchange('Z', 4, "");
    exchange('B', 5, "");
    ASSERT_TRUE(program.endsByItself(std::chrono::seconds(10)));
    EXPECT_EQ(testing::readFile(program.session.dir.path() / "DATA.TXT"), "Hello, world.");
  }
}

}  // namespace
}  // namespace varlin
