#pragma once
// How long the sender makes the long packets of one file. A packet once sent
// keeps its length through every attempt (the other side may hold it with
// its ACK lost), so a first packet of 9,000 characters on a line too noisy
// for it fails the file. Each file starts at the normal length instead and
// the length grows while the line shows it carries it:
// - answers in a row on the first attempt, carrying kCleanRun times the
//   length now made in characters, double it, up to what was agreed (a
//   doubled packet passes the line whole as often as two of the last
//   length in a row do, so one clean answer is too little proof). Each
//   answer counts by its packet's length: with a window the packets built
//   before a doubling are answered long after it, and they prove the new
//   length as well as half as many packets of it would, so the next packet
//   built may grow without waiting a window for answers at the new length;
// - after a failed attempt in the file, doubling waits for
//   kCleanRunAfterLoss times the length;
// - every second failed attempt of one long packet halves the length, never
//   below the normal length.
// While the length grows, the packets let go and not yet answered hold at
// most what the next doubling still waits for and one packet more
// (aheadLimit): once the answers on their way will double the length, the
// next packet waits for them rather than going at the old one. A window of
// 31 on a slow line otherwise sat in the kernel at the length of its day,
// and each doubling reached the line a window late. The one packet more
// keeps the line busy while the answer to the one before it comes back.

#include <cstddef>
#include <cstdint>

namespace varlin {

class LongPacketLength {
 public:
  static constexpr int kCleanRun = 3;
  static constexpr int kCleanRunAfterLoss = 32;

  // A new file: packets of `normalX` (data and check), growing up to `agreedX`.
  void startFile(std::size_t agreedX, std::size_t normalX);
  // The largest X of the next packet made.
  std::size_t x() const { return x_; }
  // The most characters of data and check worth having let go and not yet
  // answered: what the next doubling still waits for and one packet more;
  // no limit once the length is what was agreed.
  std::size_t aheadLimit() const;
  // A packet of `packetX` was answered after `attempts` tries.
  void answered(std::size_t packetX, std::uint8_t attempts);
  // A packet of `packetX` is about to go again after `failures` attempts.
  void failedAttempt(std::size_t packetX, std::uint8_t failures);

 private:
  // The clean characters the next doubling waits for.
  std::size_t proof() const;

  std::size_t x_ = 0;
  std::size_t agreed_ = 0;
  std::size_t normal_ = 0;
  bool lost_ = false;  // a failed attempt in this file
  // Characters of data and check answered cleanly since the last doubling
  // or failure.
  std::size_t cleanRun_ = 0;
};

}  // namespace varlin
