#pragma once
// Line speeds of a tty in plain bits per second, through the kernel's
// arbitrary-speed interface so that speeds without a B constant (2000) work
// wherever the driver allows them.

#include <optional>

namespace varlin::tty_speed {

// The output speed the tty runs at (0 while it is set to hang up); nothing
// if the descriptor is not a tty.
std::optional<unsigned> get(int fd);

// Sets input and output speed at once. False if the driver refused or came
// out more than 2% away from the speed asked for; the speed is then the one
// it was (errno EINVAL for a speed too far off).
bool set(int fd, unsigned bitsPerSecond);

// VMIN, with VTIME left at 0: how many characters must wait before a poll
// says the tty is readable (a non-blocking read still takes what is there).
// Here because it goes through the same kernel settings, which are read
// once and then written with each change: one call a change. Whatever else
// changes the settings (the speed) calls forget().
class ReadMinimum {
 public:
  bool set(int fd, unsigned char count);
  void forget() { known_ = false; }

 private:
  alignas(8) unsigned char settings_[64]{};  // the kernel's termios2
  bool known_ = false;
};

}  // namespace varlin::tty_speed
