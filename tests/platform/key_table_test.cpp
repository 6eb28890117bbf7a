/*
 * Checks the tables that turn terminal input into PC keyboard events, each a scan code, a
 * character and a shift state. Plain bytes, named keys with modifiers and ESC-prefixed bytes each
 * have their own lookup, and xterm's modifier parameter is decoded on its own.
 */
#include "platform/screen/key_table.h"

#include <gtest/gtest.h>

namespace varlin {
namespace {

constexpr std::uint8_t kS = kShiftLeft;
constexpr std::uint8_t kC = kShiftCtrl;
constexpr std::uint8_t kA = kShiftAlt;

// A shifted character keeps its key's scan code: 'a' and 'A' are both 0x1E and differ in character
// and shift state. A control byte is given as its letter's key with Ctrl, so 0x03 is the C key,
// 0x2E. DEL becomes Backspace with character 8, and a byte with no key, 0xE9, gets scan code 0.
TEST(KeyForByte, TypedCharactersAreUsKeyboardKeys) {
  const struct {
    std::uint8_t byte;
    KeyEvent key;
  } cases[] = {
      {'a', {0x1E, 'a', 0}},     {'A', {0x1E, 'A', kS}},   {'1', {0x02, '1', 0}},
      {'!', {0x02, '!', kS}},    {' ', {0x39, ' ', 0}},    {'\r', {0x1C, '\r', 0}},
      {'\t', {0x0F, '\t', 0}},   {0x1B, {0x01, 0x1B, 0}},  {0x03, {0x2E, 0x03, kC}},
      {0x13, {0x1F, 0x13, kC}},  {0x11, {0x10, 0x11, kC}}, {0x1D, {0x1B, 0x1D, kC}},
      {0x7F, {0x0E, 0x08, 0}},   {0xE9, {0x00, 0xE9, 0}},
  };
  // The cast prints a failing byte as a number, where a uint8_t would print as a character.
  for (const auto& c : cases) EXPECT_EQ(keyForByte(c.byte), c.key) << int(c.byte);
}

// F1 to F10 run in sequence within each modifier's block: plain F1 is 0x3B and F10 is nine later,
// 0x44, while the Shift, Ctrl and Alt blocks start at 0x54, 0x5E and 0x68. F11 and F12 lie outside
// these runs. Meta counts as Alt.
TEST(KeyForTermKey, NamedKeysGiveBiosCodes) {
  const struct {
    TermKey key;
    std::uint8_t mods;
    KeyEvent expected;
  } cases[] = {
      {TermKey::Up, 0, {0x48, 0, 0}},
      {TermKey::Up, kModShift, {0x48, 0, kS}},
      {TermKey::Up, kModCtrl, {0x8D, 0, kC}},
      {TermKey::Left, kModCtrl, {0x73, 0, kC}},
      {TermKey::Right, kModCtrl, {0x74, 0, kC}},
      {TermKey::Home, kModCtrl, {0x77, 0, kC}},
      {TermKey::End, kModCtrl, {0x75, 0, kC}},
      {TermKey::PgUp, kModCtrl, {0x84, 0, kC}},
      {TermKey::PgDn, kModCtrl, {0x76, 0, kC}},
      {TermKey::PgDn, 0, {0x51, 0, 0}},
      {TermKey::Del, kModAlt, {0xA3, 0, kA}},
      {TermKey::Down, kModMeta, {0xA0, 0, kA}},
      // Ctrl decides the code when several modifiers are down; all are in
      // the shift state.
      {TermKey::Left, kModCtrl | kModShift | kModAlt, {0x73, 0, kC | kS | kA}},
      {TermKey::F1, 0, {0x3B, 0, 0}},
      {TermKey::F10, 0, {0x44, 0, 0}},
      {TermKey::F1, kModShift, {0x54, 0, kS}},
      {TermKey::F10, kModShift, {0x5D, 0, kS}},
      {TermKey::F1, kModCtrl, {0x5E, 0, kC}},
      {TermKey::F1, kModAlt, {0x68, 0, kA}},
      {TermKey::F10, kModAlt, {0x71, 0, kA}},
      {TermKey::F11, kModCtrl, {0x89, 0, kC}},
      {TermKey::F12, kModAlt, {0x8C, 0, kA}},
      {TermKey::BackTab, 0, {0x0F, 0, kS}},
      {TermKey::Keypad7, 0, {0x47, '7', 0}},
      {TermKey::KeypadEnter, 0, {0x1C, '\r', 0}},
      {TermKey::KeypadPlus, 0, {0x4E, '+', 0}},
      {TermKey::Keypad3, kModAlt, {0x51, 0, kA}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keyForTermKey(c.key, c.mods), c.expected)
        << "key " << int(c.key) << " mods " << int(c.mods);
}

// The shift state belongs to the key being stood in for: F12 reports Ctrl with no Ctrl down, and
// Shift-F12 reports Ctrl without Shift.
TEST(KeyForTermKey, SubstitutesForKeysTerminalsCannotSend) {
  EXPECT_EQ(keyForTermKey(TermKey::F11, 0), (KeyEvent{scan::kKeypadPlus, '+', 0}));
  EXPECT_EQ(keyForTermKey(TermKey::F11, kModShift), (KeyEvent{scan::kKeypadMinus, '-', kS}));
  EXPECT_EQ(keyForTermKey(TermKey::F12, 0), (KeyEvent{scan::kCtrlBreak, 0, kC}));
  EXPECT_EQ(keyForTermKey(TermKey::F12, kModShift), (KeyEvent{scan::kCtrlPrtSc, 0, kC}));
}

// The digits run from '1' at 0x78 to '0' at 0x81, with '-' and '=' next. Most of these keys lose
// their character, but Space keeps it. Control bytes and bytes above 127 have no Alt key here and
// give nullopt.
TEST(KeyForAltByte, EscPrefixedKeysAreAltCombinations) {
  const struct {
    std::uint8_t byte;
    std::optional<KeyEvent> expected;
  } cases[] = {
      {'x', KeyEvent{0x2D, 0, kA}},
      {'X', KeyEvent{0x2D, 0, kA | kS}},
      {'1', KeyEvent{0x78, 0, kA}},
      {'0', KeyEvent{0x81, 0, kA}},
      {'-', KeyEvent{0x82, 0, kA}},
      {'=', KeyEvent{0x83, 0, kA}},
      {'[', KeyEvent{0x1A, 0, kA}},
      {' ', KeyEvent{0x39, ' ', kA}},
      {0x7F, KeyEvent{0x0E, 0, kA}},
      {0x01, std::nullopt},
      {0xC3, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(keyForAltByte(c.byte), c.expected) << int(c.byte);
}

// The parameter is one more than the sum of Shift 1, Alt 2 and Ctrl 4, so 5 is Ctrl and 8 is all
// three. Values out of range, 0 and 99, count as no modifiers.
TEST(ModifiersFromParam, XtermNumbering) {
  EXPECT_EQ(modifiersFromParam(1), 0);
  EXPECT_EQ(modifiersFromParam(2), kModShift);
  EXPECT_EQ(modifiersFromParam(5), kModCtrl);
  EXPECT_EQ(modifiersFromParam(8), kModShift | kModAlt | kModCtrl);
  EXPECT_EQ(modifiersFromParam(0), 0);
  EXPECT_EQ(modifiersFromParam(99), 0);
}

}  // namespace
}  // namespace varlin
