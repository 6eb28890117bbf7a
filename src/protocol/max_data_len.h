#pragma once
// The most encoded data characters an outgoing packet carries.

#include <cstdint>

#include "settings/link_params.h"

namespace varlin {

// sendPacketLen less the packet's own characters and the block check, one
// less again when 8-bit quoting is neither refused ("N") nor offered ("Y").
inline std::uint8_t maxDataLenFor(const LinkParams& link) {
  int len = link.sendPacketLen - 6 - link.blockCheckType;
  if (link.eightBitQuote != 'N' && link.eightBitQuote != 'Y') --len;
  return static_cast<std::uint8_t>(len);
}

}  // namespace varlin
