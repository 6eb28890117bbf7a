#pragma once
// The parity bit the line's characters carry on output.

#include <cstdint>

namespace varlin {

// The byte to transmit for `byte` under `parity` (a PortConfig parity value;
// anything unknown acts as SPACE).
std::uint8_t applyParity(std::uint8_t byte, std::uint8_t parity);

}  // namespace varlin
