#include "platform/deadline_timer.h"

#include <sys/timerfd.h>

#include <cstdint>

namespace varlin {

DeadlineTimer::DeadlineTimer()
    : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)), generation_(newWaitGeneration()) {}

bool DeadlineTimer::cover(Clock::time_point deadline) {
  if (!fd_) return false;
  if (armedFor_ && *armedFor_ <= deadline) return true;
  // steady_clock is CLOCK_MONOTONIC, so its time points are the timer's.
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(since.count() / 1'000'000'000);
  when.it_value.tv_nsec = static_cast<long>(since.count() % 1'000'000'000);
  // A zero time would disarm it instead: the earliest time there is.
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  if (timerfd_settime(fd_.get(), TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
    armedFor_.reset();
    return false;
  }
  armedFor_ = deadline;
  return true;
}

void DeadlineTimer::wentOff() {
  std::uint64_t expirations = 0;
  // Non-blocking: nothing to read is as good as having read it.
  [[maybe_unused]] const ssize_t got = ::read(fd_.get(), &expirations, sizeof expirations);
  armedFor_.reset();
}

}  // namespace varlin
