/*
 * Checks the bytes framePacket lays out for sending and that the receiving side can read them
 * back. The link settings choose padding, mark, end of line and check type, while the packet state
 * supplies sequence number and data length. In the result, packet() is the framed packet alone and
 * wire() is what is transmitted, pads included. The last test sends wire() through
 * PacketLineCollector and parsePacketLine, so both directions must agree on the layout.
 */
#include "protocol/packet_frame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bytes.h"
#include "protocol/packet_line.h"
#include "protocol/packet_parse.h"
#include "support/side_settings.h"

namespace varlin {
namespace {

using test::Bytes;
using test::bytes;

// Copied because std::span has no operator== to compare with.
Bytes asBytes(std::span<const std::uint8_t> s) { return Bytes(s.begin(), s.end()); }

class Framing : public ::testing::Test {
 protected:
  // Only the leading bytes are overwritten; those of a longer earlier field stay behind, and
  // pktDataLen is what keeps them out of the packet.
  void setData(const Bytes& field) {
    std::copy(field.begin(), field.end(), data.begin());
    state.pktDataLen = static_cast<std::uint16_t>(field.size());
  }

  LinkParams link = testing::basicLink();
  PacketState state;
  PacketData data{};
  OutgoingPacket out;
};

// LEN counts sequence, type and check characters, so it goes from 3 ('#') to 5 ('%') with the
// check type. For type 1, s = 35 + 32 + 89 = 156; adding its top two bits, 2, and keeping six bits
// gives 30, sent as '>'.
TEST_F(Framing, EmptyAckWithEachCheckType) {
  // s = LEN + 32 + 'Y'; the checks worked by hand.
  struct Case {
    std::uint8_t type;
    const char* packet;
  } cases[] = {
      {1, "\x01# Y>\r"},
      {2, "\x01$ Y\"=\r"},  // s = 157: 2 -> '"', 29 -> '='
      {3, "\x01% Y-;Q\r"},   // CRC of "% Y" is 0xD6F1: 13 -> '-', 27 -> ';', 49 -> 'Q'
  };
  for (const auto& c : cases) {
    link.blockCheckType = c.type;
    framePacket(link, state, 'Y', data, out);
    EXPECT_EQ(asBytes(out.packet()), bytes(c.packet)) << "type " << int(c.type);
    EXPECT_EQ(asBytes(out.wire()), bytes(c.packet));
  }
}

TEST_F(Framing, PadsComeFirstAndAZeroPadDoesNotEndTheWrite) {
  link.sendPadCount = 3;
  link.sendPadChar = 0;
  framePacket(link, state, 'Y', data, out);
  EXPECT_EQ(asBytes(out.wire()), test::concat(Bytes(3, 0), bytes("\x01# Y>\r")));
}

// A zero mark leaves just the pads on the wire; a zero end of line leaves all but that last
// character. A zero pad, by contrast, is sent like any other.
TEST_F(Framing, ZeroMarkOrEndOfLineEndsTransmission) {
  link.sendPadCount = 2;
  link.sendPadChar = 127;
  link.sendSoh = 0;
  framePacket(link, state, 'Y', data, out);
  EXPECT_EQ(asBytes(out.wire()), Bytes(2, 127));

  link.sendSoh = 1;
  link.sendEol = 0;
  framePacket(link, state, 'Y', data, out);
  EXPECT_EQ(asBytes(out.wire()), test::concat(Bytes(2, 127), bytes("\x01# Y>")));
}

TEST_F(Framing, LargestPadCountFits) {
  link.sendPadCount = 255;
  setData(Bytes(128, 'A'));
  framePacket(link, state, 'D', data, out);
  EXPECT_EQ(out.wireLength, 255 + kMaxPacketChars);
}

// LEN reaches at most 94 and also covers sequence, type and check, which leaves 91, 90 or 89 data
// characters for check types 1, 2 and 3.
TEST_F(Framing, OverlongFieldIsCutToWhatLenCanCount) {
  setData(Bytes(128, 'A'));
  for (std::uint8_t type : {1, 2, 3}) {
    link.blockCheckType = type;
    framePacket(link, state, 'E', data, out);
    EXPECT_EQ(out.dataSent, 92 - type);
    EXPECT_EQ(out.packet()[1], '~');
    EXPECT_EQ(out.packetLength, kMaxPacketChars);
  }
}

// The warning is remembered in the packet state, which outlasts a single call, so the second frame
// with the same data stays quiet. Clearing it does not warn by itself: plain "AB" raises nothing.
TEST_F(Framing, NonAsciiWarningOncePerClearing) {
  setData(bytes("A\xC1\xC2"));
  framePacket(link, state, 'D', data, out);
  EXPECT_TRUE(out.warnNonAscii);
  EXPECT_EQ(out.packet()[5], 0xC1);  // sent unchanged
  framePacket(link, state, 'D', data, out);
  EXPECT_FALSE(out.warnNonAscii);
  state.nonAsciiWarned = 0;
  setData(bytes("AB"));
  framePacket(link, state, 'D', data, out);
  EXPECT_FALSE(out.warnNonAscii);
}

// Build, collect as the line arrives, parse: the same packet comes back.
TEST_F(Framing, RoundTripThroughCollectorAndParser) {
  for (std::uint8_t checkType : {1, 2, 3}) {
    for (unsigned n : {20u, 94u}) {
      for (std::uint8_t pads : {0, 5, 99}) {
        LinkParams sender;
        sender.blockCheckType = checkType;
        sender.sendPadCount = pads;
        sender.sendPadChar = 0x7F;
        PacketState sendState;
        sendState.pktSeq = 63;
        PacketData field{};
        const unsigned dataLength = n - 2 - checkType;
        // The values stay within 33 to 126, so neither mark nor end of line occurs in the data,
        // and none repeats within 94 positions, so a lost or shifted character shows.
        for (unsigned i = 0; i < dataLength; ++i) field[i] = static_cast<std::uint8_t>(33 + (i * 7) % 94);
        sendState.pktDataLen = static_cast<std::uint16_t>(dataLength);
        framePacket(sender, sendState, 'D', field, out);
        ASSERT_EQ(out.packet()[1], 32 + n);

        LinkParams receiver;
        receiver.blockCheckType = checkType;
        PacketLineCollector collector(receiver.recvSoh, receiver.recvEol);
        bool complete = false;
        // Each step overwrites the flag, so it ends true only if the line completes on the very
        // last character sent.
        for (std::uint8_t c : out.wire()) complete = collector.feed(c) == PacketLineCollector::Fed::LineComplete;
        ASSERT_TRUE(complete) << "check " << int(checkType) << " n " << n << " pads " << int(pads);

        PacketState recvState;
        PacketData received{};
        const auto type = parsePacketLine(collector.line(), receiver, recvState, received);
        ASSERT_EQ(type, std::optional<std::uint8_t>('D'));
        EXPECT_EQ(recvState.pktSeq, 63);
        ASSERT_EQ(recvState.pktDataLen, dataLength);
        EXPECT_TRUE(std::equal(field.begin(), field.begin() + dataLength, received.begin()));
        // The buffer began zeroed, so this shows that no check character was written behind the
        // data.
        EXPECT_EQ(received[dataLength], 0);
        EXPECT_EQ(receiver.blockCheckType, checkType);
      }
    }
  }
}

}  // namespace
}  // namespace varlin
