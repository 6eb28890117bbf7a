#pragma once
// The Send-Init parameter block: this side's wishes, and the settling of the
// values in force from the other side's.

#include <cstdint>
#include <span>

#include "protocol/packet_state.h"
#include "settings/link_params.h"

namespace varlin {

inline constexpr std::size_t kInitParamCount = 9;
// The nine, then CAPAS, WINDO, MAXLX1 and MAXLX2 of the transfer extension.
inline constexpr std::size_t kExtendedInitParamCount = 13;

// The CAPAS bits of the first capability character.
inline constexpr std::uint8_t kCapasMore = 1;
inline constexpr std::uint8_t kCapasLongPackets = 2;
inline constexpr std::uint8_t kCapasWindow = 4;

// The largest X of a side that offers long packets without saying it.
inline constexpr std::uint16_t kDefaultLongX = 500;

// True when a SET TRANSFER value is off its default: only then does this
// side send the extension fields.
constexpr bool transferExtensionOn(const LinkParams& link) {
  return link.longPacketsSetting != 0 || link.windowSetting > 1;
}

// Writes the parameter characters into `out` and answers their count: the
// nine, and the extension's four after them when it is on; 0 when `out`
// has no room for them. CHKT is the blockCheckType in force now.
std::size_t buildInitParams(const LinkParams& link, const PacketState& state, std::span<std::uint8_t> out);

// The answer to a parameter block of `theirCount` characters: as
// buildInitParams, but the nine alone to a side that sent no more, so a
// peer that knows only the nine fields gets exactly what it asked about.
std::size_t buildInitAnswer(const LinkParams& link, const PacketState& state, std::span<std::uint8_t> out,
                            std::size_t theirCount);

// Applies the other side's parameter characters, field by field in order;
// fields past the end take their defaults. Characters past the ninth are
// read only while this side's extension is on, and settle longPacketsInUse
// and windowInUse.
// A value this side no longer has at its default is kept.
void applyInitParams(std::span<const std::uint8_t> fields, LinkParams& link, PacketState& state);

// Settles eightBitQuote from this side's wish and the other side's QBIN.
void negotiateEightBit(LinkParams& link, std::uint8_t theirs);

// maxDataLen from the packet length, the check and the prefixes in force.
void updateMaxDataLen(const LinkParams& link, PacketState& state);

// The value at start-up, before any exchange has settled the repeat prefix.
std::uint8_t startupMaxDataLen(const LinkParams& link);

}  // namespace varlin
