/*
 * Makes a serial line out of a TCP connection. The address is split and resolved, the candidates
 * are tried in turn, and the first that connects becomes the line; a failure comes back as null
 * with its text in `error`. Sockets are non-blocking from creation, so connecting and the
 * destructor's final reading both wait in poll against a deadline.
 */
#include "platform/serial/tcp_line.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace varlin {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kConnectBound{10000};
constexpr milliseconds kLingerBound{2000};

// Rounds up, so 0.4 ms left waits 1 ms instead of spinning on a zero timeout. A passed deadline
// gives 0, since a negative timeout would make poll wait forever.
int msUntil(steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for a non-blocking connect to finish; 0 or the errno it failed with.
int finishConnect(int fd) {
  // Fixed before the loop, so a wait interrupted by a signal resumes with the time left. Each
  // candidate address gets its own kConnectBound.
  const auto deadline = steady_clock::now() + kConnectBound;
  for (;;) {
    pollfd pending{fd, POLLOUT, 0};
    const int ready = poll(&pending, 1, msUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    int result = 0;
    socklen_t length = sizeof result;
    // The socket turns writable when the connect fails as well as when it succeeds; SO_ERROR tells
    // which, 0 meaning connected.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) return errno;
    return result;
  }
}

}  // namespace

std::unique_ptr<TcpLine> TcpLine::connect(const std::string& address, std::string& error) {
  // Splits at the last colon, so the colons inside a bracketed IPv6 host stay with the host.
  const std::size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == address.size()) {
    error = "expected tcp:HOST:PORT";
    return nullptr;
  }
  std::string host = address.substr(0, colon);
  const std::string port = address.substr(colon + 1);
  // getaddrinfo takes an IPv6 literal without its brackets.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int failure = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); failure != 0) {
    error = gai_strerror(failure);
    return nullptr;
  }
  // Each failed candidate overwrites this, so the caller reads why the last one failed.
  int lastError = ECONNREFUSED;
  UniqueFd connected;
  for (addrinfo* candidate = found; candidate && !connected; candidate = candidate->ai_next) {
    UniqueFd fd(socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                       candidate->ai_protocol));
    if (!fd) {
      lastError = errno;
      continue;
    }
    int result = ::connect(fd.get(), candidate->ai_addr, candidate->ai_addrlen) == 0 ? 0 : errno;
    // EINPROGRESS is how a non-blocking connect normally starts, not a failure.
    if (result == EINPROGRESS) result = finishConnect(fd.get());
    if (result != 0) {
      lastError = result;
      continue;
    }
    connected = std::move(fd);
  }
  freeaddrinfo(found);
  if (!connected) {
    error = std::strerror(lastError);
    return nullptr;
  }
  // Keystrokes and acknowledgements go out at once.
  const int on = 1;
  setsockopt(connected.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(connected.get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  return std::unique_ptr<TcpLine>(new TcpLine(address, std::move(connected)));
}

TcpLine::~TcpLine() {
  // Closing with unread input would reset the connection and could throw
  // away what we sent last. Say we are done, then read until the peer is
  // done too (bounded), and only then close.
  if (!fd_ || shutdown(fd_.get(), SHUT_WR) != 0) return;
  // One bound for the whole loop: a peer that keeps sending cannot hold the close up beyond it.
  const auto deadline = steady_clock::now() + kLingerBound;
  std::uint8_t discard[512];
  for (;;) {
    pollfd input{fd_.get(), POLLIN, 0};
    const int ready = poll(&input, 1, msUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t got = ::read(fd_.get(), discard, sizeof discard);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // 0 is the peer's own end of stream, the orderly finish; other errors end the wait too.
    if (got <= 0) break;
  }
}

ssize_t TcpLine::writeSome(const std::uint8_t* data, std::size_t size) {
  return ::send(fd_.get(), data, size, MSG_NOSIGNAL);
}

std::string TcpLine::describeLoss(int error) const {
  if (error == 0) return "tcp:" + address_ + " closed the connection";
  return "tcp:" + address_ + ": " + std::strerror(error);
}

}  // namespace varlin
