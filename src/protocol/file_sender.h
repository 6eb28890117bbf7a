#pragma once
// The file side of SEND: finding the files of a batch, opening each, and
// turning its bytes into Data packet fields, 128-byte record by record.
//
// What is sent is decided by the size the file had when it was opened: a
// file that grows meanwhile is sent up to that size, and one that shrinks,
// or cannot be read, ends the transfer with an error instead of sending
// bytes that are not there.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/block_reader.h"
#include "platform/files/disk.h"
#include "platform/serial/serial_fd.h"
#include "protocol/codec.h"
#include "protocol/error_packet_sender.h"
#include "protocol/incoming_name.h"
#include "protocol/packet_state.h"
#include "protocol/transfer_flags.h"
#include "protocol/transfer_progress.h"
#include "protocol/transfer_screen.h"
#include "settings/link_params.h"

namespace varlin {

inline constexpr std::string_view kUnableToReadFile = "?Unable to read file";

class FileSender {
 public:
  enum class Field { Data, EndOfFile, Failed };
  enum class NextFile { Opened, NoMore, Failed };

  FileSender(Disk& disk, TransferFlags& transfer, const PacketState& packet, const LinkParams& link,
             TransferScreen& screen, ErrorPacketSender sendErrorPacket);

  // The first file matching `pattern` ('?' matches any character) becomes the
  // working name; with `wildcard` set the other matches, in name order, are
  // kept for nextBatchFile. False when nothing matches. With literalPattern
  // set, that is matched on the pattern's drive instead, and the file found
  // is hostName.
  bool findFirstFile(const ShortFileName& pattern);

  // Opens the working name and starts its counters. A file that cannot be
  // opened is reported (Last error, Error packet) and answers false.
  bool openForSending();

  // The next Data field, in encodedField(), filled to `room` characters (a
  // long packet's) or, when 0, to the packet length in force. Failed: a read
  // failed or came short; it has been reported and the transfer is to abort.
  Field encodeFromFile(std::size_t room = 0);
  const EncodedField& encodedField() const { return field_; }

  // The next file of a wildcard batch, opened; none after a 'Z' interrupt.
  NextFile nextBatchFile();

  void closeFile() { file_.reset(); }

  ShortFileName workingName;
  // Under SET NAMES LITERAL: the files to send as a pattern of names as
  // Linux has them (name_pattern.h), on workingName's drive; empty when
  // workingName holds an 8.3 pattern. Set with workingName.
  std::string literalPattern;
  // The file being sent, as its name stands in the directory, when
  // literalPattern found it; it goes in the file header as it is.
  std::string hostName;
  TransferProgress progress;
  // Set while serving a peer: only regular files standing in the drive's
  // directory themselves are found or opened, never a symlink, a device or
  // a FIFO.
  bool plainFilesOnly = false;

 private:
  bool isPlainFile(int directory, const DirEntry& entry) const;
  // Opens one entry of the directory; false when it is not a regular file.
  bool openEntry(int directory, const std::string& name);
  bool readNextRecord(RecordBuffer& record);
  void reportReadFailure();

  Disk& disk_;
  TransferFlags& transfer_;
  const PacketState& packet_;
  const LinkParams& link_;
  TransferScreen& screen_;
  ErrorPacketSender sendErrorPacket_;

  std::vector<DirEntry> batch_;  // the rest of the batch, as found at its start
  std::size_t nextInBatch_ = 0;
  UniqueFd file_;
  BlockReader fileBlocks_;
  RecordBuffer record_;
  EncodedField field_;
  bool readFailed_ = false;
};

}  // namespace varlin
