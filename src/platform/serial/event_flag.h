#pragma once
// An eventfd used as a flag between threads: one side raises it, the side
// that polls it lowers it, and it is readable while raised.

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/serial/serial_fd.h"

namespace varlin {

// Empty (no descriptor, errno set) if the kernel has none to give.
inline UniqueFd newEventFlag() { return UniqueFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)); }

inline void raiseFlag(int eventFd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(eventFd, &one, sizeof one);
}

inline void lowerFlag(int eventFd) {
  std::uint64_t value;
  [[maybe_unused]] const ssize_t ignored = ::read(eventFd, &value, sizeof value);
}

}  // namespace varlin
