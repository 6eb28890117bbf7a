#include "protocol/file_receiver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "protocol/drive_files.h"

namespace varlin {

namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;

}  // namespace

FileReceiver::FileReceiver(Disk& disk, const GlobalFlags& flags, TransferFlags& transfer, PacketState& packet,
                           const LinkParams& link, TransferScreen& screen, Printer& printer,
                           ErrorPacketSender sendErrorPacket)
    : disk_(disk),
      flags_(flags),
      transfer_(transfer),
      packet_(packet),
      link_(link),
      screen_(screen),
      printer_(printer),
      sendErrorPacket_(std::move(sendErrorPacket)) {
  record_.resetForReceiving();
}

FileReceiver::~FileReceiver() { closeTarget(false, false); }

void FileReceiver::resetFileBuffer() {
  record_.resetForReceiving();
  packet_.nonAsciiWarned = 0;
}

bool FileReceiver::openIncomingFile(std::span<const std::uint8_t> receivedName) {
  closeTarget(false, false);  // a file left open by an earlier header is kept as it stands
  if (transfer_.toScreen) {
    screen_.printCounted("\r\n");
    if (!receivedName.empty()) screen_.printCounted(receivedName);
    screen_.printCounted("\r\n");
    record_.resetForReceiving();
    return true;
  }

  settleIncomingName(receivedName, transfer_, workingName);
  if (baseLength(workingName) == 0) {
    // Nothing to call the file by (".TXT", or no name at all): it gets a
    // base as an illegal character would, and the AS form shows why.
    workingName.base[0] = 'X';
    transfer_.nameGiven = 1;
  }
  if (!flags_.remoteMode) screen_.showIncomingName(receivedName, workingName);
  transfer_.driveGiven = 0;
  transfer_.nameGiven = 0;

  if (!flags_.destinationDisk) {
    if (!printer_.open()) {
      failCreate(kUnableToCreateFile);
      return false;
    }
    target_ = Target::Printer;
  } else {
    if (flags_.fileWarning && exists(workingName) && !warningRename()) return false;
    if (!createFile()) {
      failCreate(kUnableToCreateFile);
      return false;
    }
    target_ = Target::File;
  }
  record_.resetForReceiving();
  progress.startReceiving();
  return true;
}

bool FileReceiver::exists(const ShortFileName& name) const {
  return !entriesNamed(disk_, name.drive, fcbNameOf(name)).empty();
}

bool FileReceiver::warningRename() {
  if (!flags_.remoteMode) screen_.showLastWarning(kRenamingFileTo);
  if (findWarningRename(workingName, [this](const ShortFileName& candidate) { return exists(candidate); })) {
    if (!flags_.remoteMode) {
      const auto form = elevenCharForm(workingName);
      std::string text(kRenamingFileTo);
      text.append(form.begin(), form.end());
      screen_.showLastWarning(text);
    }
    return true;
  }
  if (!flags_.remoteMode) screen_.showLastError(kUnableToRenameFile);
  if (sendErrorPacket_) sendErrorPacket_(kUnableToRenameFile);
  return false;
}

bool FileReceiver::createFile() {
  CreatedFile created = createDriveFile(disk_, workingName.drive, fcbNameOf(workingName));
  if (!created.file) return false;
  directory_ = std::move(created.directory);
  file_ = std::move(created.file);
  fileWriter_.attach(file_.get());
  createdName_ = std::move(created.name);
  return true;
}

void FileReceiver::failCreate(std::string_view message) {
  if (!flags_.remoteMode) screen_.showLastError(message);
  if (sendErrorPacket_) sendErrorPacket_(message);
}

bool FileReceiver::decodeToFile(std::span<const std::uint8_t> field) {
  auto write = [this](RecordBuffer&) { return writeRecord(); };
  RecordSink sink(record_, write);
  return decodeData(decodeParamsOf(link_, packet_), field, sink);
}

bool FileReceiver::writeRecord() {
  const std::size_t filled = std::min<std::size_t>(record_.bufPos, kRecordSize);
  const std::span<const std::uint8_t> bytes(record_.data.data(), filled);
  if (transfer_.toScreen) {
    screen_.printCounted(bytes);
    record_.resetForReceiving();
    return true;
  }
  // Only the bytes received are written, so the file ends exactly where
  // the data does.
  int error = EBADF;
  if (target_ == Target::File) error = fileWriter_.write(bytes);
  if (target_ == Target::Printer) error = printer_.write(bytes);
  record_.resetForReceiving();
  if (error == 0) {
    progress.bytesDone += kRecordSize;
    screen_.showKbytes(progress);
    screen_.showPercent(progress);
  }
  return written(error);
}

bool FileReceiver::written(int error) {
  if (error == 0) return true;
  abandonIncomingFile();
  screen_.showLastError(error == ENOSPC || error == EDQUOT ? kDiskFull : kWriteFailed);
  return false;
}

bool FileReceiver::finishIncomingFile(bool discard) {
  if (transfer_.toScreen) {
    // writeRecord shows what is buffered and counts nothing.
    if (!discard) return writeRecord();
    record_.resetForReceiving();
    return true;
  }
  if (target_ == Target::None) return true;
  if (discard) {
    closeTarget(true, true);
    return true;
  }
  if (flags_.eofCtrlZ) {
    if ((record_.bufCount == 0 || record_.bufPos >= kRecordSize) && !writeRecord()) return false;
    record_.data[record_.bufPos++] = kCtrlZ;
    --record_.bufCount;
  }
  if (!writeRecord()) return false;
  if (target_ == Target::File && !written(fileWriter_.flush())) return false;
  closeTarget(false, true);
  return true;
}

void FileReceiver::abandonIncomingFile() {
  closeTarget(flags_.discardIncomplete != 0, false);
  if (sendErrorPacket_) sendErrorPacket_(kUnableToReceiveData);
}

void FileReceiver::closeAfterFailure() {
  if (target_ != Target::None) closeTarget(flags_.discardIncomplete != 0, true);
}

void FileReceiver::closeTarget(bool remove, bool formFeed) {
  if (target_ == Target::File) {
    // A file kept as it stands gets what is buffered; a failure here has no
    // one left to tell.
    if (!remove) fileWriter_.flush();
    fileWriter_.attach(-1);
    if (remove) {
      // Delete only the file this transfer created, not whatever may have
      // been put under its name since.
      struct stat ours{};
      struct stat there{};
      if (fstat(file_.get(), &ours) == 0 &&
          fstatat(directory_.get(), createdName_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
          ours.st_dev == there.st_dev && ours.st_ino == there.st_ino)
        ::unlinkat(directory_.get(), createdName_.c_str(), 0);
    }
    file_.reset();
    directory_.reset();
  } else if (target_ == Target::Printer) {
    if (formFeed) printer_.write("\f");
    printer_.endJob();
  }
  target_ = Target::None;
}

}  // namespace varlin
