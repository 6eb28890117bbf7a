#pragma once
// How fast the characters of a packet come on this line, learnt from the
// packets before. A line delivers a packet in batches (a UART's FIFO, a USB
// frame), and a wait on it wakes at every batch, even one held for the
// whole rest of the packet; knowing the pace, the wait for the rest sleeps
// through most of it and wakes on the line only for the last characters.
//
// Learnt, not taken from the speed setting: a pseudo-terminal or an
// adapter may say any speed. Errs towards waking early: a faster packet
// takes the pace at once, a slower one moves it a quarter at most, and a
// sleep that finds the whole packet already there makes the pace faster.
// Never slower than a bound from the line's stated speed.

#include <chrono>
#include <cstddef>
#include <optional>

namespace varlin {

class CharacterPace {
 public:
  using Duration = std::chrono::steady_clock::duration;
  // The most characters one sleep covers: well inside the kernel's buffer.
  static constexpr std::size_t kChunkChars = 1024;
  // Shorter sleeps are not worth a wake-up of their own.
  static constexpr Duration kMinSleep = std::chrono::milliseconds(2);

  // How long a wait for the next `count` characters can sleep without
  // looking at the line: nine tenths of their time at the pace, for at most
  // kChunkChars of them; nothing before a packet has shown the pace.
  std::optional<Duration> sleepFor(std::size_t count) const;
  // `count` characters came in `took`, waited for on the line (the wake-up
  // came when the last was there).
  void observed(std::size_t count, Duration took);
  // A sleep found the packet whole: the characters come faster.
  void overslept();
  // Forgets the pace. `slowest` bounds what is learnt: a few packets that
  // stood still on the way must not make every sleep after them long.
  void reset(Duration slowest) {
    perChar_.reset();
    slowest_ = slowest;
    oversleeps_ = 0;
  }

  std::optional<Duration> perCharacter() const { return perChar_; }
  // Sleeps that found the packet whole since the pace was last reset.
  unsigned oversleeps() const { return oversleeps_; }

 private:
  std::optional<Duration> perChar_;
  Duration slowest_ = std::chrono::milliseconds(1);
  unsigned oversleeps_ = 0;
};

}  // namespace varlin
