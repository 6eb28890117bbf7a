#pragma once
// Framing of one outgoing packet: the pure part of sendPacket.
//
// framePacket builds the packet and the bytes that go to the line: MARK, LEN,
// SEQ, TYPE, DATA, CHECK and EOL after the pad characters, with the non-ASCII
// warning decided. Emptying the receive ring, the debug display and writing
// the bytes stay with the caller:
//
//   purgeInput();
//   framePacket(link, state, type, packetData, out);
//   if (out.warnNonAscii) showLastWarning("Warning - Non Ascii char");
//   if (debugMode) show "Spack:  " + out.packet();
//   for (byte : out.wire()) if (!sendByte(byte)) return false;

#include <array>
#include <cstdint>
#include <span>

#include "protocol/packet_data.h"
#include "protocol/packet_state.h"
#include "protocol/wire.h"
#include "settings/link_params.h"

namespace varlin {

struct OutgoingPacket {
  // sendPadCount is a byte the other side's Send-Init may set to any value.
  static constexpr std::size_t kMaxPads = 255;

  std::array<std::uint8_t, kMaxPads + kMaxLongPacketChars + 1> bytes{};
  std::uint16_t padCount = 0;
  std::uint16_t packetLength = 0;  // MARK through EOL
  // Pads, then the packet up to its first zero byte: a MARK or EOL of 0 thus
  // ends transmission there.
  std::uint16_t wireLength = 0;
  std::uint16_t dataSent = 0;  // data characters framed; a longer field is cut
  bool warnNonAscii = false;  // the non-ASCII warning is due now

  std::span<const std::uint8_t> wire() const { return {bytes.data(), wireLength}; }
  std::span<const std::uint8_t> packet() const { return {bytes.data() + padCount, packetLength}; }
};

// Frames `type` with state.pktSeq and the first state.pktDataLen characters of
// `data`, checked with link.blockCheckType. A Data field too long for a
// packet of the settled length goes as a long packet while long packets are
// in use; a field longer than the packet can count is cut to fit. Sets
// state.nonAsciiWarned when it reports the warning.
void framePacket(const LinkParams& link, PacketState& state, std::uint8_t type, const PacketData& data,
                 OutgoingPacket& out);

}  // namespace varlin
