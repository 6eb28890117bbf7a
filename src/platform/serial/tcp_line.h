#pragma once
// A TCP connection standing in for the cable (terminal servers, network
// modems). It has no speed: speed settings are kept but change nothing.

#include <memory>
#include <string>

#include "platform/serial/serial_fd.h"
#include "platform/serial/serial_line.h"

namespace varlin {

class TcpLine : public SerialLine {
 public:
  // `address` is "HOST:PORT"; HOST may be a bracketed IPv6 address.
  static std::unique_ptr<TcpLine> connect(const std::string& address, std::string& error);
  // Lets the peer have everything written before the connection goes.
  ~TcpLine() override;

  int fd() const override { return fd_.get(); }
  ssize_t writeSome(const std::uint8_t* data, std::size_t size) override;
  std::optional<unsigned> speed() override { return std::nullopt; }
  bool setSpeed(unsigned, std::string&) override { return true; }
  void sendBreak() override {}
  void drain() override {}
  std::string describeLoss(int error) const override;
  bool comesBack() const override { return true; }

 private:
  TcpLine(std::string address, UniqueFd fd) : address_(std::move(address)), fd_(std::move(fd)) {}
  std::string address_;
  UniqueFd fd_;
};

}  // namespace varlin
