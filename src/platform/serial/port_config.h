#pragma once
// The settings of one serial port; there is one record for COM1 and one for
// COM2, and the current one belongs to the port SET PORT selected.

#include <cstdint>

#include "platform/screen/ascii.h"

namespace varlin {

inline constexpr std::uint16_t kBaudUnknown = 0x0FFF;
// A speed no entry of the speed table names: it is in otherSpeed.
inline constexpr std::uint16_t kBaudOther = 0x0FFE;

enum Parity : std::uint8_t { kParityEven = 0, kParityMark = 1, kParityNone = 2, kParityOdd = 3, kParitySpace = 4 };

struct PortConfig {
  std::uint16_t baudIndex = kBaudUnknown;  // into the speed table, kBaudOther, else unknown
  std::uint8_t localEcho = 0;
  std::uint8_t parity = kParityNone;
  std::uint8_t flowControl = 1;
  std::uint8_t handshake = 0;
  std::uint8_t handshakeChar = ascii::kXon;
  std::uint8_t xoffChar = ascii::kXoff;
  std::uint8_t xonChar = ascii::kXon;
  std::uint32_t otherSpeed = 0;  // bits per second while baudIndex is kBaudOther
  // The kernel's RTS/CTS flow control on a tty, apart from XON/XOFF.
  std::uint8_t rtsCts = 0;
  // The modem control lines the port holds up (1) or down (0) while open.
  std::uint8_t dtr = 1;
  std::uint8_t rts = 1;

  friend bool operator==(const PortConfig&, const PortConfig&) = default;
};

}  // namespace varlin
