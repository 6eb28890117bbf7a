#pragma once
// Helpers for the serial driver's tests: waiting on descriptors with
// deadlines, and collecting what the port receives.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial/serial_port.h"

namespace varlin::testing_support {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

inline constexpr milliseconds kPatience{5000};

inline int msLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

inline bool readableWithin(int fd, milliseconds wait) {
  pollfd probe{fd, POLLIN, 0};
  return poll(&probe, 1, static_cast<int>(wait.count())) > 0;
}

// Writes everything, waiting for room as needed.
inline bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put > 0) {
      data += put;
      size -= static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd room{fd, POLLOUT, 0};
    if (poll(&room, 1, static_cast<int>(kPatience.count())) <= 0) return false;
  }
  return true;
}
inline bool writeAll(int fd, const Bytes& bytes) { return writeAll(fd, bytes.data(), bytes.size()); }

// Reads until `count` bytes came or `wait` passed.
inline Bytes readUpTo(int fd, std::size_t count, milliseconds wait = kPatience) {
  Bytes got;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::uint8_t buffer[4096];
  while (got.size() < count) {
    pollfd probe{fd, POLLIN, 0};
    if (poll(&probe, 1, msLeft(deadline)) <= 0) break;
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

// Takes `count` bytes out of the port as the packet layer would: drain
// receiveByte, then sleep in poll on the wake-up descriptor.
inline Bytes receive(SerialPort& port, std::size_t count, milliseconds wait = kPatience) {
  Bytes got;
  got.reserve(count);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const auto drain = [&] {
    while (got.size() < count) {
      const std::optional<std::uint8_t> byte = port.receiveByte();
      if (!byte) break;
      got.push_back(*byte);
    }
  };
  while (got.size() < count) {
    drain();
    if (got.size() >= count) break;
    if (port.lineLost()) {
      drain();  // what came before the loss
      break;
    }
    pollfd wake{port.wakeFd(), POLLIN, 0};
    if (poll(&wake, 1, msLeft(deadline)) <= 0) break;
  }
  return got;
}

// The same for a caller that has claimed the line: sleep in poll on the
// line itself and pull what it holds.
inline Bytes receiveClaimed(SerialPort& port, std::size_t count, milliseconds wait = kPatience) {
  Bytes got;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (got.size() < count) {
    if (const std::optional<std::uint8_t> byte = port.receiveByte()) {
      got.push_back(*byte);
      continue;
    }
    if (port.lineLost()) break;
    pollfd input{port.inputFd(), POLLIN, 0};
    if (poll(&input, 1, msLeft(deadline)) <= 0) break;
    port.pullLine();
  }
  return got;
}

// Every byte value, `rounds` times over.
inline Bytes allByteValues(std::size_t rounds) {
  Bytes bytes;
  bytes.reserve(rounds * 256);
  for (std::size_t r = 0; r < rounds; ++r)
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

// What the receive handler lets through of `sent`.
inline Bytes withoutDropped(const Bytes& sent, bool flowControl) {
  Bytes kept;
  for (std::uint8_t b : sent) {
    if (b == 0x00 || b == 0x7F) continue;
    if (flowControl && (b == 0x11 || b == 0x13)) continue;
    kept.push_back(b);
  }
  return kept;
}

}  // namespace varlin::testing_support
