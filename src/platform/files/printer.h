#pragma once
// The PC's printer: a file to append to, or a command ("|COMMAND") whose
// standard input takes the printout. Opened when first written to; a job
// ends with endJob, which lets a print command see the end of its input.

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/serial/serial_fd.h"

namespace varlin {

inline constexpr std::string_view kDefaultPrinter = "|lpr";

class Printer {
 public:
  explicit Printer(std::string target = std::string(kDefaultPrinter));
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  const std::string& target() const { return target_; }

  // Opens the printer unless it is open; on failure openError() says why.
  bool open();
  bool isOpen() const { return static_cast<bool>(fd_); }
  // Everything written, or the errno of the failure (0 on success). Opens the
  // printer first if need be; an open that fails gives its errno. A print
  // command that has stopped reading gives EPIPE, never the signal.
  int write(std::span<const std::uint8_t> bytes);
  int write(std::string_view text) {
    return write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  // Closes the printer: a file is flushed to disk, a print command gets the
  // end of its input and is waited for.
  void endJob();

  // "?Unable to open printer TARGET: reason", for the caller to show.
  const std::string& openError() const { return openError_; }

 private:
  bool openCommand(const std::string& command);
  std::string target_;
  UniqueFd fd_;
  pid_t child_ = -1;
  std::string openError_;
  int openErrno_ = 0;
};

// Writes all of `size` bytes to `fd`, going on after short writes and
// interrupts; 0 or the errno of the failure.
int writeAll(int fd, const std::uint8_t* data, std::size_t size);

}  // namespace varlin
