// What the PC's keys send in VT102 mode, by the emulator's modes.

#include "terminal/vt102_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/screen/key_table.h"

namespace varlin {
namespace {

// Checks the table from key and modes to the bytes sent to the host. This helper copies the
// sequence into a std::string so that it compares by content, and keeps "no sequence" as nullopt,
// which is not the same as an empty one. The first test goes through chosen keys under each mode,
// the second through the ten keypad digits by name.
std::optional<std::string> sent(const KeyEvent& key, const Vt102KeyModes& modes) {
  const auto sequence = vt102KeySequence(key, modes);
  if (!sequence) return std::nullopt;
  return std::string(*sequence);
}

TEST(Vt102Keys, ByMode) {
  const Vt102KeyModes normal;
  // Each set of modes turns on a single flag and leaves the others at their defaults, so a changed
  // result can be put down to that flag.
  const Vt102KeyModes cursorApp{.cursorKeysApplication = true};
  const Vt102KeyModes keypadApp{.keypadApplication = true};
  const Vt102KeyModes newLine{.newLineMode = true};
  const std::optional<std::string> none;
  const struct {
    const char* name;
    // The scan code, the character and the shift state. Scan code and character together tell the
    // keypad from other keys: kHome with '7' sends ESC O w in application mode, while kHome with 0
    // and the '7' of the digit row send nothing of their own.
    KeyEvent key;
    Vt102KeyModes modes;
    std::optional<std::string> expected;
  } cases[] = {
      {"Up", {scan::kUp, 0, 0}, normal, "\x1b[A"},
      {"Down", {scan::kDown, 0, 0}, normal, "\x1b[B"},
      {"Right", {scan::kRight, 0, 0}, normal, "\x1b[C"},
      {"Left", {scan::kLeft, 0, 0}, normal, "\x1b[D"},
      {"Up, cursor keys in application mode", {scan::kUp, 0, 0}, cursorApp, "\x1bOA"},
      {"Left, cursor keys in application mode", {scan::kLeft, 0, 0}, cursorApp, "\x1bOD"},
      {"Shift-Up is Up", {scan::kUp, 0, kShiftLeft}, normal, "\x1b[A"},
      {"the keypad mode leaves the arrows alone", {scan::kUp, 0, 0}, keypadApp, "\x1b[A"},
      {"F1 is PF1", {scan::kF1, 0, 0}, normal, "\x1bOP"},
      {"F4 is PF4", {static_cast<std::uint8_t>(scan::kF1 + 3), 0, 0}, cursorApp, "\x1bOS"},
      {"F5 is not a VT102 key", {static_cast<std::uint8_t>(scan::kF1 + 4), 0, 0}, normal, none},
      {"Shift-F1 neither", {scan::kShiftF1, 0, kShiftLeft}, normal, none},
      {"Backspace is DEL", {scan::kBackspace, 0x08, 0}, normal, "\x7f"},
      {"Ctrl-H stays BS", keyForByte(0x08), normal, none},
      {"Return", {scan::kEnter, '\r', 0}, normal, none},
      {"Return in new-line mode", {scan::kEnter, '\r', 0}, newLine, "\r\n"},
      {"keypad 0, numeric", {scan::kIns, '0', 0}, normal, none},
      {"keypad 0, application", {scan::kIns, '0', 0}, keypadApp, "\x1bOp"},
      {"keypad 5, application", {scan::kKeypad5, '5', 0}, keypadApp, "\x1bOu"},
      {"keypad 7, application", {scan::kHome, '7', 0}, keypadApp, "\x1bOw"},
      {"keypad 9, application", {scan::kPgUp, '9', 0}, keypadApp, "\x1bOy"},
      {"keypad ., application", {scan::kDel, '.', 0}, keypadApp, "\x1bOn"},
      {"keypad -, application", {scan::kKeypadMinus, '-', 0}, keypadApp, "\x1bOm"},
      {"the digit row is not the keypad", keyForByte('7'), keypadApp, none},
      {"Home, with no character, is not keypad 7", {scan::kHome, 0, 0}, keypadApp, none},
      {"PgDn is the terminal's own", {scan::kPgDn, 0, 0}, normal, none},
      {"a letter", keyForByte('a'), keypadApp, none},
  };
  for (const auto& c : cases) EXPECT_EQ(sent(c.key, c.modes), c.expected) << c.name;
}

TEST(Vt102Keys, EveryKeypadKeyInApplicationMode) {
  // ESC O p..y for 0..9, as a VT102's keypad sends them.
  for (char digit = '0'; digit <= '9'; ++digit) {
    // Counts on Keypad0 to Keypad9 being consecutive in TermKey: '3' becomes Keypad0 + 3.
    const TermKey named = static_cast<TermKey>(static_cast<int>(TermKey::Keypad0) + (digit - '0'));
    const KeyEvent key = keyForTermKey(named, 0);
    // Stops at once if the named key carries another digit, since the sequence checked next would
    // then belong to the wrong key.
    ASSERT_EQ(key.charCode, digit);
    // The final letter runs alongside the digit: '0' gives 'p', '7' gives 'w' and '9' gives 'y'.
    EXPECT_EQ(sent(key, {.keypadApplication = true}), std::string("\x1bO") + static_cast<char>('p' + digit - '0'))
        << digit;
  }
}

}  // namespace
}  // namespace varlin
