#pragma once
// The program's on/off switches, each changed by its SET subcommand.

#include <cstdint>

namespace varlin {

// What CONNECT emulates while heath19Emulation is on.
inline constexpr std::uint8_t kTerminalHeath19 = 0;
inline constexpr std::uint8_t kTerminalVt102 = 1;

struct GlobalFlags {
  std::uint8_t bellAfterTransfer = 1;
  std::uint8_t portIsCom1 = 1;
  std::uint8_t discardIncomplete = 1;  // 1 DISCARD, 0 KEEP
  std::uint8_t debugMode = 0;
  std::uint8_t fileWarning = 1;
  std::uint8_t heath19Emulation = 1;
  std::uint8_t logActive = 0;
  std::uint8_t takeEcho = 0;
  std::uint8_t packetTimer = 0;
  std::uint8_t destinationDisk = 1;  // 1 DISK, 0 PRINTER
  std::uint8_t eofCtrlZ = 0;         // 1 CTRL-Z, 0 NOCTRL-Z
  std::uint8_t remoteMode = 0;
  std::uint8_t terminalType = 0;  // kTerminalHeath19 or kTerminalVt102
  // SET NAMES: 0 CONVERTED (names made 8.3, upper case), 1 LITERAL (names
  // as Linux has them).
  std::uint8_t literalNames = 0;

  friend bool operator==(const GlobalFlags&, const GlobalFlags&) = default;
};

}  // namespace varlin
