// Kept apart from <termios.h>: the kernel's termios2 declarations clash with
// the C library's.
#include "platform/serial/tty_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace varlin::tty_speed {
namespace {

constexpr std::array<std::pair<unsigned, unsigned>, 31> kBaudConstants{{
    {B0, 0},             {B50, 50},           {B75, 75},           {B110, 110},
    {B134, 134},         {B150, 150},         {B200, 200},         {B300, 300},
    {B600, 600},         {B1200, 1200},       {B1800, 1800},       {B2400, 2400},
    {B4800, 4800},       {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},
    {B500000, 500000},   {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000},
    {B1152000, 1152000}, {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000},
    {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
}};

}  // namespace

std::optional<unsigned> get(int fd) {
  termios2 settings{};
  if (ioctl(fd, TCGETS2, &settings) != 0) return std::nullopt;
  const unsigned code = settings.c_cflag & CBAUD;
  if (code == BOTHER) return settings.c_ospeed;
  for (const auto& [constant, speed] : kBaudConstants)
    if (constant == code) return speed;
  return settings.c_ospeed;
}

bool set(int fd, unsigned bitsPerSecond) {
  termios2 settings{};
  if (ioctl(fd, TCGETS2, &settings) != 0) return false;
  const termios2 before = settings;
  // A B constant where one exists, so drivers without arbitrary speeds work.
  unsigned code = BOTHER;
  for (const auto& [constant, speed] : kBaudConstants)
    if (speed == bitsPerSecond && speed != 0) code = constant;
  settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));  // input speed follows output
  settings.c_cflag |= code;
  settings.c_ispeed = bitsPerSecond;
  settings.c_ospeed = bitsPerSecond;
  if (ioctl(fd, TCSETS2, &settings) != 0) return false;
  // A driver may take a speed it cannot make and run at the nearest one
  // it can; so far off, the line is put back as it was.
  const std::optional<unsigned> actual = get(fd);
  const long long difference =
      actual ? std::llabs(static_cast<long long>(*actual) - static_cast<long long>(bitsPerSecond)) : 0;
  if (actual && difference * 50 <= static_cast<long long>(bitsPerSecond)) return true;
  const int error = actual ? EINVAL : errno;
  ioctl(fd, TCSETS2, &before);
  errno = error;
  return false;
}

bool ReadMinimum::set(int fd, unsigned char count) {
  static_assert(sizeof(termios2) <= sizeof settings_);
  termios2 settings{};
  if (known_)
    std::memcpy(&settings, settings_, sizeof settings);
  else if (ioctl(fd, TCGETS2, &settings) != 0)
    return false;
  settings.c_cc[VMIN] = count;
  settings.c_cc[VTIME] = 0;
  known_ = ioctl(fd, TCSETS2, &settings) == 0;
  if (known_) std::memcpy(settings_, &settings, sizeof settings);
  return known_;
}

}  // namespace varlin::tty_speed
