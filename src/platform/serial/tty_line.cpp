#include "platform/serial/tty_line.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>

#include "platform/serial/device_access.h"
#include "platform/serial/tty_speed.h"

namespace varlin {

std::unique_ptr<TtyLine> TtyLine::open(const std::string& path, std::string& error) {
  // Non-blocking so that opening never waits for carrier.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    error = errno == EACCES ? permissionDeniedText(path) : std::strerror(errno);
    return nullptr;
  }
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK ? "in use by another program" : std::strerror(errno);
    return nullptr;
  }
  termios settings{};
  if (tcgetattr(fd.get(), &settings) != 0) {
    error = errno == ENOTTY ? "not a serial device" : std::strerror(errno);
    return nullptr;
  }
  // Raw, as the UART's line control 0x03: 8 bits, 1 stop bit, no parity.
  // The speed stays as it is. A BREAK from the host is ignored.
  settings.c_iflag &= ~(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY |
                        INPCK | IUCLC | IMAXBEL);
  settings.c_iflag |= IGNBRK;
  settings.c_oflag &= ~OPOST;
  settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // HUPCL off: the modem lines stay as they are when the program lets go of
  // the line. The speed is left alone, so nothing here moves them either.
  settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(fd.get(), TCSANOW, &settings) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  // DTR and RTS are the port's to set (SerialPort, at once after this).
  return std::unique_ptr<TtyLine>(new TtyLine(path, std::move(fd)));
}

std::optional<unsigned> TtyLine::speed() { return tty_speed::get(fd_.get()); }

bool TtyLine::setSpeed(unsigned bitsPerSecond, std::string& error) {
  readMinimumSetting_.forget();
  errno = 0;
  if (tty_speed::set(fd_.get(), bitsPerSecond)) return true;
  error = errno != 0 ? std::strerror(errno) : "speed not supported";
  return false;
}

bool TtyLine::setReadMinimum(unsigned char count) {
  if (count == readMinimum_) return true;
  if (!readMinimumSetting_.set(fd_.get(), count)) return false;
  readMinimum_ = count;
  return true;
}

// Devices without modem lines (pseudo-terminals) refuse.
bool TtyLine::setModemLines(bool dtr, bool rts) {
  int up = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  int down = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
  bool ok = true;
  if (down != 0) ok = ioctl(fd_.get(), TIOCMBIC, &down) == 0;
  if (up != 0) ok = ioctl(fd_.get(), TIOCMBIS, &up) == 0 && ok;
  return ok;
}

bool TtyLine::setHardwareFlow(bool on) {
  termios settings{};
  if (tcgetattr(fd_.get(), &settings) != 0) return false;
  if (((settings.c_cflag & CRTSCTS) != 0) == on) return true;
  settings.c_cflag = on ? (settings.c_cflag | CRTSCTS) : (settings.c_cflag & ~CRTSCTS);
  // The kept VMIN settings would undo it at their next change.
  readMinimumSetting_.forget();
  if (tcsetattr(fd_.get(), TCSANOW, &settings) != 0) return false;
  return tcgetattr(fd_.get(), &settings) == 0 && ((settings.c_cflag & CRTSCTS) != 0) == on;
}

std::optional<ModemLines> TtyLine::modemLines() {
  int bits = 0;
  if (ioctl(fd_.get(), TIOCMGET, &bits) != 0) return std::nullopt;
  return ModemLines{(bits & TIOCM_DTR) != 0, (bits & TIOCM_RTS) != 0, (bits & TIOCM_CTS) != 0,
                    (bits & TIOCM_DSR) != 0, (bits & TIOCM_CAR) != 0, (bits & TIOCM_RNG) != 0};
}

void TtyLine::sendBreak() { tcsendbreak(fd_.get(), 0); }

void TtyLine::drain() { tcdrain(fd_.get()); }

std::string TtyLine::describeLoss(int error) const {
  if (error == 0) return path_ + " hung up";
  return path_ + ": " + std::strerror(error);
}

}  // namespace varlin
