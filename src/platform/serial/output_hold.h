#pragma once
// How the main program's output waits while the host has stopped it, and
// what it reads while the line takes nothing. Each way of delivering input
// has its own: a reader thread sees the host's XON for a waiting write
// (ReaderDelivery), and on a claimed line the write reads it itself
// (ClaimedDelivery).

#include <chrono>

namespace varlin {

struct PortLine;

class OutputHold {
 public:
  // The real-time form of the PC's counted wait for the host's XON.
  static constexpr std::chrono::milliseconds kStopHold{500};

  // The host's XOFF came: waits for its XON, kStopHold at most, then goes
  // on as though it had come.
  virtual void holdForHost(PortLine& port) = 0;
  // The line takes nothing for now: whether the wait for room should also
  // wake on input (set up so when it should), so that a host's XOFF is
  // seen while we wait.
  virtual bool watchInput() = 0;
  // That wait woke on input.
  virtual void inputCame() = 0;

 protected:
  ~OutputHold() = default;
};

}  // namespace varlin
