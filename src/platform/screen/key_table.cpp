// Terminal input to PC keys.
//
// Typed characters (ASCII) become the US keyboard key that types them, with
// its scan code and shift state; DEL, which terminals send for Backspace, is
// the Backspace key. Control characters are Ctrl with the letter's key, except
// Tab, Enter and Esc, which are their own keys.
//
// Named keys (arrows, Home, End, PgUp, PgDn, Ins, Del, F1-F12, keypad keys),
// from xterm, tmux/screen, rxvt and Linux-console sequences, give the codes
// the PC BIOS reports for keys without a character (character code 0):
//
//   key        plain  Shift  Ctrl   Alt       key      plain  Shift  Ctrl   Alt
//   Up          48     48     8D     98       Home      47     47     77     97
//   Down        50     50     91     A0       End       4F     4F     75     9F
//   Left        4B     4B     73     9B       PgUp      49     49     84     99
//   Right       4D     4D     74     9D       PgDn      51     51     76     A1
//   Ins         52     52     92     A2       Del       53     53     93     A3
//   keypad 5    4C     4C     8F     4C       Shift-Tab 0F     0F     94     A5
//   F1-F10    3B-44  54-5D  5E-67  68-71      F11/F12  85/86  87/88  89/8A  8B/8C
//
// Shifted cursor keys keep their scan code and carry the Shift bit (as the
// grey cursor keys do), so they still move the cursor. With several
// modifiers Ctrl picks the code before Alt, and Alt before Shift; the shift
// state always holds every modifier that was down.
//
// Alt (sent by terminals as ESC before the key): Alt+letter is the letter's
// scan code with character 0; Alt+digit, Alt+- and Alt+= are 78-83 as on the
// PC; other Alt+punctuation is the key's scan code with character 0;
// Alt-Space is Space with the Alt bit; Alt-Backspace is 0E with character 0.
//
// Keypad keys (when the terminal reports them, in application keypad mode)
// give the PC's keypad keys with NumLock on: digits 0-9 with their keypad scan
// codes, and + (4E), - (4A), * (37), / (35), . (53), Enter (1C).
//
// Keys a terminal cannot send, and their substitutes. None of these keys
// exists on the PC keyboard the program was written for, so they collide
// with nothing it uses:
//
//   F11          -> keypad +   (4E, '+')    toggles CONNECT's mode line
//   Shift-F11    -> keypad -   (4A, '-')
//   F12          -> Ctrl-Break (00, 0, Ctrl) sends BREAK in CONNECT
//   Shift-F12    -> Ctrl-PrtSc (72, 0, Ctrl) printer echo in CONNECT
//
// Ctrl-F11/F12 and Alt-F11/F12 keep their own BIOS codes.

#include "platform/screen/key_table.h"

#include <array>

namespace varlin {
namespace {

struct AsciiKey {
  std::uint8_t scanCode;
  std::uint8_t shiftState;
};

constexpr std::uint8_t S = kShiftLeft;
constexpr std::uint8_t C = kShiftCtrl;

// Scan code and shift state for each ASCII code on a US PC keyboard.
constexpr std::array<AsciiKey, 128> kAscii = {{
    // 0x00-0x1F: control characters, typed with Ctrl.
    {0x03, C}, {0x1E, C}, {0x30, C}, {0x2E, C}, {0x20, C}, {0x12, C}, {0x21, C}, {0x22, C},
    {0x23, C}, {scan::kTab, 0}, {0x24, C}, {0x25, C}, {0x26, C}, {scan::kEnter, 0}, {0x31, C},
    {0x18, C}, {0x19, C}, {0x10, C}, {0x13, C}, {0x1F, C}, {0x14, C}, {0x16, C}, {0x2F, C},
    {0x11, C}, {0x2D, C}, {0x15, C}, {0x2C, C}, {scan::kEsc, 0}, {0x2B, C}, {0x1B, C},
    {0x07, C | S}, {0x0C, C | S},
    // 0x20-0x2F: space ! " # $ % & ' ( ) * + , - . /
    {scan::kSpace, 0}, {0x02, S}, {0x28, S}, {0x04, S}, {0x05, S}, {0x06, S}, {0x08, S},
    {0x28, 0}, {0x0A, S}, {0x0B, S}, {0x09, S}, {0x0D, S}, {0x33, 0}, {0x0C, 0}, {0x34, 0},
    {0x35, 0},
    // 0x30-0x3F: 0-9 : ; < = > ?
    {0x0B, 0}, {0x02, 0}, {0x03, 0}, {0x04, 0}, {0x05, 0}, {0x06, 0}, {0x07, 0}, {0x08, 0},
    {0x09, 0}, {0x0A, 0}, {0x27, S}, {0x27, 0}, {0x33, S}, {0x0D, 0}, {0x34, S}, {0x35, S},
    // 0x40-0x5F: @ A-Z [ \ ] ^ _
    {0x03, S}, {0x1E, S}, {0x30, S}, {0x2E, S}, {0x20, S}, {0x12, S}, {0x21, S}, {0x22, S},
    {0x23, S}, {0x17, S}, {0x24, S}, {0x25, S}, {0x26, S}, {0x32, S}, {0x31, S}, {0x18, S},
    {0x19, S}, {0x10, S}, {0x13, S}, {0x1F, S}, {0x14, S}, {0x16, S}, {0x2F, S}, {0x11, S},
    {0x2D, S}, {0x15, S}, {0x2C, S}, {0x1A, 0}, {0x2B, 0}, {0x1B, 0}, {0x07, S}, {0x0C, S},
    // 0x60-0x7F: ` a-z { | } ~, and DEL, which terminals send for Backspace.
    {0x29, 0}, {0x1E, 0}, {0x30, 0}, {0x2E, 0}, {0x20, 0}, {0x12, 0}, {0x21, 0}, {0x22, 0},
    {0x23, 0}, {0x17, 0}, {0x24, 0}, {0x25, 0}, {0x26, 0}, {0x32, 0}, {0x31, 0}, {0x18, 0},
    {0x19, 0}, {0x10, 0}, {0x13, 0}, {0x1F, 0}, {0x14, 0}, {0x16, 0}, {0x2F, 0}, {0x11, 0},
    {0x2D, 0}, {0x15, 0}, {0x2C, 0}, {0x1A, S}, {0x2B, S}, {0x1B, S}, {0x29, S},
    {scan::kBackspace, 0},
}};

// What the BIOS reports for a named key: scan code and character, plain and
// with each modifier.
struct Code {
  std::uint8_t scanCode;
  std::uint8_t charCode;
};
struct NamedKey {
  Code plain, shift, ctrl, alt;
};

constexpr NamedKey cursorKey(std::uint8_t plain, std::uint8_t ctrl, std::uint8_t alt) {
  return {{plain, 0}, {plain, 0}, {ctrl, 0}, {alt, 0}};
}
constexpr NamedKey functionKey(int n) {
  const auto i = static_cast<std::uint8_t>(n - 1);
  return {{static_cast<std::uint8_t>(scan::kF1 + i), 0},
          {static_cast<std::uint8_t>(scan::kShiftF1 + i), 0},
          {static_cast<std::uint8_t>(scan::kCtrlF1 + i), 0},
          {static_cast<std::uint8_t>(scan::kAltF1 + i), 0}};
}
// A keypad key with NumLock on types its character; Ctrl and Alt give the
// enhanced keyboard's codes without one. Alt with a keypad digit is the PC's
// character-by-number entry, which a terminal cannot do: the key is given
// as itself, with no character.
constexpr NamedKey keypadKey(std::uint8_t scanCode, char ch, std::uint8_t ctrl,
                             std::uint8_t alt = 0) {
  const auto c = static_cast<std::uint8_t>(ch);
  return {{scanCode, c}, {scanCode, c}, {ctrl, 0}, {alt ? alt : scanCode, 0}};
}

// Indexed by TermKey.
constexpr std::array<NamedKey, 42> kNamed = {{
    cursorKey(scan::kUp, 0x8D, 0x98),
    cursorKey(scan::kDown, 0x91, 0xA0),
    cursorKey(scan::kRight, scan::kCtrlRight, 0x9D),
    cursorKey(scan::kLeft, scan::kCtrlLeft, 0x9B),
    cursorKey(scan::kHome, scan::kCtrlHome, 0x97),
    cursorKey(scan::kEnd, scan::kCtrlEnd, 0x9F),
    cursorKey(scan::kPgUp, scan::kCtrlPgUp, 0x99),
    cursorKey(scan::kPgDn, scan::kCtrlPgDn, 0xA1),
    cursorKey(scan::kIns, 0x92, 0xA2),
    cursorKey(scan::kDel, 0x93, 0xA3),
    cursorKey(scan::kKeypad5, 0x8F, scan::kKeypad5),
    cursorKey(scan::kTab, 0x94, 0xA5),
    functionKey(1), functionKey(2), functionKey(3), functionKey(4), functionKey(5),
    functionKey(6), functionKey(7), functionKey(8), functionKey(9), functionKey(10),
    {{scan::kF11, 0}, {0x87, 0}, {0x89, 0}, {0x8B, 0}},
    {{scan::kF12, 0}, {0x88, 0}, {0x8A, 0}, {0x8C, 0}},
    keypadKey(scan::kIns, '0', 0x92),
    keypadKey(scan::kEnd, '1', scan::kCtrlEnd),
    keypadKey(scan::kDown, '2', 0x91),
    keypadKey(scan::kPgDn, '3', scan::kCtrlPgDn),
    keypadKey(scan::kLeft, '4', scan::kCtrlLeft),
    keypadKey(scan::kKeypad5, '5', 0x8F),
    keypadKey(scan::kRight, '6', scan::kCtrlRight),
    keypadKey(scan::kHome, '7', scan::kCtrlHome),
    keypadKey(scan::kUp, '8', 0x8D),
    keypadKey(scan::kPgUp, '9', scan::kCtrlPgUp),
    keypadKey(scan::kDel, '.', 0x93),
    keypadKey(scan::kKeypadPlus, '+', 0x90, scan::kKeypadPlus),
    keypadKey(scan::kKeypadMinus, '-', 0x8E, scan::kKeypadMinus),
    keypadKey(0x37, '*', 0x96, 0x37),
    keypadKey(0x35, '/', 0x95, 0xA4),
    {{scan::kEnter, '\r'}, {scan::kEnter, '\r'}, {scan::kEnter, '\n'}, {0xA6, 0}},
    keypadKey(0x0D, '=', 0x0D, 0x83),
    keypadKey(0x33, ',', 0x33, 0x33),
}};
static_assert(kNamed.size() == static_cast<std::size_t>(TermKey::KeypadComma) + 1);

std::uint8_t shiftStateFor(std::uint8_t mods) {
  std::uint8_t state = 0;
  if (mods & kModShift) state |= kShiftLeft;
  if (mods & kModCtrl) state |= kShiftCtrl;
  if (mods & (kModAlt | kModMeta)) state |= kShiftAlt;
  return state;
}

// The substitutes for keys no terminal sends (see the top of this file).
std::optional<KeyEvent> substituteFor(TermKey key, std::uint8_t mods) {
  const bool shifted = mods == kModShift;
  if (mods != 0 && !shifted) return std::nullopt;
  if (key == TermKey::F11)
    return shifted ? KeyEvent{scan::kKeypadMinus, '-', kShiftLeft}
                   : KeyEvent{scan::kKeypadPlus, '+', 0};
  if (key == TermKey::F12)
    return KeyEvent{shifted ? scan::kCtrlPrtSc : scan::kCtrlBreak, 0, kShiftCtrl};
  return std::nullopt;
}

constexpr TermKey functionKeyNumber(int n) {
  return static_cast<TermKey>(static_cast<int>(TermKey::F1) + n - 1);
}

// ESC [ n ~: the VT220 numbering xterm, tmux, screen and rxvt use.
std::optional<TermKey> tildeKey(int number) {
  switch (number) {
    case 1: case 7: return TermKey::Home;  // 7: rxvt
    case 2: return TermKey::Ins;
    case 3: return TermKey::Del;
    case 4: case 8: return TermKey::End;   // 8: rxvt
    case 5: return TermKey::PgUp;
    case 6: return TermKey::PgDn;
    case 11: case 12: case 13: case 14: case 15: return functionKeyNumber(number - 10);
    case 17: case 18: case 19: case 20: case 21: return functionKeyNumber(number - 11);
    case 23: case 24: return functionKeyNumber(number - 12);
    default: return std::nullopt;
  }
}

// ESC [ 25 ~ .. ESC [ 34 ~: Shift-F3..F10 on the Linux console and rxvt.
std::optional<TermKey> shiftedFunctionKey(int number) {
  switch (number) {
    case 25: case 26: return functionKeyNumber(number - 22);
    case 28: case 29: return functionKeyNumber(number - 23);
    case 31: case 32: case 33: case 34: return functionKeyNumber(number - 24);
    default: return std::nullopt;
  }
}

// The final letter of ESC [ A, ESC O A and their modified forms.
std::optional<TermKey> letterKey(std::uint8_t final) {
  switch (final) {
    case 'A': return TermKey::Up;
    case 'B': return TermKey::Down;
    case 'C': return TermKey::Right;
    case 'D': return TermKey::Left;
    case 'H': return TermKey::Home;
    case 'F': return TermKey::End;
    case 'E': case 'G': return TermKey::Begin;
    case 'P': return TermKey::F1;
    case 'Q': return TermKey::F2;
    case 'R': return TermKey::F3;
    case 'S': return TermKey::F4;
    default: return std::nullopt;
  }
}

// rxvt's lower-case arrows: ESC [ a is Shift-Up, ESC O a is Ctrl-Up.
std::optional<TermKey> rxvtArrow(std::uint8_t final) {
  if (final >= 'a' && final <= 'd') return letterKey(static_cast<std::uint8_t>(final - 'a' + 'A'));
  return std::nullopt;
}

}  // namespace

KeyEvent keyForByte(std::uint8_t byte) {
  if (byte >= 128) return KeyEvent{0, byte, 0};
  const AsciiKey& key = kAscii[byte];
  // The PC's Backspace key gives BS; terminals send DEL for it.
  const std::uint8_t charCode = byte == 127 ? 8 : byte;
  return KeyEvent{key.scanCode, charCode, key.shiftState};
}

std::uint8_t modifiersFromParam(int param) {
  if (param < 2 || param > 16) return 0;
  return static_cast<std::uint8_t>(param - 1);
}

KeyEvent keyForTermKey(TermKey key, std::uint8_t mods) {
  if (auto substitute = substituteFor(key, mods)) return *substitute;
  const NamedKey& named = kNamed[static_cast<std::size_t>(key)];
  const Code& code = (mods & kModCtrl) ? named.ctrl
                     : (mods & (kModAlt | kModMeta)) ? named.alt
                     : (mods & kModShift) ? named.shift
                                          : named.plain;
  std::uint8_t state = shiftStateFor(mods);
  if (key == TermKey::BackTab) state |= kShiftLeft;
  return KeyEvent{code.scanCode, code.charCode, state};
}

std::optional<KeyEvent> keyForAltByte(std::uint8_t byte) {
  switch (byte) {
    case 0x7F: return KeyEvent{scan::kBackspace, 0, kShiftAlt};
    case '\r': return KeyEvent{scan::kEnter, 0, kShiftAlt};
    case '\t': return KeyEvent{0xA5, 0, kShiftAlt};
    case ' ': return KeyEvent{scan::kSpace, ' ', kShiftAlt};
    default: break;
  }
  if (byte < 0x20 || byte >= 0x7F) return std::nullopt;
  const AsciiKey& key = kAscii[byte];
  std::uint8_t scanCode = key.scanCode;
  // The number row (1..0, -, =) has Alt codes of its own, 0x78..0x83.
  if (scanCode >= 0x02 && scanCode <= 0x0D) scanCode = static_cast<std::uint8_t>(scanCode + 0x76);
  return KeyEvent{scanCode, 0, static_cast<std::uint8_t>(key.shiftState | kShiftAlt)};
}

std::optional<KeyEvent> keyForCsi(int number, std::uint8_t mods, std::uint8_t final) {
  std::optional<TermKey> key;
  switch (final) {
    case '~':
      key = tildeKey(number);
      if (!key && (key = shiftedFunctionKey(number))) mods |= kModShift;
      break;
    // rxvt marks modifiers with the final byte instead of a parameter.
    case '^': case '$': case '@':
      key = tildeKey(number);
      if (!key && (key = shiftedFunctionKey(number))) mods |= kModShift;
      mods |= final == '^' ? kModCtrl : final == '$' ? kModShift : kModCtrl | kModShift;
      break;
    case 'Z':
      if (number == 1) key = TermKey::BackTab;
      break;
    default:
      if (number != 1) break;
      key = letterKey(final);
      if (!key && (key = rxvtArrow(final))) mods |= kModShift;
      break;
  }
  if (!key) return std::nullopt;
  return keyForTermKey(*key, mods);
}

std::optional<KeyEvent> keyForSs3(std::uint8_t mods, std::uint8_t final) {
  if (auto key = letterKey(final)) return keyForTermKey(*key, mods);
  if (auto key = rxvtArrow(final)) return keyForTermKey(*key, mods | kModCtrl);
  // Application keypad: ESC O p..y are 0..9.
  if (final >= 'p' && final <= 'y')
    return keyForTermKey(static_cast<TermKey>(static_cast<int>(TermKey::Keypad0) + final - 'p'),
                         mods);
  switch (final) {
    case 'j': return keyForTermKey(TermKey::KeypadStar, mods);
    case 'k': return keyForTermKey(TermKey::KeypadPlus, mods);
    case 'l': return keyForTermKey(TermKey::KeypadComma, mods);
    case 'm': return keyForTermKey(TermKey::KeypadMinus, mods);
    case 'n': return keyForTermKey(TermKey::KeypadDot, mods);
    case 'o': return keyForTermKey(TermKey::KeypadSlash, mods);
    case 'M': return keyForTermKey(TermKey::KeypadEnter, mods);
    case 'X': return keyForTermKey(TermKey::KeypadEquals, mods);
    default: return std::nullopt;
  }
}

std::optional<KeyEvent> keyForLinuxConsole(std::uint8_t final) {
  if (final >= 'A' && final <= 'E') return keyForTermKey(functionKeyNumber(final - 'A' + 1), 0);
  return std::nullopt;
}

}  // namespace varlin
