#pragma once
// The one table that turns what the user's terminal sends into the key events
// a US PC keyboard would give. Frontends and tests go through it; the byte
// grammar of escape sequences is the key decoder's, the meaning of each
// sequence is here.

#include <cstdint>
#include <optional>

#include "platform/screen/keyboard.h"

namespace varlin {

// PC scan codes of the keys the program names.
namespace scan {
inline constexpr std::uint8_t kCtrlBreak = 0x00;
inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kSpace = 0x39;
inline constexpr std::uint8_t kF1 = 0x3B;  // F1..F10 are 0x3B..0x44
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kKeypadMinus = 0x4A;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kKeypad5 = 0x4C;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kKeypadPlus = 0x4E;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;
inline constexpr std::uint8_t kShiftF1 = 0x54;  // Shift-F1..F10 are 0x54..0x5D
inline constexpr std::uint8_t kCtrlF1 = 0x5E;   // Ctrl-F1..F10 are 0x5E..0x67
inline constexpr std::uint8_t kAltF1 = 0x68;    // Alt-F1..F10 are 0x68..0x71
inline constexpr std::uint8_t kCtrlPrtSc = 0x72;
inline constexpr std::uint8_t kCtrlLeft = 0x73;
inline constexpr std::uint8_t kCtrlRight = 0x74;
inline constexpr std::uint8_t kCtrlEnd = 0x75;
inline constexpr std::uint8_t kCtrlPgDn = 0x76;
inline constexpr std::uint8_t kCtrlHome = 0x77;
inline constexpr std::uint8_t kCtrlPgUp = 0x84;
// F11 and F12 as the BIOS reports them (the keys' own scan codes are 0x57
// and 0x58, which the BIOS translates for programs).
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
}  // namespace scan

// The key a typed byte stands for (ASCII 0..127; bytes from 128 up come as a
// character with no scan code, as the PC's Alt+keypad entry gives them).
KeyEvent keyForByte(std::uint8_t byte);

// Keys that a terminal reports by name (an escape sequence) rather than as a
// typed character.
enum class TermKey : std::uint8_t {
  Up, Down, Right, Left, Home, End, PgUp, PgDn, Ins, Del,
  Begin,    // keypad 5 without NumLock
  BackTab,  // Shift-Tab
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadDot, KeypadPlus, KeypadMinus, KeypadStar, KeypadSlash, KeypadEnter, KeypadEquals,
  KeypadComma,
};

// Modifier bits, numbered as xterm does in a sequence's modifier parameter
// (parameter = 1 + bits).
inline constexpr std::uint8_t kModShift = 1;
inline constexpr std::uint8_t kModAlt = 2;
inline constexpr std::uint8_t kModCtrl = 4;
inline constexpr std::uint8_t kModMeta = 8;  // taken as Alt

// The modifier bits of an xterm modifier parameter (absent or 1: none).
std::uint8_t modifiersFromParam(int param);

// The PC key for a named terminal key held with the modifiers.
KeyEvent keyForTermKey(TermKey key, std::uint8_t mods);

// ESC followed by a byte, as terminals send Alt (Meta) with a key: the PC's
// Alt combination. Nothing when the byte does not combine (then the ESC is
// the Esc key and the byte a key of its own).
std::optional<KeyEvent> keyForAltByte(std::uint8_t byte);

// ESC [ number ; modifier final. `number` is 1 when the sequence has none.
// Nothing for sequences that are not keys.
std::optional<KeyEvent> keyForCsi(int number, std::uint8_t mods, std::uint8_t final);
// ESC O [modifier] final.
std::optional<KeyEvent> keyForSs3(std::uint8_t mods, std::uint8_t final);
// ESC [ [ final: the Linux console's F1..F5.
std::optional<KeyEvent> keyForLinuxConsole(std::uint8_t final);

}  // namespace varlin
