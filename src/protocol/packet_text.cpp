#include "protocol/packet_text.h"

#include <algorithm>

#include "protocol/codec.h"

namespace varlin {

void encodeIntoPacket(const LinkParams& link, PacketState& state, PacketData& data, std::size_t length) {
  if (length == 0) return;
  length = std::min(length, kPacketDataSize);
  EncodedField field;
  std::size_t pos = 0;
  encodeData(encodeParamsOf(link, state), state.maxDataLen, {data.data(), length}, pos, field);
  std::copy_n(field.bytes.begin(), field.length, data.begin());
  state.pktDataLen = field.length;
}

void decodePacketData(const LinkParams& link, PacketState& state, PacketData& data) {
  if (state.pktDataLen == 0) return;
  const std::size_t length = std::min<std::size_t>(state.pktDataLen, kPacketDataSize);
  TextSink text;
  decodeData(decodeParamsOf(link, state), {data.data(), length}, text);
  std::copy_n(text.bytes.begin(), text.length, data.begin());
  data[text.length] = 0;
  state.pktDataLen = static_cast<std::uint16_t>(text.length);
}

}  // namespace varlin
