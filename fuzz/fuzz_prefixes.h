#pragma once
// Prefix characters a link can settle on, drawn from fuzz input: printable
// and never one of the characters 63..95 that a control character becomes
// after its quote.

#include <cstdint>

inline std::uint8_t prefixFrom(std::uint8_t x) {
  constexpr unsigned kLow = 62 - 33 + 1;   // 33..62
  constexpr unsigned kHigh = 126 - 96 + 1;  // 96..126
  const unsigned i = x % (kLow + kHigh);
  return static_cast<std::uint8_t>(i < kLow ? 33 + i : 96 + (i - kLow));
}
