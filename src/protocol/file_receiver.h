#pragma once
// The file side of RECEIVE and GET: settling the local name of each
// incoming file, creating it, storing decoded Data fields through the
// 128-byte record buffer, and ending the file as SET EOF, SET INCOMPLETE and
// SET DESTINATION say. Replies to REMOTE commands (toScreen) go to the
// screen instead of a file.
//
// An incoming file is written under a hidden name in the drive's own
// directory, never through a symlink, and takes the 8.3 name the name code
// has settled (or under SET NAMES LITERAL the name it came with, when that
// is safe) only when it is kept: whole, or what came of it under SET
// INCOMPLETE KEEP. Only then is the one file of that name replaced (SET
// WARNING OFF); under SET WARNING ON a name nothing has is settled first.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/block_writer.h"
#include "platform/files/disk.h"
#include "platform/files/printer.h"
#include "platform/files/staged_file.h"
#include "protocol/codec.h"
#include "protocol/error_packet_sender.h"
#include "protocol/incoming_name.h"
#include "protocol/packet_state.h"
#include "protocol/transfer_flags.h"
#include "protocol/transfer_progress.h"
#include "protocol/transfer_screen.h"
#include "settings/global_flags.h"
#include "settings/link_params.h"

namespace varlin {

inline constexpr std::string_view kUnableToReceiveData = "?Unable to receive data";
inline constexpr std::string_view kDiskFull = "?Disk full";
inline constexpr std::string_view kWriteFailed = "Record length exceeds size of buffer";
inline constexpr std::string_view kUnableToCreateFile = "?Unable to create file";
inline constexpr std::string_view kUnableToRenameFile = "Unable to rename file";
inline constexpr std::string_view kRenamingFileTo = "Renaming file to ";

class FileReceiver {
 public:
  FileReceiver(Disk& disk, const GlobalFlags& flags, TransferFlags& transfer, PacketState& packet,
               const LinkParams& link, TransferScreen& screen, Printer& printer, ErrorPacketSender sendErrorPacket);
  ~FileReceiver();
  FileReceiver(const FileReceiver&) = delete;
  FileReceiver& operator=(const FileReceiver&) = delete;

  // An empty buffer of 128 free places; the non-ASCII warning may show again.
  void resetFileBuffer();

  // Settles the local name from the File header's decoded name (unless the
  // user gave one in workingName, with nameGiven), shows it, and creates the
  // file, or opens the printer. Failures are reported here (Last error,
  // Error packet).
  bool openIncomingFile(std::span<const std::uint8_t> receivedName);

  // Decodes one Data field into the file. False when a write failed; the
  // file has then been abandoned and the failure reported.
  bool decodeToFile(std::span<const std::uint8_t> field);

  // Passes the record's bytes on (a file's go through a block buffer,
  // written out at the end) and empties the record.
  bool writeRecord();

  // The end-of-file packet came: keep the file, exactly as received (with a
  // Ctrl-Z after it under SET EOF CTRL-Z), or delete it when `discard`.
  // False only when the last write failed.
  bool finishIncomingFile(bool discard);

  // After a write failure: the file closed (deleted under SET INCOMPLETE
  // DISCARD) and the other side told.
  void abandonIncomingFile();

  // The transfer ended some other way with a file open: what came of it is
  // kept, every byte, or under SET INCOMPLETE DISCARD it goes and a file
  // it was to replace stays as it was. Nothing is sent.
  void closeAfterFailure();

  bool fileOpen() const { return target_ != Target::None; }
  // The name the file has, or is to have, in its drive's directory.
  const std::string& createdName() const { return createdName_; }

  // Set by the RECEIVE or GET parser when the user names the local file.
  ShortFileName workingName;
  // The same under SET NAMES LITERAL: the local name as typed (with
  // nameGiven); empty when none was.
  std::string literalName;
  TransferProgress progress;

 private:
  enum class Target { None, File, Printer };

  bool exists(const ShortFileName& name) const;
  bool warningRename();
  bool createFile();
  // SET DESTINATION PRINTER: the printer takes the file, under either name.
  bool openPrinter();
  // Under SET NAMES LITERAL: the name the file is stored under, kept as it
  // came or as the user gave it; empty when it is to be converted.
  std::string keptName(std::span<const std::uint8_t> receivedName) const;
  bool openKeptName(std::span<const std::uint8_t> receivedName, std::string name);
  void failCreate(std::string_view message);
  // A write of the file or the printer failed with `error` (an errno), or
  // did not (0): the file is abandoned and the failure shown.
  bool written(int error);
  // Closes the target; the file is deleted when `remove`, and otherwise
  // gets what the record holds and its name (0, or the errno of a rename
  // that failed); the printer ends its page when `formFeed`.
  int closeTarget(bool remove, bool formFeed);
  // The bytes of the record not yet passed on go to the target.
  void passOnRecord();

  Disk& disk_;
  const GlobalFlags& flags_;
  TransferFlags& transfer_;
  PacketState& packet_;
  const LinkParams& link_;
  TransferScreen& screen_;
  Printer& printer_;
  ErrorPacketSender sendErrorPacket_;

  Target target_ = Target::None;
  StagedFile file_;
  BlockWriter fileWriter_;
  std::string createdName_;
  // The drive of a file stored under a kept name.
  int keptDrive_ = 0;
  RecordBuffer record_;
};

}  // namespace varlin
