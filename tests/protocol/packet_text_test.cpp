/*
 * Checks how text is encoded into a packet's data field and decoded out of it, both within one
 * buffer. Tests put their text at the front of data, make the call and look at the length it
 * leaves in pktDataLen. Encoding is given the raw length as an argument; decoding reads
 * pktDataLen, so that must be set first.
 */
#include "protocol/packet_text.h"

#include <gtest/gtest.h>

#include <string>

namespace varlin {
namespace {

class PacketText : public ::testing::Test {
 protected:
  void put(const std::string& text) {
    std::copy(text.begin(), text.end(), data.begin());
    textLength = text.size();
  }
  std::string field() const { return std::string(data.begin(), data.begin() + state.pktDataLen); }

  LinkParams link;
  PacketState state;  // repeat prefix '~'
  PacketData data{};
  std::size_t textLength = 0;
};

TEST_F(PacketText, EncodesInPlace) {
  state.maxDataLen = 73;
  put("A\rB###");
  // The run of three # becomes ~, the count 3 as character 32 + 3 = #, then the quoted pair ##.
  encodeIntoPacket(link, state, data, textLength);
  EXPECT_EQ(field(), "A#MB~###");
}

TEST_F(PacketText, LongTextIsCutAtTheRoom) {
  state.maxDataLen = 8;
  put("ABCDEFGHIJKLMNOP");
  encodeIntoPacket(link, state, data, textLength);
  EXPECT_EQ(field(), "ABCDEFGH");
}

TEST_F(PacketText, ZeroLengthChangesNothing) {
  state.pktDataLen = 0;
  put("untouched");
  encodeIntoPacket(link, state, data, 0);
  EXPECT_EQ(state.pktDataLen, 0);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 9), "untouched");
  // With length 0 not even the terminating zero is written, or the u would be gone.
  decodePacketData(link, state, data);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 9), "untouched");
}

TEST_F(PacketText, DecodesInPlaceWithATerminatingZero) {
  put("FOO#MBAR~%X");
  state.pktDataLen = static_cast<std::uint16_t>(textLength);
  decodePacketData(link, state, data);
  EXPECT_EQ(field(), "FOO\rBARXXXXX");
  EXPECT_EQ(data[state.pktDataLen], 0);
}

TEST_F(PacketText, ReplyOfExactly128IsWholeAndLongerIsEmpty) {
  // Counts are ~ (126 - 32 = 94) and B (66 - 32 = 34): 94 + 34 = 128. The Z added below makes 129.
  put("~~A~BA");
  state.pktDataLen = static_cast<std::uint16_t>(textLength);
  decodePacketData(link, state, data);
  EXPECT_EQ(state.pktDataLen, 128);
  EXPECT_EQ(data[127], 'A');
  EXPECT_EQ(data[128], 0);

  put("~~A~BAZ");
  state.pktDataLen = static_cast<std::uint16_t>(textLength);
  decodePacketData(link, state, data);
  EXPECT_EQ(state.pktDataLen, 0);
}

TEST_F(PacketText, OverlongLengthStaysInsideTheBuffer) {
  put(std::string(128, 'A'));
  state.pktDataLen = 60000;
  decodePacketData(link, state, data);
  EXPECT_EQ(state.pktDataLen, 128);
  state.maxDataLen = 255;
  encodeIntoPacket(link, state, data, 60000);
  EXPECT_LE(state.pktDataLen, 96);
}

}  // namespace
}  // namespace varlin
