/*
 * Draws the transfer display by writing each value at a fixed row over labels laid down once.
 * drawTransferScreen must come first, since the later calls fill in only their own fields. Each
 * method checks the full-screen, remote and toScreen flags itself, so callers need not know the
 * mode. The counters live in the caller's TransferProgress, which also remembers what was last
 * shown. showTransferEnd closes the display and keeps the tally of unfinished transfers.
 */
#include "protocol/transfer_screen.h"

#include <algorithm>
#include <string>

#include "platform/screen/screen_ops.h"

namespace varlin {

namespace {

// Rows 0 to 11, written from the top left in one go.
constexpr std::string_view kFixedText =
    "\r\n\r\n\r\n"
    "           File name:\r\n"
    "  KBytes transferred:\r\n\r\n\r\n\r\n"
    "   Number of packets:\r\n"
    "   Number of retries:\r\n"
    "          Last error: None\r\n"
    "        Last warning: None";

// The leading CR takes the cursor back from the value column to column 0; the label then ends in
// column 20.
constexpr std::string_view kPercentLabel = "\r Percent transferred:";

// A view of the same bytes, valid only as long as they are.
std::string_view asText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Picks out the texts that showStatus still prints in plain mode; progress texts are dropped
// there.
bool isResultWord(std::string_view text) { return text == kCompleted || text == kInterrupted || text == kFailed; }

}  // namespace

TransferScreen::TransferScreen(Pc& pc, const GlobalFlags& flags, const TransferFlags& transfer)
    : pc_(pc), flags_(flags), transfer_(transfer) {}

void TransferScreen::field(int row, bool clear) {
  setCursor(pc_.video, row, kValueColumn);
  if (clear) clearToEol(pc_.video);
}

void TransferScreen::writeNumber(std::uint64_t value) { write(std::to_string(value)); }

void TransferScreen::printLine(std::string_view text) {
  // A command echoed with its CR leaves the cursor at the start of a line
  // that is not empty: writing there would hide the command.
  const bool lineStarted = pc_.video.cursorCol() != 0 || !pc_.video.rowText(pc_.video.cursorRow()).empty();
  if (lineStarted) write("\r\n");
  write(text);
}

void TransferScreen::drawTransferScreen() {
  // Clearing the screen wipes the percent label too, so the next showPercent has to write it
  // again.
  percentLabelShown_ = false;
  if (!showsProgress()) return;
  showing_ = true;
  clearScreen(pc_.video);
  cursorHome(pc_.video);
  write(kFixedText);
  statusLineMessage(pc_.video, pc_.console, kTransferHelpLine);
}

void TransferScreen::showFileName(std::string_view name) {
  if (!showsProgress()) return;
  field(kFileNameRow, true);
  // A long name would run on over the labels below; the last column is
  // left free, so the cursor stays on the row.
  write(name.substr(0, static_cast<std::size_t>(Video::kCols - 1 - kValueColumn)));
}

void TransferScreen::showIncomingName(std::span<const std::uint8_t> receivedName, const ShortFileName& local) {
  std::string text;
  if (transfer_.driveGiven) {
    // Drive 1 becomes 'A', drive 3 becomes 'C'.
    text += static_cast<char>(local.drive + 64);
    text += ':';
  }
  if (transfer_.nameGiven) {
    text += asText(receivedName);
    text += " AS ";
  }
  // The base is padded with blanks and ends at the first one: "README  " with extension "TXT"
  // shows as README.TXT.
  const auto blank = std::find(local.base.begin(), local.base.end(), ' ');
  text.append(local.base.begin(), blank);
  if (local.ext[0] != ' ') {
    text += '.';
    text.append(local.ext.begin(), local.ext.end());
  }
  showFileName(text);
}

void TransferScreen::showIncomingName(std::span<const std::uint8_t> receivedName, std::string_view local, int drive) {
  std::string text;
  // Drive 0 has no letter, so no prefix is written for it.
  if (transfer_.driveGiven && drive != 0) {
    text += static_cast<char>(drive + 64);
    text += ':';
  }
  if (transfer_.nameGiven) {
    text += asText(receivedName);
    text += " AS ";
  }
  text += local;
  showFileName(text);
}

void TransferScreen::showKbytes(TransferProgress& progress) {
  if (!showsProgress() || transfer_.toScreen) return;
  // Whole kilobytes, rounded down: 2047 bytes show 1, 2048 show 2. lastKbShown starts at a value
  // no count reaches, so the first call draws even a 0.
  const std::uint64_t kilobytes = progress.bytesDone / 1024;
  if (kilobytes == progress.lastKbShown) return;
  progress.lastKbShown = kilobytes;
  field(kKbytesRow, true);
  writeNumber(kilobytes);
}

void TransferScreen::showPercent(TransferProgress& progress) {
  if (!showsProgress() || transfer_.toScreen || progress.percentDivisor == 0) return;
  // The divisor is rounded down, so the quotient can pass 100 and is capped: a file of 199 bytes
  // has divisor 1, and one record of 128 would give 128. Below 100 bytes the divisor is 0 and no
  // percentage is shown.
  const std::uint64_t percent = std::min<std::uint64_t>(progress.bytesDone / progress.percentDivisor, 100);
  if (percent == progress.lastPercentKey) return;
  progress.lastPercentKey = percent;
  if (!percentLabelShown_) {
    field(kPercentRow, true);
    write(kPercentLabel);
    percentLabelShown_ = true;
  }
  // Writing the label moved the cursor, so it is set to the value column again.
  field(kPercentRow, true);
  writeNumber(percent);
  write("%");
}

void TransferScreen::showStatus(std::string_view text) {
  if (flags_.remoteMode) return;
  if (!drawn()) {
    if (isResultWord(text)) printLine(text);
    return;
  }
  field(kStatusRow, true);
  write(text);
}

void TransferScreen::showTransferExtension(std::uint16_t largestX, std::uint8_t window) {
  if (flags_.remoteMode || transfer_.toScreen) return;
  // A largestX of 0 is shown as "off".
  const std::string text = "Long packets: " + (largestX != 0 ? std::to_string(largestX) : std::string("off")) +
                           "   Window: " + std::to_string(window);
  if (!drawn()) {
    printLine(text);
    return;
  }
  setCursor(pc_.video, kLongPacketsRow, 0);
  clearToEol(pc_.video);
  // Eight blanks bring the colon to column 20, in line with the fixed labels.
  write("        " + text);
}

void TransferScreen::showPacketCount(std::uint64_t count) {
  if (!showsProgress() || transfer_.toScreen) return;
  // Not cleared first: a count that only grows covers its old digits.
  field(kPacketsRow, false);
  writeNumber(count);
}

void TransferScreen::showRetryCount(std::uint64_t count) {
  if (!drawn() || transfer_.toScreen) return;
  field(kRetriesRow, false);
  writeNumber(count);
}

void TransferScreen::showLastError(std::string_view message) {
  // Tested before drawn(), because reply text may fill the screen and the field's row is then not
  // free.
  if (transfer_.toScreen) {
    write("\r\n");
    write(message);
  } else if (!drawn()) {
    printLine(message);
  } else {
    field(kLastErrorRow, false);
    write(message);
  }
}

void TransferScreen::showLastWarning(std::string_view text) {
  if (!drawn()) return;
  field(kLastWarningRow, true);
  write(text);
}

void TransferScreen::showInterruptNotice() {
  if (transfer_.toScreen) return;
  showLastWarning(transfer_.interruptRequest == 'X' ? "File interrupt" : "File group interrupt");
}

void TransferScreen::clearLastWarning() {
  if (!drawn() || transfer_.toScreen) return;
  field(kLastWarningRow, true);
}

void TransferScreen::parkCursor() {
  if (!drawn()) return;
  clearStatusLine(pc_.video);
  setCursor(pc_.video, kParkRow, 0);
}

void TransferScreen::printCounted(std::span<const std::uint8_t> text) { write(asText(text)); }

void TransferScreen::printCounted(std::string_view text) { write(text); }

void TransferScreen::showTransferEnd(bool sending, bool completed) {
  const bool interrupted = transfer_.interruptRequest != 0;
  // Counted before the early return, so transfers that show nothing are included. An interrupted
  // transfer counts even if it completed.
  if (!completed || interrupted) ++unfinished_;
  if (flags_.remoteMode || transfer_.toScreen) return;
  if (sending && completed && !interrupted && drawn()) {
    // Label and value are written together, so this also works for small files that never showed a
    // percentage.
    field(kPercentRow, true);
    write(kPercentLabel);
    write(" 100%");
  }
  // Failure outranks interruption: a transfer that did not complete shows Failed even when an
  // interrupt was requested.
  showStatus(!completed ? kFailed : interrupted ? kInterrupted : kCompleted);
  if (flags_.bellAfterTransfer) write("\a\a");
  // Comes last, since writing the status moves the cursor back into the display.
  parkCursor();
}

}  // namespace varlin
