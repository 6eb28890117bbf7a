#pragma once
// A line for the driver's unit tests: one end of a socket pair, the test
// playing the host at the other end, with the line's speed, BREAK and drain
// calls recorded.

#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/serial/serial_fd.h"
#include "platform/serial/serial_line.h"

namespace varlin::testing_support {

struct LineRecord {
  std::optional<unsigned> speed = 9600;
  bool refuseSpeed = false;
  std::vector<unsigned> speedsSet;
  int breaks = 0;
  int drains = 0;
  bool comesBack = false;  // plays a device or a connection
};

class ScriptedLine : public SerialLine {
 public:
  ScriptedLine(UniqueFd ours, std::shared_ptr<LineRecord> record)
      : fd_(std::move(ours)), record_(std::move(record)) {}

  int fd() const override { return fd_.get(); }
  ssize_t writeSome(const std::uint8_t* data, std::size_t size) override {
    return ::send(fd_.get(), data, size, MSG_NOSIGNAL);
  }
  std::optional<unsigned> speed() override { return record_->speed; }
  bool setSpeed(unsigned bitsPerSecond, std::string& error) override {
    if (record_->refuseSpeed) {
      error = "refused";
      return false;
    }
    record_->speed = bitsPerSecond;
    record_->speedsSet.push_back(bitsPerSecond);
    return true;
  }
  void sendBreak() override { ++record_->breaks; }
  void drain() override { ++record_->drains; }
  bool comesBack() const override { return record_->comesBack; }
  std::string describeLoss(int error) const override {
    return error == 0 ? "scripted: closed" : std::string("scripted: ") + std::strerror(error);
  }

 private:
  UniqueFd fd_;
  std::shared_ptr<LineRecord> record_;
};

}  // namespace varlin::testing_support
