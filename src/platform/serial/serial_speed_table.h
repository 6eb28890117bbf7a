#pragma once
// The speeds SET BAUD offers, in the order of its index, with the PC UART
// divisor each one needs. Entries whose divisor is 0x00FF are offered but
// not implemented.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace varlin {

struct SpeedEntry {
  std::string_view text;       // as the user sees it, "134.5"
  unsigned bitsPerSecond;      // as the line takes it (134.5 runs as the tty's 134)
  std::uint16_t divisor;       // 115200 / speed on the PC's UART clock

  constexpr bool implemented() const { return divisor != kUnimplementedDivisor; }
  static constexpr std::uint16_t kUnimplementedDivisor = 0x00FF;
};

inline constexpr std::array<SpeedEntry, 16> kSpeedTable{{
    {"45.5", 45, 0x00FF},
    {"50", 50, 0x0900},
    {"75", 75, 0x0600},
    {"110", 110, 0x0417},
    {"134.5", 134, 0x0359},
    {"150", 150, 0x0300},
    {"300", 300, 0x0180},
    {"600", 600, 0x00C0},
    {"1200", 1200, 0x0060},
    {"1800", 1800, 0x0040},
    {"2000", 2000, 0x003A},
    {"2400", 2400, 0x0030},
    {"4800", 4800, 0x0018},
    {"9600", 9600, 0x000C},
    {"19200", 19200, 0x00FF},
    {"38400", 38400, 0x00FF},
}};

// The entry a line running at `bitsPerSecond` belongs to: the first
// implemented entry of that speed. The unimplemented ones never match, as
// no UART divisor leads to them.
std::optional<std::uint16_t> speedIndexFor(unsigned bitsPerSecond);

}  // namespace varlin
