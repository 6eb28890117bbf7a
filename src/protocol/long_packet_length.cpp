/*
 * Adapts the packet length to the line: clean answers add up in cleanRun_ until they reach proof()
 * and x_ doubles, while failures clear the run and may halve x_.
 */
#include "protocol/long_packet_length.h"

#include <algorithm>
#include <limits>

namespace varlin {

void LongPacketLength::startFile(std::size_t agreedX, std::size_t normalX) {
  agreed_ = std::max(agreedX, normalX);
  normal_ = normalX;
  x_ = normalX;
  lost_ = false;
  cleanRun_ = 0;
}

std::size_t LongPacketLength::proof() const {
  return static_cast<std::size_t>(lost_ ? kCleanRunAfterLoss : kCleanRun) * x_;
}

std::size_t LongPacketLength::aheadLimit() const {
  if (x_ >= agreed_) return std::numeric_limits<std::size_t>::max();
  // With x_ at 92 and no loss, proof() is 276; after one clean answer of 92 the limit is 276 - 92
  // + 92 = 276.
  return proof() - cleanRun_ + x_;
}

void LongPacketLength::answered(std::size_t packetX, std::uint8_t attempts) {
  if (attempts != 1) {
    cleanRun_ = 0;
    return;
  }
  if (x_ >= agreed_) return;
  cleanRun_ += packetX;
  if (cleanRun_ < proof()) return;
  cleanRun_ = 0;
  x_ = std::min(2 * x_, agreed_);
}

void LongPacketLength::failedAttempt(std::size_t packetX, std::uint8_t failures) {
  lost_ = true;
  cleanRun_ = 0;
  if (failures != 0 && failures % 2 == 0 && packetX > normal_) x_ = std::max(x_ / 2, normal_);
}

}  // namespace varlin
