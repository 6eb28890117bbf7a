#pragma once
// What the lines' reader threads and the main thread share: the lock that
// holds a reader off the ring, which port's line fills the ring and whether
// the main thread reads that line itself, and the signals that pass between
// them (bytes wait, the host's XON came, a reader stood aside, a line went).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/serial/port_line.h"
#include "platform/serial/serial_fd.h"
#include "platform/wait_set.h"

namespace varlin {

struct ReceiveHandoff {
  // Throws std::system_error when the kernel has no eventfd to give.
  ReceiveHandoff();
  ReceiveHandoff(const ReceiveHandoff&) = delete;
  ReceiveHandoff& operator=(const ReceiveHandoff&) = delete;

  // Readable while bytes wait in the ring or the delivering line has been
  // lost and that has not yet been reported (ReaderDelivery keeps it so).
  int wakeFd() const { return wake_.get(); }
  WaitSource wakeSource() const { return {wake_.get(), wakeGeneration_}; }
  void signalWake();
  void lowerWake();
  // Wakes `port`'s reader thread (if it has one) to look at the state again.
  void pokeReader(PortLine* port);
  // `port`'s line is gone (`error` as SerialLine::describeLoss takes it).
  // Recorded once, and whoever waits on that line is told.
  void markLost(PortLine& port, int error);

  // Holds the reader off the ring and the delivery state: the fields below,
  // each line's `stopping` and `lossReason`, and the handler's settings.
  std::mutex mutex;
  std::condition_variable resumed;  // the host's XON came, or the line went
  std::condition_variable aside;    // the reader stood aside, or the line went
  // Written by the main thread only, under `mutex`. `delivering`: the line
  // that fills the ring, null while the port is closed. `claimed`: the main
  // thread reads that line itself; `readerAside`: its reader has seen that.
  PortLine* delivering = nullptr;
  bool claimed = false;
  bool readerAside = false;
  // The host's XOFF came, and neither its XON nor the end of our hold has.
  std::atomic<bool> stopReceived{false};

 private:
  UniqueFd wake_;
  std::uint64_t wakeGeneration_ = newWaitGeneration();
};

}  // namespace varlin
