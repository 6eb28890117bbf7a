#pragma once
// The progress display of SEND, RECEIVE and GET: fixed labels ending in
// column 20, values from column 22, the interrupt keys on the status line.
//
// Every operation decides for itself what shows: under SET REMOTE only the
// retry count, errors, warnings and interrupt notices are written (at their
// fixed places, over whatever the screen holds); while a REMOTE reply goes
// to the screen (toScreen) no numbers are written and errors start a line
// of their own. In plain mode nothing is drawn: the result word and error
// texts are printed as lines of their own, and counted text as it is.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/pc.h"
#include "protocol/incoming_name.h"
#include "protocol/packet_state.h"
#include "protocol/transfer_flags.h"
#include "protocol/transfer_progress.h"
#include "settings/global_flags.h"

namespace varlin {

inline constexpr std::string_view kTransferHelpLine =
    "^X cancels file, ^Z cancels batch, ^E aborts protocol, ^C aborts at once";
inline constexpr std::string_view kSendingInProgress = "\r             Sending: In progress";
inline constexpr std::string_view kReceivingInProgress = "\r           Receiving: In progress";
inline constexpr std::string_view kCompleted = "Completed";
inline constexpr std::string_view kInterrupted = "Interrupted";
inline constexpr std::string_view kFailed = "Failed";

class TransferScreen {
 public:
  static constexpr int kValueColumn = 22;
  static constexpr int kFileNameRow = 3;
  static constexpr int kKbytesRow = 4;
  static constexpr int kPercentRow = 5;
  static constexpr int kStatusRow = 6;
  static constexpr int kLongPacketsRow = 7;
  static constexpr int kPacketsRow = 8;
  static constexpr int kRetriesRow = 9;
  static constexpr int kLastErrorRow = 10;
  static constexpr int kLastWarningRow = 11;
  static constexpr int kParkRow = 17;

  TransferScreen(Pc& pc, const GlobalFlags& flags, const TransferFlags& transfer);

  // Clears the screen and writes the labels and the help line. The caller
  // then empties the record buffer (FileReceiver::resetFileBuffer).
  void drawTransferScreen();
  // The labels are on the screen from drawTransferScreen until the next
  // command starts (leave).
  bool showing() const { return showing_; }
  void leave() { showing_ = false; }

  // The File name field: `name` from column 22 of a cleared row 3, as much
  // of it as the row holds.
  void showFileName(std::string_view name);
  // Drive (when given), then "RECEIVED AS LOCAL" when the name was given or
  // converted, else the local name alone.
  void showIncomingName(std::span<const std::uint8_t> receivedName, const ShortFileName& local);
  // The same for a name kept under SET NAMES LITERAL: "RECEIVED AS LOCAL"
  // when the user gave the local name, else the name alone.
  void showIncomingName(std::span<const std::uint8_t> receivedName, std::string_view local, int drive);
  // Redraw their fields only when the value shown would change.
  void showKbytes(TransferProgress& progress);
  void showPercent(TransferProgress& progress);
  // Row 6 from column 22. In plain mode only the result words are printed.
  void showStatus(std::string_view text);
  // The largest long packet settled (0: none) and the window in use, shown
  // only while this side offers the transfer extension; in plain mode as a
  // line of its own.
  void showTransferExtension(std::uint16_t largestX, std::uint8_t window);
  void showPacketCount(std::uint64_t count);
  void showRetryCount(std::uint64_t count);
  // The Last error field, over "None" (not cleared).
  void showLastError(std::string_view message);
  void showLastWarning(std::string_view text);
  // "File interrupt" for 'X', "File group interrupt" for any other request.
  void showInterruptNotice();
  void clearLastWarning();
  // Removes the help line and leaves the cursor at row 17, column 0, so
  // the next prompt comes below the display.
  void parkCursor();
  // Writes exactly these bytes, '$' included.
  void printCounted(std::span<const std::uint8_t> text);
  void printCounted(std::string_view text);

  // The end of a transfer: the 100% line (a send that completed without an
  // interrupt), the result word, the bell when SET BELL is on, and the
  // parked cursor. Nothing under SET REMOTE or while toScreen is set.
  void showTransferEnd(bool sending, bool completed);
  // Transfers that ended Failed or Interrupted, shown or not.
  unsigned unfinishedTransfers() const { return unfinished_; }

 private:
  bool drawn() const { return pc_.frontend.fullScreen(); }
  bool showing_ = false;
  bool showsProgress() const { return drawn() && !flags_.remoteMode; }
  void field(int row, bool clear);
  void write(std::string_view text) { pc_.console.print(text); }
  void writeNumber(std::uint64_t value);
  // Plain mode: the text on a line of its own.
  void printLine(std::string_view text);

  Pc& pc_;
  const GlobalFlags& flags_;
  const TransferFlags& transfer_;
  bool percentLabelShown_ = false;
  unsigned unfinished_ = 0;
};

}  // namespace varlin
