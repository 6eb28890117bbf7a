#pragma once
// The settings of one serial port; there is one record for COM1 and one for
// COM2, and the current one belongs to the port SET PORT selected.

#include <cstdint>

#include "platform/screen/ascii.h"

namespace varlin {

inline constexpr std::uint16_t kBaudUnknown = 0x0FFF;

enum Parity : std::uint8_t { kParityEven = 0, kParityMark = 1, kParityNone = 2, kParityOdd = 3, kParitySpace = 4 };

struct PortConfig {
  std::uint16_t baudIndex = kBaudUnknown;  // 0..15 into the speed table; else unknown
  std::uint8_t localEcho = 0;
  std::uint8_t parity = kParityNone;
  std::uint8_t flowControl = 1;
  std::uint8_t handshake = 0;
  std::uint8_t handshakeChar = ascii::kXon;
  std::uint8_t xoffChar = ascii::kXoff;
  std::uint8_t xonChar = ascii::kXon;

  friend bool operator==(const PortConfig&, const PortConfig&) = default;
};

}  // namespace varlin
