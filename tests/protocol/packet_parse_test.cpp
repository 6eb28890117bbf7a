#include "protocol/packet_parse.h"

#include <gtest/gtest.h>

#include "bytes.h"
#include "protocol/block_check.h"
#include "protocol/long_packets.h"
#include "protocol/packet_frame.h"
#include "support/side_settings.h"

namespace varlin {
namespace {

using test::Bytes;
using test::bytes;
using test::concat;

// A packet from MARK through EOL, its check made with `checkType`.
Bytes packet(std::uint8_t seq, char type, const std::string& field, std::uint8_t checkType) {
  const std::uint8_t k = checkLengthOf(checkType);
  std::string chars;
  chars += static_cast<char>(32 + 2 + field.size() + k);
  chars += static_cast<char>(32 + seq);
  chars += type;
  chars += field;
  const BlockCheck check = blockCheckOf(checkType, bytes(chars));
  return bytes("\x01" + chars + std::string(check.chars.begin(), check.chars.begin() + check.length) + "\r");
}

// A long packet: blank LEN, SEQ, TYPE, LENX1, LENX2, HCHECK, data, check.
// `x` overrides the length the header gives, `hcheckDelta` damages HCHECK.
Bytes longPacket(std::uint8_t seq, char type, const std::string& field, std::uint8_t checkType, int x = -1,
                 int hcheckDelta = 0) {
  const std::uint8_t k = checkLengthOf(checkType);
  const std::size_t length = x >= 0 ? static_cast<std::size_t>(x) : field.size() + k;
  std::string chars = " ";
  chars += static_cast<char>(32 + seq);
  chars += type;
  chars += static_cast<char>(32 + length / 95);
  chars += static_cast<char>(32 + length % 95);
  chars += static_cast<char>(blockCheckOf(1, bytes(chars)).chars[0] + hcheckDelta);
  chars += field;
  const BlockCheck check = blockCheckOf(checkType, bytes(chars));
  return bytes("\x01" + chars + std::string(check.chars.begin(), check.chars.begin() + check.length) + "\r");
}

class Parsing : public ::testing::Test {
 protected:
  std::optional<std::uint8_t> parse(const Bytes& line) { return parsePacketLine(line, link, state, data); }
  std::string field() const { return std::string(data.begin(), data.begin() + state.pktDataLen); }

  LinkParams link = testing::basicLink();
  PacketState state;
  PacketData data{};
};

TEST_F(Parsing, GoodPacketGivesTypeSeqAndTerminatedData) {
  EXPECT_EQ(parse(packet(5, 'D', "AB", 1)), 'D');
  EXPECT_EQ(state.pktSeq, 5);
  EXPECT_EQ(field(), "AB");
  EXPECT_EQ(data[2], 0);
}

TEST_F(Parsing, KnownLineFromTheWire) {
  EXPECT_EQ(parse(bytes("\x01%%DAB1\r")), 'D');
  EXPECT_EQ(field(), "AB");
}

TEST_F(Parsing, GarbageBeforeMarkAndAfterCheckIsIgnored) {
  link.blockCheckType = 3;
  Bytes line = concat(bytes("noise"), packet(9, 'D', "hello", 3));
  line.insert(line.end() - 1, {'x', 'y'});
  EXPECT_EQ(parse(line), 'D');
  EXPECT_EQ(field(), "hello");
}

// A one-character check passes one shifted packet in 64. The wire's line is
// a Send-Init's answer that came with its TIME doubled: LEN still fitted,
// the wrong character stood where the check goes and matched it, and the
// sender settled a repeat prefix its receiver never agreed to.
TEST_F(Parsing, AfterAOneCharacterCheckTheLineMustEnd) {
  EXPECT_FALSE(parse(bytes("\x01" "0 Y~-- @-#Y3~$?  S\r")).has_value());

  const struct {
    Bytes packet;
    std::uint8_t checkType;  // in force; an S is checked with one character whatever it is
  } cases[] = {
      {packet(0, 'S', "~* @-#Y3~", 1), 3},
      {packet(4, 'D', "hello", 1), 1},
      {packet(4, 'Y', "", 1), 1},
  };
  for (const auto& c : cases) {
    link.blockCheckType = c.checkType;
    EXPECT_TRUE(parse(c.packet).has_value());
    Bytes longer = c.packet;
    longer.insert(longer.end() - 1, 'x');
    EXPECT_FALSE(parse(longer).has_value());
  }
}

TEST_F(Parsing, SecondMarkRestartsTheParse) {
  Bytes truncated = packet(1, 'D', "first packet", 1);
  truncated.resize(6);  // MARK LEN SEQ TYPE and two data characters
  EXPECT_EQ(parse(concat(truncated, packet(2, 'D', "second", 1))), 'D');
  EXPECT_EQ(state.pktSeq, 2);
  EXPECT_EQ(field(), "second");
}

TEST_F(Parsing, MarkAsLenRestartsToo) {
  Bytes line = packet(3, 'Y', "", 1);
  line.insert(line.begin(), 1);
  EXPECT_EQ(parse(line), 'Y');
}

TEST_F(Parsing, SeqIsTakenWithoutRangeTest) {
  Bytes line = packet(0, 'Y', "", 1);
  line[2] = '~';
  line[4] = blockCheckOf(1, Bytes(line.begin() + 1, line.begin() + 4)).chars[0];
  EXPECT_EQ(parse(line), 'Y');
  EXPECT_EQ(state.pktSeq, 94);
}

TEST_F(Parsing, BadLines) {
  Bytes damagedCheck = packet(4, 'D', "data", 1);
  damagedCheck[damagedCheck.size() - 2] ^= 1;
  Bytes damagedData = packet(4, 'D', "data", 2);
  damagedData[5] = 'X';
  Bytes endInside = packet(4, 'D', "data", 1);
  endInside[6] = 13;
  Bytes lenTooLarge = packet(4, 'D', "", 1);
  lenTooLarge[1] = 127;  // n = 95
  Bytes lenControl = packet(4, 'D', "", 1);
  lenControl[1] = 5;  // wraps to 229
  Bytes lenTooSmall = bytes("\x01\" D!\r");  // n = 2 leaves no room for the check
  Bytes cutShort = packet(4, 'D', "data", 1);
  cutShort.resize(cutShort.size() - 3);  // no end of line either

  struct Case {
    const char* what;
    Bytes line;
    std::uint8_t checkType = 1;
  } cases[] = {
      {"damaged check", damagedCheck},
      {"damaged data, type 2", damagedData, 2},
      {"end of line inside", endInside},
      {"n above 94", lenTooLarge},
      {"LEN a control character", lenControl},
      {"n below 2 + k", lenTooSmall},
      {"no mark", bytes("# Y>\r")},
      {"end of line alone", bytes("\r")},
      {"line cut short", cutShort},
      {"empty", Bytes{}},
  };
  for (const auto& c : cases) {
    link.blockCheckType = c.checkType;
    EXPECT_FALSE(parse(c.line).has_value()) << c.what;
  }
}

TEST_F(Parsing, SendInitIsAlwaysVerifiedWithTypeOne) {
  link.blockCheckType = 3;
  EXPECT_EQ(parse(packet(0, 'S', "~- @-#Y3~", 1)), 'S');
  EXPECT_EQ(field(), "~- @-#Y3~");
  EXPECT_EQ(link.blockCheckType, 1);
}

TEST_F(Parsing, NakIsVerifiedWithTheChecksAfterItsType) {
  for (std::uint8_t k : {1, 2, 3}) {
    link.blockCheckType = 1;
    EXPECT_EQ(parse(packet(7, 'N', "", k)), 'N') << int(k);
    EXPECT_EQ(state.pktDataLen, 0);
    EXPECT_EQ(link.blockCheckType, k) << "the packets that follow use the NAK's check";
  }
}

TEST_F(Parsing, NakWithFourCheckCharactersIsBad) {
  Bytes line = packet(7, 'N', "", 3);
  line[1] += 1;
  line.insert(line.end() - 1, '!');
  EXPECT_FALSE(parse(line).has_value());
  EXPECT_EQ(link.blockCheckType, 1);
}

// A damaged S or N packet must not change the check of the rest of the transfer.
TEST_F(Parsing, DamagedPacketLeavesBlockCheckTypeAlone) {
  struct Case {
    const char* what;
    std::uint8_t before;
    Bytes line;
  } cases[] = {
      {"S with damaged check", 3, packet(0, 'S', "~- @-#Y3~", 1)},
      {"N with damaged two-character check", 1, packet(3, 'N', "", 2)},
      {"N with damaged CRC", 2, packet(3, 'N', "", 3)},
  };
  for (auto& c : cases) {
    c.line[c.line.size() - 2] ^= 1;
    link.blockCheckType = c.before;
    EXPECT_FALSE(parse(c.line).has_value()) << c.what;
    EXPECT_EQ(link.blockCheckType, c.before) << c.what;
  }
}

TEST_F(Parsing, LargestPacketOfEachCheckType) {
  for (std::uint8_t k : {1, 2, 3}) {
    link.blockCheckType = k;
    const std::string text(91 - (k - 1), 'Q');
    const Bytes line = packet(1, 'D', text, k);
    ASSERT_EQ(line.size(), 97u);
    EXPECT_EQ(parse(line), 'D');
    EXPECT_EQ(field(), text);
  }
}

TEST_F(Parsing, MarkAndEndOfLineFollowTheSettings) {
  link.recvSoh = 2;
  Bytes line = packet(1, 'Y', "", 1);
  EXPECT_FALSE(parse(line).has_value());
  line[0] = 2;
  EXPECT_EQ(parse(line), 'Y');
}

TEST_F(Parsing, LongPacketsOnlyWhileInUse) {
  const std::string text(3000, 'a');
  link.blockCheckType = 3;
  EXPECT_FALSE(parse(longPacket(7, 'D', text, 3)));
  link.longPacketsSetting = 9024;
  link.longPacketsInUse = 9024;
  ASSERT_EQ(parse(longPacket(7, 'D', text, 3)), 'D');
  EXPECT_EQ(state.pktSeq, 7);
  EXPECT_EQ(field(), text);
  // Normal packets read as before.
  EXPECT_EQ(parse(packet(8, 'Y', "", 3)), 'Y');
}

TEST_F(Parsing, LongPacketsThatAreRefused) {
  link.blockCheckType = 3;
  link.longPacketsSetting = 2000;
  link.longPacketsInUse = 2000;
  const std::string field(500, 'b');
  struct Case {
    const char* name;
    Bytes line;
  };
  Bytes cut = longPacket(1, 'D', field, 3);
  cut.erase(cut.begin() + 100, cut.end() - 1);
  const Case cases[] = {
      {"wrong HCHECK", longPacket(1, 'D', field, 3, -1, 1)},
      {"X above this side's L", longPacket(1, 'D', std::string(1998, 'c'), 3)},
      {"X below the check length", longPacket(1, 'D', "", 3, 2)},
      {"X beyond what arrived", longPacket(1, 'D', field, 3, 600)},
      {"cut short", cut},
      {"long S", longPacket(0, 'S', field, 1)},
      {"long I", longPacket(0, 'I', field, 3)},
      {"long N", longPacket(1, 'N', "", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(parse(c.line));
  }
  EXPECT_EQ(parse(longPacket(1, 'D', std::string(1997, 'c'), 3)), 'D');  // X = 2000
}

// SET TRANSFER LONG-PACKETS 0 after an exchange that settled them: the
// line limit, the parser and the framing are back to normal packets at once.
TEST_F(Parsing, LongPacketsEndWhenTurnedOff) {
  link.blockCheckType = 3;
  link.longPacketsInUse = 9024;
  link.longPacketsSetting = 0;
  EXPECT_EQ(packetLineLimit(link), kMaxPacketChars);
  EXPECT_FALSE(parse(longPacket(1, 'D', std::string(500, 'd'), 3)));
  EXPECT_EQ(parse(packet(1, 'D', std::string(89, 'd'), 3)), 'D');
  state.pktDataLen = 500;
  OutgoingPacket out;
  framePacket(link, state, 'D', data, out);
  EXPECT_EQ(out.packetLength, kMaxPacketChars);
}

// Frame and parse agree: a Data field, or a file header's name, that a
// normal packet cannot hold goes long, anything else as before.
TEST(LongFraming, DataTooLongForANormalPacketGoesLongAndParsesBack) {
  LinkParams link;
  link.blockCheckType = 3;
  link.longPacketsSetting = 9024;
  link.longPacketsInUse = 9024;
  struct Case {
    char type;
    std::size_t length;
    bool goesLong;
  };
  for (const Case c : {Case{'D', 75, false}, Case{'D', 76, true}, Case{'D', 9021, true}, Case{'F', 75, false},
                       Case{'F', 90, true}, Case{'Y', 90, false}}) {
    SCOPED_TRACE(::testing::Message() << c.type << c.length);
    PacketState state;
    state.pktSeq = 9;
    state.pktDataLen = static_cast<std::uint16_t>(c.length);
    PacketData data{};
    for (std::size_t i = 0; i < c.length; ++i) data[i] = static_cast<std::uint8_t>('A' + i % 26);
    OutgoingPacket out;
    framePacket(link, state, static_cast<std::uint8_t>(c.type), data, out);
    EXPECT_EQ(out.packet()[1] == ' ', c.goesLong);
    LinkParams reader = link;
    PacketState got;
    PacketData gotData{};
    ASSERT_EQ(parsePacketLine(out.packet(), reader, got, gotData), c.type);
    EXPECT_EQ(got.pktDataLen, c.goesLong ? c.length : std::min<std::size_t>(c.length, 89));
    EXPECT_EQ(got.pktSeq, 9);
  }
  // Under the one-character check a long packet stays within 500.
  link.blockCheckType = 1;
  PacketState state;
  state.pktDataLen = 3000;
  PacketData data{};
  data.fill('z');
  OutgoingPacket out;
  framePacket(link, state, 'D', data, out);
  EXPECT_EQ(out.dataSent, 499u);
}

}  // namespace
}  // namespace varlin
