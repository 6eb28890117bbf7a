/*
 * Carries bytes over a connected socket and merely remembers the speed it is given, so a speed
 * change cannot fail and does not alter the pace.
 */
#include "platform/serial/socket_line.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cstring>

namespace varlin {

SocketLine::SocketLine(UniqueFd fd, unsigned speed) : fd_(std::move(fd)), speed_(speed) {
  const int flags = fcntl(fd_.get(), F_GETFL);
  // makePair leaves its ends blocking; with O_NONBLOCK a full socket buffer makes writeSome return
  // -1 with EAGAIN instead of stalling the caller.
  if (flags >= 0) fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK);
}

ssize_t SocketLine::writeSome(const std::uint8_t* data, std::size_t size) {
  return ::send(fd_.get(), data, size, MSG_NOSIGNAL);
}

bool SocketLine::setSpeed(unsigned bitsPerSecond, std::string&) {
  speed_ = bitsPerSecond;
  return true;
}

std::string SocketLine::describeLoss(int error) const {
  return error == 0 ? "the other end closed" : std::strerror(error);
}

std::pair<UniqueFd, UniqueFd> SocketLine::makePair() {
  int ends[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return {};
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

}  // namespace varlin
