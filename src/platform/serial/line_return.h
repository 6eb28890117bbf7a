#pragma once
// Waiting for a lost line to come back. A device is watched for in its
// directory, and in the directory of the stable name it had (the by-id
// link a USB adapter keeps whichever ttyUSB number it gets), through
// inotify, with a look at a bounded interval for what inotify cannot see
// (a directory that is not there yet, a device whose permissions come after
// its node). A connection has nothing to watch: it is tried again after a
// backoff that doubles up to a cap.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial/serial_fd.h"
#include "platform/wait_set.h"

namespace varlin {

// Where udev keeps the stable names of serial devices.
inline constexpr char kSerialByIdDir[] = "/dev/serial/by-id";

// The link in `byIdDir` that leads to the same device as `devicePath`;
// empty when there is none (or `devicePath` is itself such a link).
std::string stableNameOf(const std::string& byIdDir, const std::string& devicePath);

// What line 25 says while `line` is waited for, and once it is back, in at
// most `columns` - 1 characters (the last column would move the cursor on
// and scroll the screen): a long name (a by-id one) keeps its end, which
// tells one adapter from another. `leave` names the key that leaves.
std::string lineLostText(const std::string& line, std::string_view leave, std::size_t columns);
std::string lineBackText(const std::string& line, std::size_t columns);

// The waits between tries to make a connection again: doubling from the
// first to the cap, back to the first once a try succeeds.
class ReturnBackoff {
 public:
  static constexpr std::chrono::milliseconds kFirst{250};
  static constexpr std::chrono::milliseconds kCap{4000};
  std::chrono::milliseconds next();
  void reset() { wait_ = std::chrono::milliseconds{0}; }

 private:
  std::chrono::milliseconds wait_{0};
};

class LineReturn {
 public:
  using Clock = std::chrono::steady_clock;
  // A device looked for without word from inotify this often.
  static constexpr std::chrono::milliseconds kDeviceLook{1000};

  // `line` is the port's line; `stableName` the by-id link it had, if any.
  // `lookAtOnce`: the first look is now (a device that came back and went
  // again at once is given the interval first, so it cannot spin us).
  LineReturn(std::string line, std::string stableName, bool lookAtOnce);

  // What wakes the wait: the watch's descriptor (fd -1 when nothing could
  // be watched), and when to look anyway.
  WaitSource source() const { return {watch_.get(), generation_}; }
  Clock::time_point nextLook() const { return nextLook_; }
  // The watch said something: its events are taken, and a look is due now.
  void heard();
  // Whether it is time to try the line.
  bool due() const { return Clock::now() >= nextLook_; }

  // Where the line can be opened now: the path it had, or else the device
  // its stable name leads to; nothing while neither is there. A connection
  // is always worth a try.
  std::optional<std::string> candidate() const;
  // A try found nothing or failed: the next is after the interval or the
  // backoff.
  void tried();

  bool isDevice() const { return device_; }

 private:
  std::string line_;
  std::string stableName_;
  bool device_;
  UniqueFd watch_;
  std::uint64_t generation_;
  ReturnBackoff backoff_;
  Clock::time_point nextLook_;
};

}  // namespace varlin
