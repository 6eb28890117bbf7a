#pragma once
// One COM port's line: what the port is wired to, the line while it is
// open with the reader thread that plays its receive interrupt, whether it
// has been lost, and when what we wrote to it will have left.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/serial/serial_fd.h"
#include "platform/serial/serial_line.h"

namespace varlin {

struct PortLine {
  std::string name;  // "COM1" or "COM2", for messages
  std::string spec;
  std::unique_ptr<SerialLine> line;
  std::uint64_t generation = 0;  // of line's descriptor, new for each line
  // The line's reader thread (ReaderDelivery runs it), and the flag that
  // wakes it to look at the state again.
  std::thread reader;
  UniqueFd control;
  bool stopping = false;  // under the handoff's lock
  std::atomic<bool> lost{false};
  std::string lossReason;  // under the handoff's lock
  bool lossReported = false;
  std::optional<unsigned> pendingSpeed;  // SET BAUD while the line could not be opened
  bool usedByCommand = false;            // openPort has delivered from this line
  // The device's link under /dev/serial/by-id, learnt as the line opened,
  // for finding it again under another name once it has been lost.
  std::string stableName;
  // The line was lost and is let go of while it is waited for: not opened
  // again within a command's stream, only where the waiting tries it.
  bool awaited = false;
  // The main program's output: a character's time at the line's speed
  // (zero for a line without one; learnt at the first write), and when
  // what the kernel has taken will have left.
  std::optional<std::chrono::steady_clock::duration> outputCharTime;
  std::chrono::steady_clock::time_point outputLeavesAt{};
};

}  // namespace varlin
