#pragma once
// What the PC's keys send in VT102 mode, for the keys a VT102 has: the
// cursor keys (ESC [ A, or ESC O A in cursor-key application mode, DECCKM),
// F1-F4 as PF1-PF4, Backspace as DEL, Return as CR LF in new-line mode, and
// the numeric keypad (its digits, "." and "-") as ESC O p..y, n and m in
// keypad application mode (DECKPAM). The terminal loop looks up key
// definitions (SET KEY) first, and for any other key does as in Heath-19
// mode (its character, a local key, or a NUL).

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/screen/keyboard.h"

namespace varlin {

// The emulator's modes the keys follow.
struct Vt102KeyModes {
  bool cursorKeysApplication = false;  // DECCKM
  bool keypadApplication = false;      // DECKPAM
  bool newLineMode = false;            // LNM
};

// What `key` sends, or nothing when it is not one of the VT102's keys.
std::optional<std::string_view> vt102KeySequence(const KeyEvent& key, const Vt102KeyModes& modes);

}  // namespace varlin
