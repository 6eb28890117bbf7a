#pragma once
// Short texts in and out of packetData: file names, commands, replies and the
// single-letter data of some acknowledgments.

#include <cstddef>

#include "protocol/packet_data.h"
#include "protocol/packet_state.h"
#include "settings/link_params.h"

namespace varlin {

// Encodes the first `length` characters of `data` in place, cut at
// state.maxDataLen; state.pktDataLen = the encoded length. A length of 0
// changes nothing.
void encodeIntoPacket(const LinkParams& link, PacketState& state, PacketData& data, std::size_t length);
// The same for a file name of up to kMaxNameLength characters, cut at
// `room` (a long packet's, when long packets are in use).
void encodeNameIntoPacket(const LinkParams& link, PacketState& state, PacketData& data, std::size_t length,
                          std::size_t room);

// Decodes the state.pktDataLen characters of `data` in place and ends them
// with a zero byte; state.pktDataLen = the decoded length, or 0 when the text
// would not fit in 128 bytes. A pktDataLen of 0 changes nothing.
void decodePacketData(const LinkParams& link, PacketState& state, PacketData& data);
// The same for a file name, into `capacity` bytes (128, or up to
// kMaxNameLength for a name kept as it came).
void decodePacketName(const LinkParams& link, PacketState& state, PacketData& data, std::size_t capacity);

}  // namespace varlin
