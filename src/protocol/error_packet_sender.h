#pragma once
// How the file side tells the other side why a transfer cannot go on: the
// packet layer's sendErrorPacket, handed in by whoever owns the line.

#include <functional>
#include <string_view>

namespace varlin {

using ErrorPacketSender = std::function<void(std::string_view text)>;

}  // namespace varlin
