#pragma once
// A line over one end of a connected socket pair that the caller made: two
// programs in one process talk through it as through a null-modem cable.
// It keeps the speed it is set to, as a real port would.

#include <memory>
#include <string>

#include "platform/serial/serial_fd.h"
#include "platform/serial/serial_line.h"

namespace varlin {

class SocketLine : public SerialLine {
 public:
  explicit SocketLine(UniqueFd fd, unsigned speed = 9600);
  int fd() const override { return fd_.get(); }
  // A peer that has gone is a lost line, not a SIGPIPE.
  ssize_t writeSome(const std::uint8_t* data, std::size_t size) override;
  std::optional<unsigned> speed() override { return speed_; }
  bool setSpeed(unsigned bitsPerSecond, std::string& error) override;
  void sendBreak() override {}
  void drain() override {}
  std::string describeLoss(int error) const override;

  // Two connected ends, each ready to be a line.
  static std::pair<UniqueFd, UniqueFd> makePair();

 private:
  UniqueFd fd_;
  unsigned speed_;
};

}  // namespace varlin
