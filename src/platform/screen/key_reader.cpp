#include "platform/screen/key_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

namespace varlin {
namespace {

// Bytes read at a time; a paste longer than this is taken over several pumps.
constexpr std::size_t kReadChunk = 512;

bool readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int n = poll(&p, 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    // A hang-up counts as readable: the read then reports the end.
    return n > 0;
  }
}

}  // namespace

void KeyReader::queue(Keyboard& keyboard) {
  for (const KeyEvent& key : keys_) keyboard.push(key);
  keys_.clear();
}

KeyReader::ReadResult KeyReader::readInto(Keyboard& keyboard) {
  // Every key takes at least one byte, so reading no more than the room left
  // after the pending bytes can never make more keys than fit.
  const std::size_t room = keyboard.room();
  const std::size_t pending = decoder_.pendingBytes();
  if (room <= pending) return ReadResult::Nothing;
  std::array<std::uint8_t, kReadChunk> buffer;
  const std::size_t want = std::min(buffer.size(), room - pending);
  ssize_t n;
  do n = read(fd_, buffer.data(), want);
  while (n < 0 && errno == EINTR);
  if (n == 0) return ReadResult::Ended;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? ReadResult::Nothing : ReadResult::Ended;
  decoder_.feed(std::span(buffer.data(), static_cast<std::size_t>(n)), keys_);
  queue(keyboard);
  return ReadResult::Data;
}

void KeyReader::pump(Keyboard& keyboard) {
  ReadResult result = ReadResult::Nothing;
  if (readable(fd_, 0)) result = readInto(keyboard);
  // A sequence that has begun gets a moment to complete; the whole wait is
  // bounded by the longest one from when it began.
  const auto waitStart = std::chrono::steady_clock::now();
  while (result != ReadResult::Ended && decoder_.waitMs() > 0) {
    const auto deadline = waitStart + std::chrono::milliseconds(decoder_.waitMs());
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || keyboard.room() <= decoder_.pendingBytes() ||
        !readable(fd_, static_cast<int>(left.count())))
      break;
    result = readInto(keyboard);
  }
  // With the queue all but full the pending bytes wait for the next pump
  // rather than make keys that would not fit.
  if (keyboard.room() >= decoder_.pendingBytes()) {
    decoder_.flush(keys_);
    queue(keyboard);
  }
  if (result == ReadResult::Ended) keyboard.setEndOfInput();
}

}  // namespace varlin
