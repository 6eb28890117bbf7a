#pragma once
// The byte counters of the file in transfer, from which the transfer screen
// draws the KBytes and percentage fields. 64 bits wide, so sizes, kilobytes
// and percentages are right for files of any size.

#include <cstdint>
#include <limits>

namespace varlin {

struct TransferProgress {
  static constexpr std::uint64_t kNothingShown = std::numeric_limits<std::uint64_t>::max();

  std::uint64_t bytesLeft = 0;       // sending: bytes not yet read
  std::uint64_t bytesDone = 0;       // in whole records of 128
  std::uint64_t percentDivisor = 0;  // size / 100 when sending; 0: no percentage
  std::uint64_t lastKbShown = kNothingShown;
  std::uint64_t lastPercentKey = kNothingShown;

  // A file of `size` bytes to send.
  void startSending(std::uint64_t size) {
    bytesLeft = size;
    bytesDone = 0;
    percentDivisor = size / 100;
    lastKbShown = lastPercentKey = kNothingShown;
  }
  // A file being received: its size is not known, so no percentage.
  void startReceiving() {
    bytesLeft = 0;
    bytesDone = 0;
    percentDivisor = 0;
    lastKbShown = lastPercentKey = kNothingShown;
  }
};

}  // namespace varlin
