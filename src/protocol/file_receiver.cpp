/*
 * Carries one incoming file from its header to its end: a name is settled, a staged file or the
 * printer becomes target_, and decoded bytes gather in record_ until writeRecord passes them on.
 * Finishing, abandoning and destruction all go through closeTarget, which settles or discards the
 * file and sets target_ back to None. The flags are held by reference and read at the moment of
 * use, so a changed setting applies from the next step on. Replies shown on the screen use the
 * same record buffer but leave target_ at None.
 */
#include "protocol/file_receiver.h"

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

// closeTarget uses flags_ and printer_, so the objects behind those references must outlive the
// receiver.
FileReceiver::~FileReceiver() { closeTarget(flags_.discardIncomplete != 0, false); }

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

  // An empty result means the name is to be converted, and control falls through to the 8.3 path.
  if (std::string kept = keptName(receivedName); !kept.empty()) return openKeptName(receivedName, std::move(kept));
  literalName.clear();
  settleIncomingName(receivedName, transfer_, workingName);
  if (baseLength(workingName) == 0) {
    // Nothing to call the file by (".TXT", or no name at all): it gets a
    // base as an illegal character would, and the AS form shows why.
    workingName.base[0] = 'X';
    transfer_.nameGiven = 1;
  }
  if (!flags_.remoteMode) screen_.showIncomingName(receivedName, workingName);
  // Cleared only after settleIncomingName has been handed transfer_: a drive or name from the user
  // serves one file, and the next header starts without them.
  transfer_.driveGiven = 0;
  transfer_.nameGiven = 0;

  if (!flags_.destinationDisk) {
    if (!openPrinter()) return false;
  } else {
    // The rename changes workingName in place, so it has to run before createFile reads it. With
    // the warning off, an existing file stays until closeTarget settles the new one.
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

std::string FileReceiver::keptName(std::span<const std::uint8_t> receivedName) const {
  if (!flags_.literalNames) return {};
  // A typed name skips isSafeReceivedName, but stageEntry still refuses it with EINVAL unless it
  // is a plain entry name.
  if (transfer_.nameGiven) return literalName;
  if (!isSafeReceivedName(receivedName)) return {};
  return {receivedName.begin(), receivedName.end()};
}

bool FileReceiver::openKeptName(std::span<const std::uint8_t> receivedName, std::string name) {
  // workingName.drive counts only while driveGiven is set, so it is read before the flag is
  // cleared; 0 stands for the current drive.
  keptDrive_ = transfer_.driveGiven ? workingName.drive : 0;
  if (!flags_.remoteMode) screen_.showIncomingName(receivedName, name, keptDrive_);
  transfer_.driveGiven = 0;
  transfer_.nameGiven = 0;
  literalName.clear();
  if (!flags_.destinationDisk) {
    if (!openPrinter()) return false;
  } else {
    // Hides the member of the same name: the match here is by exact host name, so on a
    // case-sensitive host a.txt does not stand in the way of A.TXT.
    auto exists = [this](const std::string& candidate) { return entryExists(disk_, keptDrive_, candidate); };
    if (flags_.fileWarning && exists(name)) {
      if (!flags_.remoteMode) screen_.showLastWarning(kRenamingFileTo);
      const auto renamed = findLiteralWarningRename(name, exists);
      if (!renamed) {
        if (!flags_.remoteMode) screen_.showLastError(kUnableToRenameFile);
        if (sendErrorPacket_) sendErrorPacket_(kUnableToRenameFile);
        return false;
      }
      name = *renamed;
      if (!flags_.remoteMode) screen_.showLastWarning(std::string(kRenamingFileTo) + name);
    }
    StagedDriveFile staged = stageNamedFile(disk_, keptDrive_, name);
    if (!staged.file.isOpen()) {
      failCreate(kUnableToCreateFile);
      return false;
    }
    // The descriptor is taken from file_ after the move, since staged.file no longer owns it. The
    // writer must let go of it before file_ is closed, as closeTarget does.
    file_ = std::move(staged.file);
    fileWriter_.attach(file_.fd());
    createdName_ = std::move(staged.name);
    target_ = Target::File;
  }
  record_.resetForReceiving();
  progress.startReceiving();
  return true;
}

bool FileReceiver::exists(const ShortFileName& name) const {
  // Directories count as well, since entriesNamed does not filter them out.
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

// Leaves target_ to the caller, which sets it only on success; after a failed create closeTarget
// finds nothing to settle.
bool FileReceiver::createFile() {
  StagedDriveFile staged = stageDriveFile(disk_, workingName.drive, fcbNameOf(workingName));
  if (!staged.file.isOpen()) return false;
  file_ = std::move(staged.file);
  fileWriter_.attach(file_.fd());
  createdName_ = std::move(staged.name);
  return true;
}

bool FileReceiver::openPrinter() {
  if (!printer_.open()) {
    failCreate(kUnableToCreateFile);
    return false;
  }
  target_ = Target::Printer;
  return true;
}

// Remote mode silences only the screen; the other side is still told. The sender is tested because
// calling an empty std::function throws.
void FileReceiver::failCreate(std::string_view message) {
  if (!flags_.remoteMode) screen_.showLastError(message);
  if (sendErrorPacket_) sendErrorPacket_(message);
}

// A field may end in the middle of a record; the rest waits in record_ for the next field or for
// finishIncomingFile.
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
  // With no target neither write runs and EBADF stands, so the call counts as a failed write.
  if (target_ == Target::File) error = fileWriter_.write(bytes);
  if (target_ == Target::Printer) error = printer_.write(bytes);
  // Emptied before the error is looked at: written() may lead to closeTarget, whose passOnRecord
  // would otherwise write the same bytes again.
  record_.resetForReceiving();
  if (error == 0) {
    // Progress counts whole records, so a last one of 40 bytes still adds 128.
    progress.bytesDone += kRecordSize;
    screen_.showKbytes(progress);
    screen_.showPercent(progress);
  }
  return written(error);
}

bool FileReceiver::written(int error) {
  if (error == 0) return true;
  abandonIncomingFile();
  // A used-up quota is reported as a full disk.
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
    // A full record has no place left for the Ctrl-Z and goes out first. After 128 bytes the
    // Ctrl-Z lands at place 0 of an empty record; after 40 it lands at place 40 and 41 bytes are
    // written.
    if ((record_.bufCount == 0 || record_.bufPos >= kRecordSize) && !writeRecord()) return false;
    record_.data[record_.bufPos++] = kCtrlZ;
    --record_.bufCount;
  }
  if (!writeRecord()) return false;
  // Flushed here because closeTarget ignores the result of its own flush; an error in the last
  // block would go unreported there.
  if (target_ == Target::File && !written(fileWriter_.flush())) return false;
  if (closeTarget(false, true) != 0) {
    // The name was taken meanwhile (under SET WARNING ON), or became a
    // directory: the file cannot have it.
    failCreate(kUnableToCreateFile);
    return false;
  }
  return true;
}

void FileReceiver::abandonIncomingFile() {
  closeTarget(flags_.discardIncomplete != 0, false);
  if (sendErrorPacket_) sendErrorPacket_(kUnableToReceiveData);
}

void FileReceiver::closeAfterFailure() {
  if (target_ != Target::None) closeTarget(flags_.discardIncomplete != 0, true);
}

void FileReceiver::passOnRecord() {
  const std::size_t filled = std::min<std::size_t>(record_.bufPos, kRecordSize);
  const std::span<const std::uint8_t> bytes(record_.data.data(), filled);
  // Errors are dropped rather than given to written(), which would lead back through
  // abandonIncomingFile into closeTarget.
  if (!bytes.empty() && target_ == Target::File) fileWriter_.write(bytes);
  if (!bytes.empty() && target_ == Target::Printer) printer_.write(bytes);
  record_.resetForReceiving();
}

int FileReceiver::closeTarget(bool remove, bool formFeed) {
  int error = 0;
  // What is kept gets every byte that came, the part of a record too; a
  // failure here has no one left to tell.
  if (!remove) passOnRecord();
  if (target_ == Target::File) {
    // The order matters: the flush needs the descriptor, and the writer is detached before file_
    // is discarded or settled. On removal the buffered bytes are not flushed.
    if (!remove) fileWriter_.flush();
    fileWriter_.attach(-1);
    if (remove) {
      file_.discard();
    } else {
      // Under SET WARNING ON the name was one nothing had, and nothing that
      // has taken it since is replaced.
      error = file_.settle(flags_.fileWarning == 0);
    }
  } else if (target_ == Target::Printer) {
    // Sent before endJob so that it belongs to the same print job.
    if (formFeed) printer_.write("\f");
    printer_.endJob();
  }
  // A second call then finds no target, so the destructor can follow any earlier close.
  target_ = Target::None;
  return error;
}

}  // namespace varlin
