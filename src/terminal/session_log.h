#pragma once
// The session log: what the terminal shows, gathered in 128-byte records and
// written to a file; closed with a Ctrl-Z and cut back to its last real byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial_fd.h"

namespace varlin {

class SessionLog {
 public:
  static constexpr std::size_t kRecord = 128;

  bool isOpen() const { return static_cast<bool>(fd_); }
  // Replaces any file at `path`; false with `error` set ("?" message) when
  // it cannot be created.
  bool open(const std::string& path, std::string& error);
  // Appends one character; a full record is written out.
  void logChar(std::uint8_t c);
  // closeLog: the Ctrl-Z, the last record, the exact size, closed.
  void close();
  // A write that failed since the last call: its "?" message, once; logging
  // has stopped and the file is closed.
  std::string takeFailure();

 private:
  UniqueFd fd_;
  std::array<std::uint8_t, kRecord> buffer_{};
  std::size_t used_ = 0;
  std::string failure_;
};

}  // namespace varlin
