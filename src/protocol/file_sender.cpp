/*
 * Turns the files of a batch into encoded Data fields. findFirstFile picks the batch and its first
 * name, openForSending opens that name and resets the flags and counters, and encodeFromFile is
 * then called until it answers EndOfFile or Failed; nextBatchFile moves to the next name and opens
 * it itself. transfer_.fileEnded says that the last record has been read, not that it has been
 * encoded, while readFailed_ carries a failure out of the record callback.
 */
#include "protocol/file_sender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "protocol/drive_files.h"

namespace varlin {

FileSender::FileSender(Disk& disk, TransferFlags& transfer, const PacketState& packet, const LinkParams& link,
                       TransferScreen& screen, ErrorPacketSender sendErrorPacket)
    : disk_(disk),
      transfer_(transfer),
      packet_(packet),
      link_(link),
      screen_(screen),
      sendErrorPacket_(std::move(sendErrorPacket)) {}

bool FileSender::isPlainFile(int directory, const DirEntry& entry) const {
  struct stat status{};
  // AT_SYMLINK_NOFOLLOW looks at the entry itself, so a symlink to a regular file is refused too.
  return directory >= 0 && fstatat(directory, entry.hostName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(status.st_mode);
}

bool FileSender::findFirstFile(const ShortFileName& pattern) {
  const bool literal = !literalPattern.empty();
  batch_ = literal ? disk_.searchNames(pattern.drive, literalPattern) : disk_.search(pattern.drive, fcbNameOf(pattern));
  std::erase_if(batch_, [](const DirEntry& entry) { return entry.isDirectory; });
  if (plainFilesOnly) {
    const UniqueFd directory = openDriveDirectory(disk_, pattern.drive);
    std::erase_if(batch_, [&](const DirEntry& entry) { return !isPlainFile(directory.get(), entry); });
  }
  nextInBatch_ = 0;
  hostName.clear();
  if (batch_.empty()) return false;
  workingName = shortNameOf(pattern.drive, batch_.front().fcbName);
  if (literal) hostName = batch_.front().hostName;
  nextInBatch_ = 1;
  if (!transfer_.wildcard) batch_.clear();
  return true;
}

bool FileSender::openEntry(int directory, const std::string& name) {
  // Not blocking, so that a FIFO in the directory cannot hang the open.
  const int noFollow = plainFilesOnly ? O_NOFOLLOW : 0;
  UniqueFd file(::openat(directory, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | noFollow));
  struct stat status{};
  // Type and size come from the open descriptor, so they belong to the file that will be read even
  // if its name is replaced meanwhile.
  if (!file || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  file_ = std::move(file);
  progress.startSending(static_cast<std::uint64_t>(status.st_size));
  // An empty file has no record to read, and readNextRecord takes an expected length of 0 for a
  // failure; with the end set here, encodeFromFile answers EndOfFile at once.
  if (status.st_size == 0) transfer_.fileEnded = 0xFF;
  return true;
}

bool FileSender::openForSending() {
  transfer_.firstRecord = 0xFF;
  transfer_.fileEnded = 0;
  readFailed_ = false;
  record_ = RecordBuffer{};
  file_.reset();
  fileBlocks_.reset();
  progress.startSending(0);

  const UniqueFd directory = openDriveDirectory(disk_, workingName.drive);
  if (directory && !hostName.empty() && openEntry(directory.get(), hostName)) return true;
  // Several entries may share one 8.3 name, so the first that opens is taken. With hostName set,
  // no other entry is tried.
  if (hostName.empty()) {
    for (const DirEntry& entry : entriesNamed(disk_, workingName.drive, fcbNameOf(workingName)))
      if (directory && !entry.isDirectory && openEntry(directory.get(), entry.hostName)) return true;
  }
  reportReadFailure();
  return false;
}

bool FileSender::readNextRecord(RecordBuffer& record) {
  if (transfer_.fileEnded || readFailed_) return false;
  const std::size_t expected = static_cast<std::size_t>(std::min<std::uint64_t>(kRecordSize, progress.bytesLeft));
  std::size_t got = 0;
  while (got < expected) {
    const ssize_t n = fileBlocks_.read(file_.get(), record.data.data() + got, expected - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (expected == 0 || got < expected) {
    readFailed_ = true;
    return false;
  }
  // A 300-byte file gives records of 128, 128 and 44 bytes: the third finds bytesLeft at 44, sets
  // fileEnded and leaves the counters alone. At 256 bytes the second record is the last, as 128 is
  // not above 128.
  if (progress.bytesLeft > kRecordSize) {
    progress.bytesLeft -= kRecordSize;
    progress.bytesDone += kRecordSize;
    screen_.showKbytes(progress);
    screen_.showPercent(progress);
  } else {
    transfer_.fileEnded = 0xFF;  // the last record; only its bytesLeft bytes count
  }
  record.bufPos = 0;
  record.bufCount = static_cast<std::uint16_t>(expected);
  return true;
}

FileSender::Field FileSender::encodeFromFile(std::size_t room) {
  if (transfer_.firstRecord) {
    transfer_.firstRecord = 0;
    record_.bufPos = 0;
    record_.bufCount = 0;
    if (transfer_.fileEnded && !readFailed_) return Field::EndOfFile;
  }
  if (!file_ || readFailed_) {
    reportReadFailure();
    return Field::Failed;
  }
  // A field carries at least one byte, or an empty field would read as the end.
  if (room == 0) room = std::max<std::uint8_t>(packet_.maxDataLen, 1);
  const std::uint16_t length = encodeFromRecords(
      encodeParamsOf(link_, packet_), room, record_, [this](RecordBuffer& r) { return readNextRecord(r); }, field_);
  // The callback answers false both at the end and on a failed read, so readFailed_ has to tell
  // them apart; without this check a file cut short could pass as ended.
  if (readFailed_) {
    reportReadFailure();
    return Field::Failed;
  }
  return length != 0 ? Field::Data : Field::EndOfFile;
}

FileSender::NextFile FileSender::nextBatchFile() {
  if (transfer_.interruptRequest == 'Z' || !transfer_.wildcard || nextInBatch_ >= batch_.size()) {
    transfer_.wildcard = 0;
    batch_.clear();
    nextInBatch_ = 0;
    return NextFile::NoMore;
  }
  const DirEntry& next = batch_[nextInBatch_++];
  workingName = shortNameOf(workingName.drive, next.fcbName);
  // A non-empty hostName marks a literal batch. Filling it in an 8.3 batch would make
  // openForSending skip the lookup by short name.
  if (!hostName.empty()) hostName = next.hostName;
  return openForSending() ? NextFile::Opened : NextFile::Failed;
}

void FileSender::reportReadFailure() {
  file_.reset();
  screen_.showLastError(kUnableToReadFile);
  if (sendErrorPacket_) sendErrorPacket_(kUnableToReadFile);
}

}  // namespace varlin
