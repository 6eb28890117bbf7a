#pragma once
// The terminal's parameter block: filled by CONNECT from the settings at each
// session, read by the terminal loop and the emulator, and partly written
// back (the mode-line flag) when the terminal returns.

#include <cstdint>

#include "settings/link_params.h"

namespace varlin {

struct TermParams {
  // Bits of `flags`.
  static constexpr std::uint8_t kLocalEcho = 0x01;
  static constexpr std::uint8_t kModeLineOff = 0x04;
  static constexpr std::uint8_t kShowControls = 0x08;
  static constexpr std::uint8_t kKeyMapOn = 0x10;
  static constexpr std::uint8_t kHeathMode = 0x20;
  static constexpr std::uint8_t kLoggingActive = 0x40;
  // The VT102 is emulated, not the Heath-19 (while kHeathMode is set).
  static constexpr std::uint8_t kVt102 = 0x80;

  std::uint8_t flags = 0;
  std::uint8_t port = 1;  // 1 COM1, 0 COM2
  std::uint8_t columns = 80;
  std::uint8_t rows = 24;  // the emulated screen; row 24 is the mode line
  std::uint16_t bellTone = 0x02DC;
  std::uint8_t escapeChar = kDefaultEscapeChar;
  std::uint8_t speed = 0;  // low byte of the port's baudIndex
  std::uint8_t parity = 0;
  // The port's speed in bits per second (0 unknown), for the speeds the
  // mode line has no 4-character name for.
  std::uint32_t bitsPerSecond = 0;

  bool has(std::uint8_t bit) const { return (flags & bit) != 0; }
  void set(std::uint8_t bit, bool on) {
    flags = static_cast<std::uint8_t>(on ? (flags | bit) : (flags & ~bit));
  }
};

}  // namespace varlin
