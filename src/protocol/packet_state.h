#pragma once
// The state shared by every protocol state machine: the packet being built or
// read and the counters of the transfer.

#include <cstdint>

namespace varlin {

struct PacketState {
  std::uint16_t seqNum = 0;
  std::uint32_t packetCount = 0;
  std::uint32_t retryCount = 0;
  std::uint8_t tries = 0;
  std::uint8_t oldTries = 0;
  std::uint8_t state = 0;  // a state letter, 0 when idle
  std::uint16_t pktSeq = 0;
  std::uint16_t pktDataLen = 0;
  std::uint8_t preReadType = 0;
  std::uint8_t savedCheckType = 0;
  std::uint8_t repeatPrefix = '~';
  std::uint8_t maxDataLen = 0;
  std::uint8_t nonAsciiWarned = 0;
};

}  // namespace varlin
