#pragma once
// The sizes the transfer extension works with: the window in use, and what
// long packets are framed, read and filled with: what the other side agreed
// to, what the check in force allows, and the line the reader must make
// room for.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "protocol/block_check.h"
#include "protocol/wire.h"
#include "settings/link_params.h"

namespace varlin {

// Settled in the last exchange and still offered: SET TRANSFER
// LONG-PACKETS 0 since then ends them at once.
constexpr bool longPacketsInUse(const LinkParams& link) {
  return link.longPacketsInUse != 0 && link.longPacketsSetting != 0;
}

// The sliding window settled in the last exchange and still offered; 1 is
// stop-and-wait.
constexpr std::uint8_t windowSize(const LinkParams& link) {
  return link.windowSetting > 1 && link.windowInUse > 1 ? link.windowInUse : 1;
}

// The largest X to send now: 0 while long packets are not in use. Taken
// afresh for every packet, as a verified NAK can change the check.
constexpr std::size_t longXLimit(const LinkParams& link) {
  if (!longPacketsInUse(link)) return 0;
  const std::size_t agreed = std::min<std::size_t>(link.longPacketsInUse, kMaxLongX);
  return checkLengthOf(link.blockCheckType) == 1 ? std::min(agreed, kMaxLongXUnderSum) : agreed;
}

// The X of a packet of the settled normal length: data and check.
constexpr std::size_t normalX(const LinkParams& link) {
  return std::min<std::size_t>(link.sendPacketLen, kMaxLenField) - 2;
}

// True when a field of `length` characters goes as a long packet.
constexpr bool isLongField(std::size_t length, const LinkParams& link) {
  return longXLimit(link) != 0 && length + checkLengthOf(link.blockCheckType) > normalX(link);
}

// The encoder's room for a field of at most `x` characters with its check:
// one byte encodes to at most five characters, so the room leaves four.
constexpr std::size_t longFieldRoom(std::size_t x, const LinkParams& link) {
  const std::size_t overhead = checkLengthOf(link.blockCheckType) + 4;
  return x > overhead ? x - overhead : 1;
}

// The reader's limit from the MARK through the end of line.
constexpr std::size_t packetLineLimit(const LinkParams& link) {
  if (!longPacketsInUse(link)) return kMaxPacketChars;
  return std::max(kMaxPacketChars, kLongHeaderChars + std::min<std::size_t>(link.longPacketsSetting, kMaxLongX) + 1);
}

}  // namespace varlin
