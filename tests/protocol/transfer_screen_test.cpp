// The transfer screen: its rows as the user sees them, the redraw rules of
// the KBytes and percentage fields, and what plain mode prints instead.

#include "protocol/transfer_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/scripted_frontend.h"

namespace varlin {
namespace {

// Reports no full screen, which puts TransferScreen in plain mode; the tests using it check
// consoleOutput(), the stream of printed text, instead of screen rows.
class PlainScriptedFrontend : public ScriptedFrontend {
 public:
  bool fullScreen() const override { return false; }
};

// A fresh machine and transfer screen for one test or one table case, so no field, bell count or
// remembered value carries over from the case before.
template <typename Frontend = ScriptedFrontend>
struct Screen {
  // The order of the members matters: they are built from top to bottom, pc from frontend, then
  // screen from pc, flags and transfer. Tests change flags and transfer after construction and
  // expect the next call on screen to obey.
  Frontend frontend;
  Pc pc{frontend, Disk("/"), false};
  GlobalFlags flags;
  TransferFlags transfer;
  TransferScreen screen{pc, flags, transfer};

  // Trailing blanks are dropped here, so an untouched row compares equal to "" and a cleared field
  // leaves just its label.
  std::string row(int r) const { return pc.video.rowText(r); }
};

// The span points into the caller's text without copying it, so that text must outlive the call;
// the tests pass string literals.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The copies are not bounded: base and ext must fit the arrays of ShortFileName. Positions beyond
// the given text keep the fill that a new ShortFileName has. Drive 2 is shown as "B:".
ShortFileName nameOf(std::string_view base, std::string_view ext, std::uint8_t drive = 0) {
  ShortFileName name;
  name.drive = drive;
  std::copy(base.begin(), base.end(), name.base.begin());
  std::copy(ext.begin(), ext.end(), name.ext.begin());
  return name;
}

// What a send writes from its start until its data has flowed a while.
void showSendInProgress(TransferScreen& screen, std::uint64_t retries) {
  screen.drawTransferScreen();
  screen.showStatus(kSendingInProgress);
  screen.showFileName("FOO.TXT");
  screen.showPacketCount(5);
  TransferProgress progress;
  // With 2048 of 3000 bytes done, a full screen would show 2 KBytes and 68%. The tests that call
  // this expect neither, so both values are nonzero to make a stray write visible.
  progress.startSending(3000);
  progress.bytesDone = 2048;
  screen.showKbytes(progress);
  screen.showPercent(progress);
  screen.showRetryCount(retries);
}

TEST(TransferScreen, DrawnLayout) {
  Screen s;
  s.screen.drawTransferScreen();
  const std::vector<std::string> expected = {
      "", "", "",
      "           File name:",
      "  KBytes transferred:",
      "", "", "",
      "   Number of packets:",
      "   Number of retries:",
      "          Last error: None",
      "        Last warning: None",
  };
  // Rows past the end of the list must be blank too. Rows 5 and 6 are empty at this point because
  // their labels come later, with the first percentage and the first status.
  for (int r = 0; r < 24; ++r)
    EXPECT_EQ(s.row(r), r < static_cast<int>(expected.size()) ? expected[r] : "") << "row " << r;
  EXPECT_EQ(s.row(24), kTransferHelpLine);
  // The help line is reversed across its full width, not just under its text, and the row above
  // must not pick up the attribute.
  for (int c = 0; c < Video::kCols; ++c) {
    EXPECT_EQ(s.pc.video.cell(24, c).attr, kAttrReverse) << "column " << c;
    EXPECT_EQ(s.pc.video.cell(23, c).attr, kAttrNormal) << "column " << c;
  }
}

TEST(TransferScreen, FieldsOfASendThatCompletes) {
  Screen s;
  s.screen.drawTransferScreen();
  s.screen.showRetryCount(0);
  s.screen.showStatus(kSendingInProgress);
  s.screen.showPacketCount(7);
  s.screen.showFileName("FOO.TXT  as  BAR.TXT");
  s.screen.showPacketCount(12);
  s.screen.showRetryCount(3);
  s.screen.showLastWarning("Warning - Non Ascii char");
  s.screen.showLastError("?X");  // written over "None", which is not cleared first

  EXPECT_EQ(s.row(3), "           File name: FOO.TXT  as  BAR.TXT");
  EXPECT_EQ(s.row(6), "             Sending: In progress");
  EXPECT_EQ(s.row(8), "   Number of packets: 12");
  EXPECT_EQ(s.row(9), "   Number of retries: 3");
  EXPECT_EQ(s.row(10), "          Last error: ?Xne");
  EXPECT_EQ(s.row(11), "        Last warning: Warning - Non Ascii char");

  // Counting from here ties the two bells to the end of the transfer, whatever rang earlier.
  const auto bellsBefore = s.pc.video.bells();
  s.screen.showTransferEnd(true, true);
  // No percentage was shown before the end, so showTransferEnd itself writes both the label and
  // the 100%.
  EXPECT_EQ(s.row(5), " Percent transferred: 100%");
  EXPECT_EQ(s.row(6), "             Sending: Completed");
  EXPECT_EQ(s.pc.video.bells() - bellsBefore, 2u);
  EXPECT_EQ(s.row(24), "");
  EXPECT_EQ(s.pc.video.cell(24, 0).attr, kAttrNormal);
  EXPECT_EQ(s.pc.video.cursorRow(), TransferScreen::kParkRow);
  EXPECT_EQ(s.pc.video.cursorCol(), 0);
}

// A failure outranks an interrupt: 'C' with completed false reads Failed, while 'X' or 'Z' with
// completed true reads Interrupted. The 100% appears just for a send that completed without an
// interrupt.
TEST(TransferScreen, ResultOfEachEnding) {
  const struct {
    bool sending;
    bool completed;
    std::uint8_t interrupt;
    const char* percentRow;
    const char* statusRow;
  } cases[] = {
      {true, true, 0, " Percent transferred: 100%", "             Sending: Completed"},
      {true, true, 'X', "", "             Sending: Interrupted"},
      {true, false, 0, "", "             Sending: Failed"},
      {false, true, 0, "", "           Receiving: Completed"},
      {false, true, 'Z', "", "           Receiving: Interrupted"},
      {false, false, 'C', "", "           Receiving: Failed"},
  };
  for (const auto& c : cases) {
    Screen s;
    s.flags.bellAfterTransfer = 0;
    s.screen.drawTransferScreen();
    s.screen.showStatus(c.sending ? kSendingInProgress : kReceivingInProgress);
    s.transfer.interruptRequest = c.interrupt;
    s.screen.showTransferEnd(c.sending, c.completed);
    EXPECT_EQ(s.row(5), c.percentRow) << c.statusRow;
    EXPECT_EQ(s.row(6), c.statusRow);
    EXPECT_EQ(s.pc.video.bells(), 0u);
  }
}

// Both figures round down: 2944 bytes of 3000 are 2 KBytes and 98%, and 5,000,064 bytes are 4882
// KBytes. The 5 GiB row needs 64-bit arithmetic, since neither the byte count nor its product with
// 100 fits in 32 bits; 128 bytes short of the end must still read 99%. The 70000 row is a KByte
// count too large for 16 bits.
TEST(TransferScreen, KbytesAndPercentRules) {
  constexpr std::uint64_t kGiB = 1ull << 30;
  const struct {
    const char* what;
    std::uint64_t size;  // 0: receiving
    std::uint64_t bytesDone;
    const char* kbytes;
    const char* percent;
  } cases[] = {
      {"under 100 bytes: no percentage", 99, 0, "0", ""},
      {"first record of 3000", 3000, 128, "0", "4%"},
      {"passing 1024", 3000, 1024, "1", "34%"},
      {"last counted record of 3000", 3000, 2944, "2", "98%"},
      {"count beyond the size is capped", 150, 256, "0", "100%"},
      {"10 MB halfway", 10'000'000, 5'000'064, "4882", "50%"},
      {"5 GiB file near its end", 5 * kGiB, 5 * kGiB - 128, "5242879", "99%"},
      {"receiving: kilobytes only", 0, 70'000ull * 1024, "70000", ""},
  };
  for (const auto& c : cases) {
    Screen s;
    s.screen.drawTransferScreen();
    TransferProgress progress;
    if (c.size != 0)
      progress.startSending(c.size);
    else
      progress.startReceiving();
    progress.bytesDone = c.bytesDone;
    s.screen.showKbytes(progress);
    s.screen.showPercent(progress);
    EXPECT_EQ(s.row(4), std::string("  KBytes transferred: ") + c.kbytes) << c.what;
    // When no percentage applies the row stays wholly blank, label included.
    EXPECT_EQ(s.row(5), *c.percent ? std::string(" Percent transferred: ") + c.percent : "") << c.what;
  }
}

TEST(TransferScreen, FieldsRedrawOnlyWhenTheirValueChanges) {
  Screen s;
  s.screen.drawTransferScreen();
  TransferProgress progress;
  progress.startSending(100'000);
  // Both fields are updated from the same progress object at each step, so values remembered from
  // one call are still there for the next.
  auto step = [&](std::uint64_t done) {
    progress.bytesDone = done;
    s.screen.showKbytes(progress);
    s.screen.showPercent(progress);
  };
  step(1024);
  // Marks in the fields show whether they are written again.
  s.pc.video.setCursor(4, 22);
  // Column 22 is the first after the label and its blank, so each mark replaces the digit "1" and
  // a rewrite of the field would erase it.
  s.pc.video.writeChar('#');
  s.pc.video.setCursor(5, 22);
  s.pc.video.writeChar('#');
  // 1152 / 1024 and 1152 * 100 / 100000 both still round down to 1, so the marks must survive.
  step(1152);  // still 1 KB and 1%
  EXPECT_EQ(s.row(4), "  KBytes transferred: #");
  EXPECT_EQ(s.row(5), " Percent transferred: #%");
  step(2048);
  EXPECT_EQ(s.row(4), "  KBytes transferred: 2");
  EXPECT_EQ(s.row(5), " Percent transferred: 2%");

  // A new file shows its own values from the start, 0 included.
  progress.startSending(100'000);
  step(0);
  EXPECT_EQ(s.row(4), "  KBytes transferred: 0");
  EXPECT_EQ(s.row(5), " Percent transferred: 0%");
}

// Without a given name the local name alone is shown; with one, the received name stands first, as
// it was sent, and the local name follows "AS". The drive letter leads the whole text and is not
// repeated before the local name. An empty extension brings no dot.
TEST(TransferScreen, IncomingNames) {
  const struct {
    bool driveGiven;
    bool nameGiven;
    const char* received;
    ShortFileName local;
    const char* shown;
  } cases[] = {
      {false, false, "foo.txt", nameOf("FOO", "TXT"), "FOO.TXT"},
      {true, false, "foo.txt", nameOf("FOO", "TXT", 2), "B:FOO.TXT"},
      {false, true, "my file.c", nameOf("MYXFILE", "C"), "my file.c AS MYXFILE.C"},
      {true, true, "foo.txt", nameOf("NEW", "DAT", 2), "B:foo.txt AS NEW.DAT"},
      {false, false, "README", nameOf("README", ""), "README"},
  };
  for (const auto& c : cases) {
    Screen s;
    s.screen.drawTransferScreen();
    s.transfer.driveGiven = c.driveGiven;
    s.transfer.nameGiven = c.nameGiven;
    s.screen.showIncomingName(bytesOf(c.received), c.local);
    EXPECT_EQ(s.row(3), std::string("           File name: ") + c.shown);
  }
  // The extension goes out as stored, trailing blanks and all.
  Screen s;
  s.screen.showIncomingName(bytesOf("x.c"), nameOf("X", "C"));
  // Passing false keeps the trailing blanks that row() would drop, which is what makes the padding
  // visible to the comparison.
  EXPECT_EQ(s.pc.video.rowText(3, false).substr(22, 6), "X.C   ");
}

TEST(TransferScreen, InterruptNoticesAndClearingTheWarning) {
  Screen s;
  s.screen.drawTransferScreen();
  s.transfer.interruptRequest = 'X';
  s.screen.showInterruptNotice();
  EXPECT_EQ(s.row(11), "        Last warning: File interrupt");
  s.transfer.interruptRequest = 'Z';
  s.screen.showInterruptNotice();
  EXPECT_EQ(s.row(11), "        Last warning: File group interrupt");
  s.screen.clearLastWarning();
  EXPECT_EQ(s.row(11), "        Last warning:");
}

// The count lands at its usual place, row 9 and column 22, but without a label because the layout
// is never drawn. The bell stays silent although its flag is left at the default that rings twice
// in a local send.
TEST(TransferScreen, RemoteModeLeavesOnlyTheRetryCount) {
  Screen s;
  s.flags.remoteMode = 1;
  showSendInProgress(s.screen, 1);
  s.screen.showTransferEnd(true, true);
  for (int r = 0; r < Video::kRows; ++r)
    EXPECT_EQ(s.row(r), r == 9 ? std::string(22, ' ') + "1" : "") << "row " << r;
  EXPECT_EQ(s.pc.video.bells(), 0u);
}

TEST(TransferScreen, RepliesToTheScreenWriteNoNumbers) {
  Screen s;
  s.transfer.toScreen = 1;
  s.pc.console.print("Varlin-MS>remote dir");
  s.screen.showPacketCount(4);
  s.screen.showRetryCount(2);
  // The text is printed by its length, so a "$" inside or at the end is an ordinary character and
  // does not stop the output.
  s.screen.printCounted("\r\nCost: $5$");
  // The message has no line break of its own, yet must land on row 2: showLastError starts a new
  // line first. The ending after it prints nothing.
  s.screen.showLastError("?Peer trouble");
  s.screen.showTransferEnd(false, true);
  EXPECT_EQ(s.row(0), "Varlin-MS>remote dir");
  EXPECT_EQ(s.row(1), "Cost: $5$");
  EXPECT_EQ(s.row(2), "?Peer trouble");
  for (int r = 3; r < Video::kRows; ++r) EXPECT_EQ(s.row(r), "") << "row " << r;
}

TEST(TransferScreen, PlainModePrintsResultAndErrorsOnLinesOfTheirOwn) {
  const struct {
    bool completed;
    std::uint8_t interrupt;
    const char* word;
  } cases[] = {{true, 0, "Completed"}, {true, 'X', "Interrupted"}, {false, 0, "Failed"}};
  for (const auto& c : cases) {
    Screen<PlainScriptedFrontend> s;
    s.flags.bellAfterTransfer = 0;
    s.pc.console.print("Varlin-MS>send foo.txt");
    showSendInProgress(s.screen, 0);
    s.screen.showLastWarning("Warning - Non Ascii char");
    s.screen.showLastError("?Unable to read file");
    s.transfer.interruptRequest = c.interrupt;
    s.screen.showTransferEnd(true, c.completed);
    // Each message is preceded by CR LF and none is followed by one. The file name, counts, status
    // and warning leave no trace in plain mode.
    EXPECT_EQ(s.frontend.consoleOutput(),
              std::string("Varlin-MS>send foo.txt\r\n?Unable to read file\r\n") + c.word);
  }
}

// Commands read from a pipe are echoed with their CR: the cursor is back at
// the start of the command's line, and the first line of the transfer goes
// below it, not over it.
TEST(TransferScreen, PlainModeLeavesTheEchoedCommandStanding) {
  Screen<PlainScriptedFrontend> s;
  s.pc.console.print("Varlin-MS>send foo.txt\r");
  s.screen.showTransferExtension(9024, 31);
  // The first CR belongs to the echoed command; the CR LF after it comes from the transfer screen,
  // even though the cursor is already in column 0.
  EXPECT_EQ(s.frontend.consoleOutput(), "Varlin-MS>send foo.txt\r\r\nLong packets: 9024   Window: 31");
}

}  // namespace
}  // namespace varlin
