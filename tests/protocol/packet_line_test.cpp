#include "protocol/packet_line.h"

#include <gtest/gtest.h>

#include "bytes.h"

namespace varlin {
namespace {

using test::Bytes;
using test::bytes;
using test::concat;
using Fed = PacketLineCollector::Fed;

// Feeds characters until a line completes; returns how many were used, or
// the whole input when none completed.
std::size_t feedUntilLine(PacketLineCollector& collector, const Bytes& input) {
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (collector.feed(input[i]) == Fed::LineComplete) return i + 1;
  }
  return input.size();
}

Bytes fullLengthPacket() {  // MARK, LEN '~', 94 characters, EOL
  return concat(bytes("\x01~"), concat(Bytes(94, 'D'), bytes("\r")));
}

class Collecting : public ::testing::Test {
 protected:
  std::string lineText() const { return std::string(collector.line().begin(), collector.line().end()); }
  PacketLineCollector collector{1, 13};
};

TEST_F(Collecting, LineEndsWithItsEndOfLineIncluded) {
  const Bytes input = bytes("\x01# Y>\r\x01more");
  EXPECT_EQ(feedUntilLine(collector, input), 6u);
  EXPECT_EQ(lineText(), "\x01# Y>\r");
}

TEST_F(Collecting, EndOfLineAloneIsNoLine) {
  EXPECT_EQ(collector.feed(13), Fed::Pending);
  EXPECT_EQ(collector.feed(13), Fed::Pending);
  feedUntilLine(collector, bytes("\x01# Y>\r"));
  EXPECT_EQ(lineText(), "\x01# Y>\r");
}

TEST_F(Collecting, LineWithoutMarkStillEndsTheRead) {
  EXPECT_EQ(feedUntilLine(collector, bytes("garbage\r")), 8u);
  EXPECT_EQ(lineText(), "\r");
  EXPECT_EQ(collector.skippedBeforeMark(), 7u);
}

TEST_F(Collecting, FullLengthPacketIsKept) {
  const Bytes packet = fullLengthPacket();
  ASSERT_EQ(packet.size(), kMaxPacketChars);
  EXPECT_EQ(feedUntilLine(collector, packet), packet.size());
  EXPECT_EQ(collector.line().size(), kMaxPacketChars);
}

TEST_F(Collecting, PadsBeforeTheMarkDoNotCountAgainstTheLimit) {
  const Bytes input = concat(Bytes(99, 0x7F), fullLengthPacket());
  EXPECT_EQ(feedUntilLine(collector, input), input.size());
  EXPECT_EQ(collector.line().size(), kMaxPacketChars);
  EXPECT_EQ(collector.line()[0], 1);
  EXPECT_EQ(collector.skippedBeforeMark(), 99u);
}

TEST_F(Collecting, NinetyEighthCharacterDropsTheLineAndTheNextIsReadNormally) {
  Bytes overlong = fullLengthPacket();
  overlong.insert(overlong.end() - 1, 'D');  // end of line would be the 98th
  const Bytes input = concat(overlong, bytes("\x01# Y>\r"));
  EXPECT_EQ(feedUntilLine(collector, input), input.size());
  EXPECT_EQ(lineText(), "\x01# Y>\r");
}

// While long packets are in use the limit is the one given: a line of
// exactly that many characters is kept, one more drops it.
TEST(CollectingLong, LimitGrowsToTheOneGiven) {
  constexpr std::size_t kLimit = 2008;
  for (const std::size_t size : {kLimit, kLimit + 1}) {
    PacketLineCollector collector(1, 13, kLimit);
    const Bytes line = concat(bytes("\x01"), concat(Bytes(size - 2, 'D'), bytes("\r")));
    for (std::uint8_t c : line) collector.feed(c);
    EXPECT_EQ(collector.line().size(), size == kLimit ? kLimit : 0u) << size;
  }
}

TEST_F(Collecting, EndlessInputWithoutEndOfLineStaysBounded) {
  for (int i = 0; i < 100000; ++i) {
    ASSERT_EQ(collector.feed(static_cast<std::uint8_t>(i % 2 ? 1 : 'A')), Fed::Pending);
    ASSERT_LT(collector.line().size(), kMaxPacketChars);
  }
}

// Runs of any size collect the same line as single characters do, take
// nothing past its end of line, and mask every character they feed.
TEST(CollectingRuns, RunsCollectWhatCharactersDo) {
  struct Case {
    const char* name;
    Bytes input;
  };
  Bytes overlong = fullLengthPacket();
  overlong.insert(overlong.end() - 1, 'D');
  const Case cases[] = {
      {"line then more", bytes("\x01# Y>\r\x01more")},
      {"end of line alone first", bytes("\r\r\x01# Y>\r")},
      {"garbage without mark", bytes("garbage\r")},
      {"pads before a full packet", concat(Bytes(99, 0x7F), fullLengthPacket())},
      {"overlong then a line", concat(overlong, bytes("\x01# Y>\r"))},
      {"no end of line", bytes("xx\x01# Y")},
  };
  for (const Case& c : cases) {
    PacketLineCollector single{1, 13};
    const std::size_t used = feedUntilLine(single, c.input);
    const Bytes expected(single.line().begin(), single.line().end());
    for (const std::size_t runSize : {std::size_t{1}, std::size_t{2}, std::size_t{7}, c.input.size()}) {
      PacketLineCollector runs{1, 13};
      std::size_t taken = 0;
      Fed fed = Fed::Pending;
      while (taken < c.input.size() && fed == Fed::Pending) {
        const std::span<const std::uint8_t> run(c.input.data() + taken, std::min(runSize, c.input.size() - taken));
        const PacketLineCollector::FedRun result = runs.feed(run, 0xFF);
        ASSERT_LE(result.taken, run.size()) << c.name;
        if (result.fed == Fed::Pending) {
          ASSERT_EQ(result.taken, run.size()) << c.name;
        }
        taken += result.taken;
        fed = result.fed;
      }
      EXPECT_EQ(taken, used) << c.name << ", runs of " << runSize;
      EXPECT_EQ(Bytes(runs.line().begin(), runs.line().end()), expected) << c.name << ", runs of " << runSize;
      EXPECT_EQ(runs.skippedBeforeMark(), single.skippedBeforeMark()) << c.name;
    }
  }
}

TEST(CollectingRuns, MaskTakesBitSevenOffBeforeTheCharacterIsJudged) {
  PacketLineCollector collector{1, 13};
  const Bytes input = bytes("\x81# Y>\x8D\x01");
  const PacketLineCollector::FedRun result = collector.feed(input, 0x7F);
  EXPECT_EQ(result.fed, Fed::LineComplete);
  EXPECT_EQ(result.taken, 6u);
  const Bytes line(collector.line().begin(), collector.line().end());
  EXPECT_EQ(line, bytes("\x01# Y>\r"));
}

// What a line still needs by its length field: MARK, LEN, what LEN counts
// (after a long packet's header, what LENX1 and LENX2 count), EOL.
TEST(CollectingRuns, CharactersToCompleteFollowTheLengthField) {
  struct Case {
    const char* fed;
    std::size_t limit;
    std::size_t toComplete;
  };
  const Case cases[] = {
      {"", kMaxPacketChars, 0},
      {"\x01", kMaxPacketChars, 0},
      {"\x01#", kMaxPacketChars, 4},
      {"pad\x01# Y", kMaxPacketChars, 2},
      {"\x01~", kMaxPacketChars, 95},
      {"\x01!", kMaxPacketChars, 0},             // LEN too small to be a packet
      {"\x01#abcd", kMaxPacketChars, 0},         // past its length, no end of line
      {"\x01  D!+", 2008, 108},                  // long: X = 1 * 95 + 11
      {"\x01  D!", 2008, 0},                     // LENX2 not there yet
      {"\x01  D!+", kMaxPacketChars, 0},         // longer than the limit
  };
  for (const Case& c : cases) {
    PacketLineCollector collector(1, 13, c.limit);
    collector.feed(bytes(c.fed), 0xFF);
    EXPECT_EQ(collector.charactersToComplete(), c.toComplete) << c.fed;
  }
}

TEST_F(Collecting, ResetStartsAnEmptyLine) {
  feedUntilLine(collector, bytes("xx\x01# Y"));
  collector.reset();
  EXPECT_TRUE(collector.line().empty());
  EXPECT_EQ(collector.skippedBeforeMark(), 0u);
  EXPECT_EQ(collector.feed(13), Fed::Pending);
}

}  // namespace
}  // namespace varlin
