#pragma once
// The single data-field buffer shared by the packet layer and the state
// machines: the field to send, or the field just read followed by a zero byte.
// It holds the data of the longest packet.

#include <array>
#include <cstdint>

#include "protocol/wire.h"

namespace varlin {

using PacketData = std::array<std::uint8_t, kMaxLongX + 1>;

}  // namespace varlin
