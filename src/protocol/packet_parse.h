#pragma once
// Parsing and verification of one received line: the second half of
// readPacket, after readPacketLine has collected the line and judgeLineEnd
// has said to parse it.
//
// The line is taken character by character: skip to the first MARK; then
// LEN, SEQ, TYPE, DATA, CHECK; while long packets are in use a blank LEN
// brings LENX1, LENX2 and HCHECK before the DATA. Meeting the end of line anywhere makes the
// packet bad; meeting a MARK after the first restarts at LEN. Type S is
// always verified with a one-character check and type N with the n - 2
// characters after its TYPE; others with blockCheckType. Characters between
// the check and the end of line are ignored, except after a one-character
// check: too weak to catch a packet shifted by a doubled character, so
// there they make the packet bad.
//
// blockCheckType takes the check length of an S or N packet only once that
// packet has verified: a damaged packet leaves the block check of the rest
// of the transfer alone.

#include <cstdint>
#include <optional>
#include <span>

#include "protocol/packet_data.h"
#include "protocol/packet_state.h"
#include "settings/link_params.h"

namespace varlin {

// On success: the TYPE letter, with state.pktSeq = unchar(SEQ),
// state.pktDataLen and the data field in `data` followed by a zero byte.
// pktSeq and `data` are written as the characters are taken, so a bad packet
// may leave parts of itself there.
std::optional<std::uint8_t> parsePacketLine(std::span<const std::uint8_t> line, LinkParams& link, PacketState& state,
                                            PacketData& data);

}  // namespace varlin
