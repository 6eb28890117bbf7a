#pragma once
// The Send-Init parameter block: this side's wishes, and the settling of the
// values in force from the other side's.

#include <cstdint>
#include <span>

#include "protocol/packet_state.h"
#include "settings/link_params.h"

namespace varlin {

inline constexpr std::size_t kInitParamCount = 9;

// Writes the nine parameter characters into `out` (at least nine places) and
// answers 9. CHKT is the blockCheckType in force now.
std::size_t buildInitParams(const LinkParams& link, const PacketState& state, std::span<std::uint8_t> out);

// Applies the other side's parameter characters, field by field in order;
// fields past the end take their defaults, characters past the ninth are
// ignored. A value this side no longer has at its default is kept.
void applyInitParams(std::span<const std::uint8_t> fields, LinkParams& link, PacketState& state);

// Settles eightBitQuote from this side's wish and the other side's QBIN.
void negotiateEightBit(LinkParams& link, std::uint8_t theirs);

// maxDataLen from the packet length, the check and the prefixes in force.
void updateMaxDataLen(const LinkParams& link, PacketState& state);

// The value at start-up, before any exchange has settled the repeat prefix.
std::uint8_t startupMaxDataLen(const LinkParams& link);

}  // namespace varlin
