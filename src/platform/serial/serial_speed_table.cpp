#include "platform/serial/serial_speed_table.h"

namespace varlin {

std::optional<std::uint16_t> speedIndexFor(unsigned bitsPerSecond) {
  for (std::uint16_t index = 0; index < kSpeedTable.size(); ++index) {
    const SpeedEntry& entry = kSpeedTable[index];
    if (entry.implemented() && entry.bitsPerSecond == bitsPerSecond) return index;
  }
  return std::nullopt;
}

}  // namespace varlin
