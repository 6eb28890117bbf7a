/*
 * Maps a key event to the bytes it sends by searching constant tables, holding no state, so the
 * result depends only on the event and the modes passed in.
 */
#include "terminal/vt102_keys.h"

#include "platform/screen/key_table.h"

namespace varlin {
namespace {

struct CursorKey {
  std::uint8_t scanCode;
  std::string_view normal;
  std::string_view application;
};

// The normal column applies unless cursorKeysApplication is set; keypadApplication has no effect
// here.
constexpr CursorKey kCursorKeys[] = {
    {scan::kUp, "\x1b[A", "\x1bOA"},
    {scan::kDown, "\x1b[B", "\x1bOB"},
    {scan::kRight, "\x1b[C", "\x1bOC"},
    {scan::kLeft, "\x1b[D", "\x1bOD"},
};

// Indexed by distance from scan::kF1, so the order matters: kF1 + 2 gives ESC O R.
constexpr std::string_view kPf[] = {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS"};

// The keypad keys with NumLock on: a keypad scan code and its character.
struct KeypadKey {
  std::uint8_t scanCode;
  char character;
  std::string_view application;
};

// Four scan codes also stand in kCursorKeys; charCode tells them apart, so kUp with 0 is the
// cursor key and kUp with '8' gives ESC O x.
constexpr KeypadKey kKeypad[] = {
    {scan::kIns, '0', "\x1bOp"},    {scan::kEnd, '1', "\x1bOq"},    {scan::kDown, '2', "\x1bOr"},
    {scan::kPgDn, '3', "\x1bOs"},   {scan::kLeft, '4', "\x1bOt"},   {scan::kKeypad5, '5', "\x1bOu"},
    {scan::kRight, '6', "\x1bOv"},  {scan::kHome, '7', "\x1bOw"},   {scan::kUp, '8', "\x1bOx"},
    {scan::kPgUp, '9', "\x1bOy"},   {scan::kDel, '.', "\x1bOn"},    {scan::kKeypadMinus, '-', "\x1bOm"},
};

}  // namespace

// The views returned point at string literals and stay valid after the call.
std::optional<std::string_view> vt102KeySequence(const KeyEvent& key, const Vt102KeyModes& modes) {
  if (key.charCode == 0) {
    for (const CursorKey& k : kCursorKeys)
      if (key.scanCode == k.scanCode) return modes.cursorKeysApplication ? k.application : k.normal;
    if (key.scanCode >= scan::kF1 && key.scanCode < scan::kF1 + 4) return kPf[key.scanCode - scan::kF1];
    return std::nullopt;
  }
  // Backspace, not Ctrl-H (which has the H key's scan code).
  if (key.scanCode == scan::kBackspace && key.charCode == 0x08) return "\x7f";
  // Without new-line mode Return matches nothing below and yields nullopt.
  if (key.scanCode == scan::kEnter && key.charCode == '\r' && modes.newLineMode) return "\r\n";
  if (modes.keypadApplication)
    for (const KeypadKey& k : kKeypad)
      if (key.scanCode == k.scanCode && key.charCode == static_cast<std::uint8_t>(k.character))
        return k.application;
  return std::nullopt;
}

}  // namespace varlin
