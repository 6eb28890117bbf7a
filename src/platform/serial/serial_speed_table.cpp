/*
 * Translates between bits per second, the index and other-speed pair a PortConfig stores, and the
 * text a user reads. Named speeds come first, so a rate with an implemented table entry is not
 * stored as kBaudOther.
 */
#include "platform/serial/serial_speed_table.h"

namespace varlin {

std::optional<std::uint16_t> speedIndexFor(unsigned bitsPerSecond) {
  for (std::uint16_t index = 0; index < kSpeedTable.size(); ++index) {
    const SpeedEntry& entry = kSpeedTable[index];
    if (entry.implemented && entry.bitsPerSecond == bitsPerSecond) return index;
  }
  return std::nullopt;
}

// 9600 gives index 13 with otherSpeed 0; 250000 is not in the table and gives kBaudOther with
// 250000; 45 matches only an unimplemented entry and lies below kMinOtherSpeed, so it gives
// nothing.
std::optional<SpeedSetting> speedSettingFor(unsigned bitsPerSecond) {
  if (const auto index = speedIndexFor(bitsPerSecond)) return SpeedSetting{*index, 0};
  if (bitsPerSecond < kMinOtherSpeed || bitsPerSecond > kMaxOtherSpeed) return std::nullopt;
  return SpeedSetting{kBaudOther, bitsPerSecond};
}

std::optional<unsigned> bitsPerSecondOf(const PortConfig& config) {
  if (config.baudIndex < kSpeedTable.size()) {
    const SpeedEntry& entry = kSpeedTable[config.baudIndex];
    if (!entry.implemented) return std::nullopt;
    return entry.bitsPerSecond;
  }
  if (config.baudIndex == kBaudOther && config.otherSpeed >= kMinOtherSpeed &&
      config.otherSpeed <= kMaxOtherSpeed)
    return config.otherSpeed;
  return std::nullopt;
}

std::string speedText(const PortConfig& config) {
  // Unimplemented entries have text too: index 0 reads "45.5" although bitsPerSecondOf gives
  // nothing for it.
  if (config.baudIndex < kSpeedTable.size()) return std::string(kSpeedTable[config.baudIndex].text);
  if (config.baudIndex == kBaudOther) return std::to_string(config.otherSpeed);
  return {};
}

}  // namespace varlin
