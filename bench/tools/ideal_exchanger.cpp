// ideal_exchanger: the least a stop-and-wait exchange can cost, as a yardstick
// for the program's own packet path.
//
//   ideal_exchanger send TTY COUNT [--hearing]     writes a 97-byte packet,
//                                    waits for the 6-byte answer, COUNT times
//   ideal_exchanger answer TTY [COUNT] [--hearing] answers every 97-byte
//                                    packet with 6 bytes until the line ends
//                                    or COUNT packets came
//
// Blocking reads and writes on a raw tty: one wake-up per packet and nothing
// else, which is what a packet path can at best come near. With --hearing
// each wait is what a program must do that also hears signals and bounds
// its waits: an epoll_wait on the line and a pipe with a time-out, then the
// read. The gap between the two is what hearing costs, not the packet path.

#include <fcntl.h>
#include <sys/epoll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t kPacket = 97;
constexpr std::size_t kAnswer = 6;

// Set for --hearing: the line and a pipe nobody writes, kept registered.
int hearing = -1;
constexpr int kHearingTimeoutMs = 5000;

// Reads exactly `size` bytes; false at the end of the line.
bool readAll(int fd, std::uint8_t* into, std::size_t size) {
  for (std::size_t got = 0; got < size;) {
    if (hearing >= 0) {
      epoll_event ready[2];
      if (epoll_wait(hearing, ready, 2, kHearingTimeoutMs) < 0 && errno != EINTR) return false;
    }
    const ssize_t n = ::read(fd, into + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const std::uint8_t* from, std::size_t size) {
  for (std::size_t put = 0; put < size;) {
    const ssize_t n = ::write(fd, from + put, size - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += static_cast<std::size_t>(n);
  }
  return true;
}

int openRaw(const char* path) {
  const int fd = ::open(path, O_RDWR | O_NOCTTY);
  if (fd < 0) {
    std::fprintf(stderr, "ideal_exchanger: %s: %s\n", path, std::strerror(errno));
    std::exit(1);
  }
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

int hearOn(int fd) {
  const int set = epoll_create1(EPOLL_CLOEXEC);
  int pipeFds[2];
  if (set < 0 || pipe(pipeFds) != 0) {
    std::perror("ideal_exchanger: epoll");
    std::exit(1);
  }
  for (int watched : {fd, pipeFds[0]}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = watched;
    if (epoll_ctl(set, EPOLL_CTL_ADD, watched, &event) != 0) {
      std::perror("ideal_exchanger: epoll_ctl");
      std::exit(1);
    }
  }
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ideal_exchanger send TTY COUNT [--hearing] | answer TTY [COUNT] [--hearing]\n");
    return 2;
  }
  const std::string_view mode = argv[1];
  const int fd = openRaw(argv[2]);
  const bool hears = std::string_view(argv[argc - 1]) == "--hearing";
  const int args = hears ? argc - 1 : argc;
  const long count = args > 3 ? std::atol(argv[3]) : -1;
  if (hears) hearing = hearOn(fd);
  std::array<std::uint8_t, kPacket> packet;
  std::array<std::uint8_t, kAnswer> answer;
  packet.fill('x');
  packet.front() = 0x01;
  packet.back() = '\r';
  answer.fill('y');
  answer.front() = 0x01;
  answer.back() = '\r';
  if (mode == "send") {
    for (long i = 0; i < count; ++i)
      if (!writeAll(fd, packet.data(), kPacket) || !readAll(fd, answer.data(), kAnswer)) return 1;
    return 0;
  }
  if (mode == "answer") {
    for (long i = 0; count < 0 || i < count; ++i)
      if (!readAll(fd, packet.data(), kPacket) || !writeAll(fd, answer.data(), kAnswer)) break;
    return 0;
  }
  std::fprintf(stderr, "ideal_exchanger: unknown mode %s\n", argv[1]);
  return 2;
}
