#pragma once
// What the driver's reads from and writes to a line have in common.

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <optional>

namespace varlin {

// One read from the line, one write to it.
inline constexpr std::size_t kLineChunk = 4096;

// A read or write that found nothing to do for now.
inline bool isTransient(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// What is left until `deadline` in whole milliseconds, rounded up, for poll;
// 0 once it has passed.
inline int msUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A character's time (start bit, 8 bits, stop bit) at `bitsPerSecond`, in
// nanoseconds so that it stays true up to 12 Mbit/s; zero for no speed (a
// connection, whose characters come as the network brings them).
inline std::chrono::steady_clock::duration characterTimeAt(std::optional<unsigned> bitsPerSecond) {
  if (!bitsPerSecond || *bitsPerSecond == 0) return std::chrono::steady_clock::duration::zero();
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::nanoseconds(10'000'000'000LL / *bitsPerSecond));
}

}  // namespace varlin
