/*
 * Runs the packet codec on short texts inside the packet's own data field. Both directions write
 * to a separate local buffer and copy the result back, because encoding can lengthen a text and
 * would overwrite characters not yet read. The packet and name entry points share the same two
 * helpers and differ in the limits they pass down.
 */
#include "protocol/packet_text.h"

#include <algorithm>

#include "protocol/codec.h"

namespace varlin {

namespace {

void encodeText(const LinkParams& link, PacketState& state, PacketData& data, std::size_t length,
                std::size_t room) {
  // pktDataLen keeps its earlier value here, so a caller with nothing to send sets it to 0 itself.
  if (length == 0) return;
  EncodedField field;
  std::size_t pos = 0;
  // pos is not looked at afterwards: text beyond room is dropped, not carried into another packet.
  encodeData(encodeParamsOf(link, state), room, {data.data(), length}, pos, field);
  std::copy_n(field.bytes.begin(), field.length, data.begin());
  state.pktDataLen = field.length;
}

// `input` encoded characters at most are read.
void decodeText(const LinkParams& link, PacketState& state, PacketData& data, std::size_t input,
                std::size_t capacity) {
  if (state.pktDataLen == 0) return;
  const std::size_t length = std::min<std::size_t>(state.pktDataLen, input);
  TextSink text;
  text.capacity = capacity;
  decodeData(decodeParamsOf(link, state), {data.data(), length}, text);
  std::copy_n(text.bytes.begin(), text.length, data.begin());
  data[text.length] = 0;
  state.pktDataLen = static_cast<std::uint16_t>(text.length);
}

}  // namespace

void encodeIntoPacket(const LinkParams& link, PacketState& state, PacketData& data, std::size_t length) {
  encodeText(link, state, data, std::min(length, kPacketDataSize), state.maxDataLen);
}

void encodeNameIntoPacket(const LinkParams& link, PacketState& state, PacketData& data, std::size_t length,
                          std::size_t room) {
  encodeText(link, state, data, std::min(length, kMaxNameLength), room);
}

void decodePacketData(const LinkParams& link, PacketState& state, PacketData& data) {
  decodeText(link, state, data, kPacketDataSize, kPacketDataSize);
}

void decodePacketName(const LinkParams& link, PacketState& state, PacketData& data, std::size_t capacity) {
  // A long header holds more than 128 encoded characters.
  decodeText(link, state, data, data.size() - 1, std::min(capacity, kMaxNameLength));
}

}  // namespace varlin
