#pragma once
// The descriptors the main thread waits on, kept registered with the kernel
// from one wait to the next. A wait then costs one system call, and the
// wake-up needs no lock back from whoever woke us: a poll() adds itself to
// every descriptor's wait queue and takes itself off again after each wake,
// and on a pty that second step waits for the waker to finish its wake-up
// (about a third of a transfer's CPU time went there).

#include <array>
#include <cstdint>

#include "platform/serial/serial_fd.h"

namespace varlin {

// A descriptor to wait on, and a number that changes whenever the file
// behind `fd` may have changed (closed, and something else opened under the
// same number): a kept registration is trusted only for the same pair.
// `writable`: the wait is for room to write instead of for input.
struct WaitSource {
  int fd = -1;
  std::uint64_t generation = 0;
  bool writable = false;
  bool operator==(const WaitSource&) const = default;
};

// A generation no other descriptor has had in this process.
std::uint64_t newWaitGeneration();

class WaitSet {
 public:
  static constexpr int kSlots = 5;
  using Sources = std::array<WaitSource, kSlots>;

  WaitSet();

  // Waits until a descriptor of `sources` (fd -1: an empty slot) is
  // readable (writable, for a writable source), hung up or in error, at most `timeoutMs` (-1: no limit).
  // Bit i of the result is set for a ready sources[i]; 0 is a time-out, -1 a
  // failure (errno). A descriptor the kernel will not keep (a regular file,
  // /dev/null) is polled in the old way, and counts as always readable.
  int wait(const Sources& sources, int timeoutMs);

 private:
  bool keep(int slot, const WaitSource& source);
  bool add(int slot, const WaitSource& source);
  void rebuild();
  int pollOnce(const Sources& sources, int timeoutMs) const;

  UniqueFd epoll_;
  Sources kept_{};     // registered now
  Sources refused_{};  // last seen refused, not tried again
};

}  // namespace varlin
