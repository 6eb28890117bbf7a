#include "terminal/session_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/screen/ascii.h"
#include "protocol/drive_files.h"

namespace varlin {

namespace {

// 0, or the errno of the write that failed.
int writeAllAt(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return 0;
}

}  // namespace

bool SessionLog::open(const Disk& disk, int drive, const FcbName& name, std::string& error) {
  return start(createDriveFile(disk, drive, name), Disk::fromFcbName(name), error);
}

bool SessionLog::open(const Disk& disk, int drive, std::string_view name, std::string& error) {
  return start(createNamedFile(disk, drive, name), std::string(name), error);
}

bool SessionLog::start(CreatedFile created, std::string name, std::string& error) {
  name_ = std::move(name);
  if (!created.file) {
    error = "?Unable to create log file " + name_ + ": " + std::strerror(created.error);
    return false;
  }
  fd_ = std::move(created.file);
  used_ = 0;
  recordOffset_ = 0;
  partialDue_.reset();
  failure_.clear();
  setActive(true);
  return true;
}

void SessionLog::logChar(std::uint8_t c) {
  if (!fd_) return;
  buffer_[used_++] = c;
  if (used_ == kRecord) {
    writeBuffer();
  } else if (!partialDue_) {
    partialDue_ = Clock::now() + kPartialDelay;
  }
}

void SessionLog::writePartialIfDue() {
  if (partialDue_ && Clock::now() >= *partialDue_) writePartial();
}

void SessionLog::writePartial() {
  if (fd_ && partialDue_) writeBuffer();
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
  // A record not yet full is written again, over itself, as it grows; the
  // file never holds more than what was logged.
  const int error = writeAllAt(fd_.get(), buffer_.data(), used_, recordOffset_);
  partialDue_.reset();
  if (used_ == kRecord) {
    recordOffset_ += kRecord;
    used_ = 0;
  }
  if (error == 0) return;
  used_ = 0;
  failure_ = "?Unable to write log file " + name_ + ": " + std::strerror(error) + ", logging stopped";
  fd_.reset();
  setActive(false);
}

void SessionLog::setActive(bool open) {
  if (active_) *active_ = open ? 0xFF : 0;
}

}  // namespace varlin
