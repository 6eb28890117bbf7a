#pragma once
// A command run by the shell on a new pseudo-terminal, the master side being
// the line: a local shell as host, a test partner, a replayed stream. The
// command has the pseudo-terminal as its controlling terminal and is ended
// when the line goes.

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/serial/serial_fd.h"
#include "platform/serial/serial_line.h"

namespace varlin {

class ExecLine : public SerialLine {
 public:
  // The command's TERM is `terminalEntry` (see terminal_entry.h).
  static std::unique_ptr<ExecLine> start(const std::string& command, std::string& error,
                                         std::string_view terminalEntry);
  // Hangs up the command and reaps it (SIGHUP, SIGTERM, SIGKILL after a
  // second if it still runs).
  ~ExecLine() override;

  int fd() const override { return master_.get(); }
  std::optional<unsigned> speed() override;
  bool setSpeed(unsigned bitsPerSecond, std::string& error) override;
  void sendBreak() override {}
  // Written bytes are in the kernel for the command to read.
  void drain() override {}
  std::string describeLoss(int error) const override;

  pid_t pid() const { return pid_; }

 private:
  ExecLine(std::string command, UniqueFd master, pid_t pid)
      : command_(std::move(command)), master_(std::move(master)), pid_(pid) {}
  std::string command_;
  UniqueFd master_;
  pid_t pid_;
};

}  // namespace varlin
