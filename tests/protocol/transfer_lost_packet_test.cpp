// Lost packets on the line: the machines recover by their retry rules.

#include <gtest/gtest.h>

#include <set>


#include "support/file_contents.h"
#include "support/relayed_pair.h"
#include "support/side_settings.h"

namespace varlin {
namespace {

using testing::Direction;
using testing::kPairings;
using testing::readFile;
using testing::RelayedPair;

constexpr std::string_view kTimers = "set timer on\rset send timeout 1\r";
// The CRC with stop-and-wait and normal packets.
constexpr std::string_view kCheck3Alone = "set block-check-type 3\rset transfer window 1\rset transfer long-packets 0\r";

// Each side's settings after the timers.
class TransferLostPacket : public ::testing::TestWithParam<testing::Pairing> {
 protected:
  std::string sender(std::string_view command) const {
    return std::string(kTimers) + std::string(GetParam().first) + std::string(command);
  }
  std::string receiver(std::string_view command) const {
    return std::string(kTimers) + std::string(GetParam().second) + std::string(command);
  }
};

const testing::Pairing kCheck3Sides[] = {
    {"the_CRC_alone", kCheck3Alone, kCheck3Alone},
    {"both_at_the_defaults", "", ""},
};


// The type letter of a packet line (MARK LEN SEQ TYPE ...), after any pads.
char typeOf(const std::string& line) {
  const auto mark = line.find('\x01');
  return mark != std::string::npos && mark + 3 < line.size() ? line[mark + 3] : 0;
}
char seqOf(const std::string& line) {
  const auto mark = line.find('\x01');
  return mark != std::string::npos && mark + 2 < line.size() ? line[mark + 2] : 0;
}
char lenOf(const std::string& line) {
  const auto mark = line.find('\x01');
  return mark != std::string::npos && mark + 1 < line.size() ? line[mark + 1] : 0;
}

// Both sides ask for the CRC: with the rest basic, and at the defaults.
class LostAckToTheSendInit : public TransferLostPacket {};
INSTANTIATE_TEST_SUITE_P(Check3, LostAckToTheSendInit, ::testing::ValuesIn(kCheck3Sides), testing::PairingName());

TEST_P(LostAckToTheSendInit, IsAnsweredAgainAndTheCheckTypeHolds) {
  // The extension's four fields as well when both offer it.
  const int answerFields = GetParam().first.empty() ? 13 : 9;
  int acksToSendInit = 0;
  RelayedPair pair(sender("send data.bin\r"), receiver("receive\r"),
                   [&](Direction direction, const std::string& line) {
                     // The receiver's first ACK (to the S packet) is lost.
                     if (direction == Direction::BtoA && typeOf(line) == 'Y' && acksToSendInit++ == 0)
                       return false;
                     return true;
                   });
  const std::string contents(3000, 'q');
  pair.a.dir.write("data.bin", contents + "end");
  pair.run();
  EXPECT_EQ(pair.a.row(6), "             Sending: Completed");
  EXPECT_EQ(pair.b.row(6), "           Receiving: Completed");
  EXPECT_EQ(readFile(pair.b.dir.path() / "DATA.BIN"), contents + "end");

  // The repeated ACK goes with the one-character check the sender reads an
  // S answer with, and still announces type 3 (field CHKT); every packet
  // after it keeps the three-character CRC: an empty ACK is LEN "%" (n = 5),
  // never "#" (n = 3).
  const auto lines = pair.lines();
  int initAcks = 0, laterAcks = 0;
  for (const auto& [direction, line] : lines) {
    if (direction != Direction::BtoA || typeOf(line) != 'Y') continue;
    if (initAcks < 1) {
      ++initAcks;
      const auto mark = line.find('\x01');
      ASSERT_NE(mark, std::string::npos);
      EXPECT_EQ(line[mark + 1], ' ' + 2 + answerFields + 1) << "a repeated ACK with a 1-character check";
      EXPECT_EQ(line[mark + 4 + 7], '3') << "CHKT of the repeated ACK";
      continue;
    }
    ++laterAcks;
    EXPECT_NE(lenOf(line), '#') << "a one-character check after the repeated ACK";
  }
  EXPECT_EQ(initAcks, 1);
  EXPECT_GT(laterAcks, 0);
}

INSTANTIATE_TEST_SUITE_P(Pairings, TransferLostPacket, ::testing::ValuesIn(kPairings), testing::PairingName());
INSTANTIATE_TEST_SUITE_P(Check3, TransferLostPacket, ::testing::Values(kCheck3Sides[0]), testing::PairingName());

TEST_P(TransferLostPacket, LostDataAndAcksAreRetried) {
  int count = 0;
  char lastFromSender = 0;
  std::set<char> dataLost, acksLost;
  RelayedPair pair(sender("send data.bin\r"), receiver("receive\r"),
                   [&](Direction direction, const std::string& line) {
                     // Every seventh D packet and every fifth ACK of a D go
                     // missing, each packet's at most once: which lines
                     // fall on those counts is timing, and the same packet
                     // lost five times would be a fair failure. (The ACK of
                     // the B packet is the one loss no retry can mend: the
                     // receiver has finished.)
                     const char type = typeOf(line);
                     const char seq = seqOf(line);
                     ++count;
                     if (direction == Direction::AtoB) {
                       lastFromSender = type;
                       return !(type == 'D' && count % 7 == 0 && dataLost.insert(seq).second);
                     }
                     return !(type == 'Y' && lastFromSender == 'D' && count % 5 == 0 && acksLost.insert(seq).second);
                   });
  std::string contents;
  for (int i = 0; i < 4000; ++i) contents += static_cast<char>('a' + i % 26);
  pair.a.dir.write("data.bin", contents);
  pair.run();
  EXPECT_EQ(pair.a.row(6), "             Sending: Completed") << pair.a.screen() << pair.b.screen();
  EXPECT_EQ(readFile(pair.b.dir.path() / "DATA.BIN"), contents);
  EXPECT_GT(pair.a.program.packet.retryCount + pair.b.program.packet.retryCount, 0u);
}

}  // namespace
}  // namespace varlin
