#pragma once
// The protocol parameters and the CONNECT escape character. Values settled
// with the other side in the Send-Init exchange overwrite some of these and
// stay in force; only blockCheckType is restored before each command.

#include <cstdint>

#include "platform/screen/ascii.h"

namespace varlin {

// The CONNECT escape character until SET ESCAPE changes it: Ctrl-].
inline constexpr std::uint8_t kDefaultEscapeChar = 0x1D;

struct LinkParams {
  std::uint8_t blockCheckType = 3;
  std::uint8_t sendEol = ascii::kCr;
  std::uint8_t recvEol = ascii::kCr;
  std::uint8_t sendSoh = 1;
  std::uint8_t recvSoh = 1;
  std::uint8_t recvQuote = '#';
  std::uint8_t sendQuote = '#';
  std::uint8_t sendPacketLen = 80;
  std::uint8_t recvPacketLen = 94;
  std::uint8_t sendTimeout = 8;
  std::uint8_t recvTimeout = 13;
  std::uint8_t sendPadCount = 0;
  std::uint8_t recvPadCount = 0;
  std::uint8_t sendPadChar = 0;
  std::uint8_t recvPadChar = 0;
  std::uint8_t eightBitQuote = 'Y';
  std::uint8_t escapeChar = kDefaultEscapeChar;
  std::uint8_t blockCheckSetting = 3;
  // SET TRANSFER LONG-PACKETS: the largest X this side accepts and sends,
  // 0 when it does not offer long packets.
  std::uint16_t longPacketsSetting = 9024;
  // Settled in the last Send-Init exchange: the largest X to send, 0 while
  // long packets are not in use.
  std::uint16_t longPacketsInUse = 0;
  // SET TRANSFER WINDOW: the most Data packets this side lets go
  // unacknowledged; 1 is stop-and-wait.
  std::uint8_t windowSetting = 31;
  // Settled in the last Send-Init exchange: the window in use, 1 when none.
  std::uint8_t windowInUse = 1;
  // Set once a Send-Init exchange has settled the values above.
  std::uint8_t transferSettled = 0;

  friend bool operator==(const LinkParams&, const LinkParams&) = default;
};

}  // namespace varlin
