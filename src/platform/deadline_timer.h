#pragma once
// A far deadline kept by a timer the kernel holds from one wait to the next.
// Handing each wait its own time-out makes the kernel arm a timer and take
// it down again for every packet, although a transfer's packets nearly all
// come long before the time-out: this timer is armed only when a deadline
// comes earlier than the one it holds, or once it has gone off, so a run of
// packets whose time-out moves on a little each time arms it once per
// time-out.

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/serial/serial_fd.h"
#include "platform/wait_set.h"

namespace varlin {

class DeadlineTimer {
 public:
  using Clock = std::chrono::steady_clock;

  DeadlineTimer();

  // False when the system gave no timer: waits then bound themselves.
  bool usable() const { return static_cast<bool>(fd_); }
  // Readable once the time it was armed for has come.
  WaitSource source() const { return {fd_.get(), generation_}; }

  // Makes it go off no later than `deadline`; leaves it alone if it already
  // will. False when it could not be armed.
  // The wait it goes off in tells whether the deadline it serves has come.
  bool cover(Clock::time_point deadline);
  // It went off: it holds no time until the next cover.
  void wentOff();

 private:
  UniqueFd fd_;
  std::uint64_t generation_;
  std::optional<Clock::time_point> armedFor_;
};

}  // namespace varlin
