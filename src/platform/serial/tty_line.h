#pragma once
// A serial device: raw 8 data bits, no parity, no kernel flow control unless
// RTS/CTS is asked for (the driver does XON/XOFF itself), the modem lines
// left as they are after exit, and held with an exclusive lock so a second
// program on the same device is refused.

#include <memory>
#include <string>

#include "platform/serial/serial_fd.h"
#include "platform/serial/serial_line.h"
#include "platform/serial/tty_speed.h"

namespace varlin {

class TtyLine : public SerialLine {
 public:
  static std::unique_ptr<TtyLine> open(const std::string& path, std::string& error);

  int fd() const override { return fd_.get(); }
  std::optional<unsigned> speed() override;
  bool setSpeed(unsigned bitsPerSecond, std::string& error) override;
  bool setReadMinimum(unsigned char count) override;
  bool setModemLines(bool dtr, bool rts) override;
  bool setHardwareFlow(bool on) override;
  std::optional<ModemLines> modemLines() override;
  void sendBreak() override;
  void drain() override;
  std::string describeLoss(int error) const override;
  bool comesBack() const override { return true; }

 private:
  TtyLine(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  std::string path_;
  UniqueFd fd_;
  tty_speed::ReadMinimum readMinimumSetting_;
  unsigned char readMinimum_ = 1;
};

}  // namespace varlin
