#pragma once
// The ASCII control characters the program gives a meaning to, named once
// for the keyboard, the console, the command parser, the emulator and the
// files that all meet them.

#include <cstdint>

namespace varlin::ascii {

inline constexpr std::uint8_t kNul = 0x00;
inline constexpr std::uint8_t kCtrlC = 0x03;
inline constexpr std::uint8_t kEnq = 0x05;
inline constexpr std::uint8_t kBel = 0x07;
inline constexpr std::uint8_t kBs = 0x08;
inline constexpr std::uint8_t kTab = 0x09;
inline constexpr std::uint8_t kLf = 0x0A;
inline constexpr std::uint8_t kVt = 0x0B;
inline constexpr std::uint8_t kFf = 0x0C;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kSo = 0x0E;  // shift out: the G1 character set
inline constexpr std::uint8_t kSi = 0x0F;  // shift in: G0
inline constexpr std::uint8_t kXon = 0x11;   // Ctrl-Q
inline constexpr std::uint8_t kXoff = 0x13;  // Ctrl-S
inline constexpr std::uint8_t kCtrlU = 0x15;
inline constexpr std::uint8_t kCtrlW = 0x17;
inline constexpr std::uint8_t kCan = 0x18;    // cancels a control sequence
inline constexpr std::uint8_t kCtrlZ = 0x1A;  // the end of a text file
inline constexpr std::uint8_t kSub = kCtrlZ;  // to a terminal, as CAN
inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::uint8_t kDel = 0x7F;

}  // namespace varlin::ascii
