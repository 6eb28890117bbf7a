#pragma once
// The file side of RECEIVE and GET: settling the local name of each
// incoming file, creating it, storing decoded Data fields through the
// 128-byte record buffer, and ending the file as SET EOF, SET INCOMPLETE and
// SET DESTINATION say. Replies to REMOTE commands (toScreen) go to the
// screen instead of a file.
//
// An incoming file is created afresh in the drive's own directory, by an
// 8.3 name the name code has settled, never through a symlink: whatever
// stood under that name is removed (SET WARNING OFF) or avoided by renaming
// (SET WARNING ON), never written through.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/block_writer.h"
#include "platform/files/disk.h"
#include "platform/files/printer.h"
#include "platform/serial/serial_fd.h"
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

  // The transfer ended some other way with a file open: it is closed, and
  // deleted under SET INCOMPLETE DISCARD. Nothing is sent.
  void closeAfterFailure();

  bool fileOpen() const { return target_ != Target::None; }
  // The name the file was created under in its drive's directory.
  const std::string& createdName() const { return createdName_; }

  // Set by the RECEIVE or GET parser when the user names the local file.
  ShortFileName workingName;
  TransferProgress progress;

 private:
  enum class Target { None, File, Printer };

  bool exists(const ShortFileName& name) const;
  bool warningRename();
  bool createFile();
  void failCreate(std::string_view message);
  // A write of the file or the printer failed with `error` (an errno), or
  // did not (0): the file is abandoned and the failure shown.
  bool written(int error);
  // Closes the target; the file is deleted when `remove`, the printer ends
  // its page when `formFeed`.
  void closeTarget(bool remove, bool formFeed);

  Disk& disk_;
  const GlobalFlags& flags_;
  TransferFlags& transfer_;
  PacketState& packet_;
  const LinkParams& link_;
  TransferScreen& screen_;
  Printer& printer_;
  ErrorPacketSender sendErrorPacket_;

  Target target_ = Target::None;
  UniqueFd directory_;
  UniqueFd file_;
  BlockWriter fileWriter_;
  std::string createdName_;
  RecordBuffer record_;
};

}  // namespace varlin
