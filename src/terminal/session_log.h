#pragma once
// The session log: what the terminal shows, gathered in 128-byte records and
// written to a file; closed with a Ctrl-Z and cut back to its last real byte.
// A record not yet full is written too, in its place, within a second of
// its first character, and again as it grows: `tail -f` shows the session
// as it goes, and a crash loses at most that second. A create or a write
// that fails is reported once and logging stops, rather than losing the
// text while seeming to work.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/disk.h"
#include "platform/serial/serial_fd.h"

namespace varlin {

struct CreatedFile;

class SessionLog {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kRecord = 128;
  // The longest a logged character waits before it is in the file.
  static constexpr std::chrono::seconds kPartialDelay{1};

  SessionLog() = default;
  // `activeFlag` (the settings' "log file open" flag) is kept in step with
  // the file: 0xFF while it is open, 0 otherwise.
  explicit SessionLog(std::uint8_t& activeFlag) : active_(&activeFlag) {}
  SessionLog(const SessionLog&) = delete;
  SessionLog& operator=(const SessionLog&) = delete;

  bool isOpen() const { return static_cast<bool>(fd_); }
  // Creates the file afresh under `name` in the drive's directory (0: the
  // current drive), replacing any file of that name; false with `error` set
  // (a "?" message without a line end) when it cannot be created.
  bool open(const Disk& disk, int drive, const FcbName& name, std::string& error);
  // The same by a name as Linux has it (SET NAMES LITERAL).
  bool open(const Disk& disk, int drive, std::string_view name, std::string& error);
  // Appends one character; a full record is written out.
  void logChar(std::uint8_t c);
  // When the record not yet full must be written (kPartialDelay after its
  // first character not in the file); nothing when all is written.
  std::optional<Clock::time_point> partialDue() const { return partialDue_; }
  // Writes the record as it stands when that time has come.
  void writePartialIfDue();
  // Writes the record as it stands now (leaving the terminal).
  void writePartial();
  // closeLog: the Ctrl-Z, the last record, the exact size, closed.
  void close();
  // A write that failed since the last call: its "?" message (without a line
  // end), once; logging has stopped and the file is closed. Empty if none.
  std::string takeFailure();

 private:
  bool start(CreatedFile created, std::string name, std::string& error);
  // Writes the record where it belongs in the file; a full one is done.
  void writeBuffer();
  void setActive(bool open);

  std::uint8_t* active_ = nullptr;
  UniqueFd fd_;
  std::string name_;  // for messages
  std::array<std::uint8_t, kRecord> buffer_{};
  std::size_t used_ = 0;
  // Where the record starts in the file.
  std::uint64_t recordOffset_ = 0;
  std::optional<Clock::time_point> partialDue_;
  std::string failure_;
};

}  // namespace varlin
