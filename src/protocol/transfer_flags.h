#pragma once
// The transient flags of one command, shared by the parser and the transfer
// machines.

#include <cstdint>

namespace varlin {

struct TransferFlags {
  std::uint8_t driveGiven = 0;
  std::uint8_t nameGiven = 0;
  std::uint8_t wildcard = 0;          // 0 / 0xFF
  std::uint8_t interruptRequest = 0;  // 0, 'X', 'Z', 'E', 'C'
  std::uint8_t toScreen = 0;
  std::uint8_t firstRecord = 0;       // 0 / 0xFF
  std::uint8_t fileEnded = 0;         // 0 / 0xFF
  std::uint8_t preReadPending = 0;
  // Server mode: the port stays open from one transfer to the next, so
  // that a request sent right after a transfer is not thrown away.
  std::uint8_t serving = 0;
};

}  // namespace varlin
