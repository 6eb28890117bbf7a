// tty_speed DEVICE [BITS-PER-SECOND]: prints the speed a tty runs at, read
// through termios2 (stty shows no speed without a B constant), after setting
// it first when a speed is given. For the end-to-end tests.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/serial/tty_speed.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: tty_speed DEVICE [BITS-PER-SECOND]\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  if (argc == 3 && !varlin::tty_speed::set(fd, static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)))) {
    std::fprintf(stderr, "tty_speed: %s refused %s\n", argv[1], argv[2]);
    return 1;
  }
  const auto speed = varlin::tty_speed::get(fd);
  if (!speed) {
    std::fprintf(stderr, "tty_speed: %s is not a tty\n", argv[1]);
    return 1;
  }
  std::printf("%u\n", *speed);
  close(fd);
  return 0;
}
