/*
 * Turns a data field and the link settings into the bytes of one packet. Form and data length are
 * settled first, because the length fields ahead of the data depend on them. The check comes last,
 * as it covers everything after MARK except EOL.
 */
#include "protocol/packet_frame.h"

#include <algorithm>

#include "protocol/block_check.h"
#include "protocol/long_packets.h"

namespace varlin {

void framePacket(const LinkParams& link, PacketState& state, std::uint8_t type, const PacketData& data,
                 OutgoingPacket& out) {
  const std::uint8_t checkLength = checkLengthOf(link.blockCheckType);
  // LEN also counts SEQ, TYPE and the check, so they come off the data's share.
  const std::size_t room = kMaxLenField - 2 - checkLength;
  // Only Data, and a file header whose name a packet of the settled length
  // cannot hold, goes long.
  const std::size_t longLimit = longXLimit(link);
  // Requiring longLimit to exceed checkLength keeps the unsigned subtraction below from wrapping.
  const bool isLong =
      (type == 'D' || type == 'F') && longLimit > checkLength && isLongField(state.pktDataLen, link);
  const std::size_t dataLength = isLong
      ? std::min<std::size_t>(state.pktDataLen, longLimit - checkLength)
      : std::min<std::size_t>({state.pktDataLen, kPacketDataSize, room});

  out.padCount = link.sendPadCount;
  std::fill_n(out.bytes.begin(), out.padCount, link.sendPadChar);

  std::uint8_t* const packet = out.bytes.data() + out.padCount;
  std::size_t pos = 0;
  packet[pos++] = link.sendSoh;
  packet[pos++] = tochar(isLong ? 0 : static_cast<std::uint8_t>(dataLength + 2 + checkLength));
  packet[pos++] = tochar(static_cast<std::uint8_t>(state.pktSeq));
  packet[pos++] = type;
  if (isLong) {
    const std::size_t x = dataLength + checkLength;
    // The extended length counts data and check: 500 characters with a 3-character check make 503,
    // sent as 5 and 28.
    packet[pos++] = tochar(static_cast<std::uint8_t>(x / 95));
    packet[pos++] = tochar(static_cast<std::uint8_t>(x % 95));
    packet[pos] = blockCheckOf(1, {packet + 1, pos - 1}).chars[0];
    ++pos;
  }

  out.warnNonAscii = false;
  const auto field = data.begin();
  std::copy(field, field + dataLength, packet + pos);
  pos += dataLength;
  if (!state.nonAsciiWarned &&
      std::any_of(field, field + dataLength, [](std::uint8_t c) { return (c & 0x80) != 0; })) {
    // Kept in the shared state, so later packets stay quiet while it is set.
    state.nonAsciiWarned = 0xFF;
    out.warnNonAscii = true;
  }

  const BlockCheck check = blockCheckOf(checkLength, {packet + 1, pos - 1});
  for (std::uint8_t i = 0; i < check.length; ++i) packet[pos++] = check.chars[i];
  packet[pos++] = link.sendEol;
  packet[pos] = 0;

  out.packetLength = static_cast<std::uint16_t>(pos);
  out.dataSent = static_cast<std::uint16_t>(dataLength);
  // The search starts after the pads, so pads of zero still go out.
  const std::uint8_t* firstZero = std::find(packet, packet + pos, std::uint8_t{0});
  out.wireLength = static_cast<std::uint16_t>(out.padCount + (firstZero - packet));
}

}  // namespace varlin
