#pragma once
// Key redefinition: strings that keys send in CONNECT instead of their own
// character, kept in a fixed store of 200 keys and 400 bytes that only grows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/screen/keyboard.h"

namespace varlin {

// A key as modifiers x 256 + scan code: 0x02 either Shift, 0x04 Ctrl, 0x08 Alt.
inline std::uint16_t keyCodeOf(const KeyEvent& key) {
  std::uint16_t modifiers = 0;
  if (key.shiftState & (kShiftLeft | kShiftRight)) modifiers |= 0x02;
  if (key.shiftState & kShiftCtrl) modifiers |= 0x04;
  if (key.shiftState & kShiftAlt) modifiers |= 0x08;
  return static_cast<std::uint16_t>(modifiers * 256 + key.scanCode);
}

class KeyDefinitions {
 public:
  static constexpr std::size_t kMaxKeys = 200;
  static constexpr std::size_t kSpace = 400;

  enum class Result { Stored, NoRoom, TooManyKeys };
  // `text` with its backslash-octal escapes decoded; nothing changes unless
  // the result is Stored.
  Result defineKey(std::uint16_t keyCode, std::string_view text);
  // The bytes defined for the key, if it has a definition.
  std::optional<std::span<const std::uint8_t>> find(std::uint16_t keyCode) const;
  std::size_t count() const { return count_; }

 private:
  std::array<std::uint16_t, kMaxKeys> codes_{};
  std::array<std::uint16_t, kMaxKeys> offsets_{};  // into space_, at the length byte
  std::array<std::uint8_t, kSpace> space_{};
  std::size_t count_ = 0;
  std::size_t free_ = 0;
};

}  // namespace varlin
