#include "terminal/session_log.h"

#include <cstring>
#include <utility>

#include "platform/files/printer.h"
#include "platform/screen/ascii.h"
#include "protocol/drive_files.h"

namespace varlin {

bool SessionLog::open(const Disk& disk, int drive, const FcbName& name, std::string& error) {
  CreatedFile created = createDriveFile(disk, drive, name);
  name_ = Disk::fromFcbName(name);
  if (!created.file) {
    error = "?Unable to create log file " + name_ + ": " + std::strerror(created.error);
    return false;
  }
  fd_ = std::move(created.file);
  used_ = 0;
  failure_.clear();
  setActive(true);
  return true;
}

void SessionLog::logChar(std::uint8_t c) {
  if (!fd_) return;
  buffer_[used_++] = c;
  if (used_ == kRecord) writeBuffer();
}

void SessionLog::close() {
  if (!fd_) return;
  logChar(ascii::kCtrlZ);
  // Only the bytes logged are written: the new file ends just after the
  // Ctrl-Z with no padding to cut back.
  if (fd_ && used_ > 0) writeBuffer();
  fd_.reset();
  setActive(false);
}

std::string SessionLog::takeFailure() { return std::exchange(failure_, {}); }

void SessionLog::writeBuffer() {
  const int error = writeAll(fd_.get(), buffer_.data(), used_);
  used_ = 0;
  if (error == 0) return;
  failure_ = "?Unable to write log file " + name_ + ": " + std::strerror(error) + ", logging stopped";
  fd_.reset();
  setActive(false);
}

void SessionLog::setActive(bool open) {
  if (active_) *active_ = open ? 0xFF : 0;
}

}  // namespace varlin
