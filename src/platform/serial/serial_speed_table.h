#pragma once
// The speeds SET BAUD offers by name, in the order of their index: the PC
// UART's sixteen first (45.5 has no tty speed and stays unimplemented), then
// the rates of today's adapters. Any other whole number of bits per second
// in kMinOtherSpeed..kMaxOtherSpeed is a speed too, held beside the index
// (kBaudOther, PortConfig::otherSpeed).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial/port_config.h"

namespace varlin {

struct SpeedEntry {
  std::string_view text;    // as the user sees it, "134.5"
  unsigned bitsPerSecond;   // as the line takes it (134.5 runs as the tty's 134)
  bool implemented = true;  // offered but refused when false
};

// The PC's sixteen keep their indexes; a new name is added at the end.
inline constexpr std::size_t kClassicSpeeds = 16;

inline constexpr std::array<SpeedEntry, 31> kSpeedTable{{
    {"45.5", 45, false},
    {"50", 50},
    {"75", 75},
    {"110", 110},
    {"134.5", 134},
    {"150", 150},
    {"300", 300},
    {"600", 600},
    {"1200", 1200},
    {"1800", 1800},
    {"2000", 2000},
    {"2400", 2400},
    {"4800", 4800},
    {"9600", 9600},
    {"19200", 19200},
    {"38400", 38400},
    {"57600", 57600},
    {"115200", 115200},
    {"230400", 230400},
    {"460800", 460800},
    {"500000", 500000},
    {"576000", 576000},
    {"921600", 921600},
    {"1000000", 1000000},
    {"1152000", 1152000},
    {"1500000", 1500000},
    {"2000000", 2000000},
    {"2500000", 2500000},
    {"3000000", 3000000},
    {"3500000", 3500000},
    {"4000000", 4000000},
}};

// The whole numbers of bits per second a line may be set to beside the
// named ones.
inline constexpr unsigned kMinOtherSpeed = 50;
inline constexpr unsigned kMaxOtherSpeed = 12'000'000;

// The entry a line running at `bitsPerSecond` belongs to: the first
// implemented entry of that speed.
std::optional<std::uint16_t> speedIndexFor(unsigned bitsPerSecond);

// The speed setting for a line found or asked to run at `bitsPerSecond`: a
// table entry, a speed of its own, or nothing when no line can run so.
struct SpeedSetting {
  std::uint16_t baudIndex = kBaudUnknown;
  std::uint32_t otherSpeed = 0;
};
std::optional<SpeedSetting> speedSettingFor(unsigned bitsPerSecond);

// What a port's setting asks the line for; nothing while the speed is
// unknown or not implemented.
std::optional<unsigned> bitsPerSecondOf(const PortConfig& config);

// The speed as the user reads it ("134.5", "250000"); empty while unknown.
std::string speedText(const PortConfig& config);

}  // namespace varlin
