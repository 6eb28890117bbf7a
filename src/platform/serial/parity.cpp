/*
 * Puts the parity bit in bit 7, over whatever was there; without parity all eight bits pass.
 */
#include "platform/serial/parity.h"

#include <bit>

#include "platform/serial/port_config.h"

namespace varlin {

std::uint8_t applyParity(std::uint8_t byte, std::uint8_t parity) {
  const auto low = static_cast<std::uint8_t>(byte & 0x7F);
  const bool oddOnes = std::popcount(low) % 2 != 0;
  switch (parity) {
    case kParityNone:
      return byte;
    case kParityEven:
      // 0x41 has two ones and stays 0x41; 0x43 has three and becomes 0xC3.
      return oddOnes ? low | 0x80 : low;
    case kParityOdd:
      return oddOnes ? low : low | 0x80;
    case kParityMark:
      return low | 0x80;
    default:
      return low;
  }
}

}  // namespace varlin
