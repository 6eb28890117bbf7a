// The STATUS screen: its 15 lines of two columns, and the transfer line
// while the window or long packets are offered, for the defaults and after
// the settings whose display has something to get wrong.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "commands/status_table.h"
#include "support/side_settings.h"
#include "support/console_reply.h"
#include "support/session.h"

namespace varlin {
namespace {

using testing::kBasicSettings;
using testing::replyTo;
using testing::Session;

using Line = std::pair<std::string, std::string>;  // left item, right item

const std::array<Line, 15> kDefaultLines{{
    {"HEATH-19 emulation On", "Local echo Off"},
    {"Baud rate is 1200", "Parity NONE"},
    {"Escape character: ^]", "Session logging Off"},
    {"Flow control: XON/XOFF", "Handshake used: none"},
    {"File destination: DISK", "Default disk: A:"},
    {"Warning On", "Ring bell after transfer"},
    {"Discard incomplete file", "EOF mode: NOCTRL-Z"},
    {"Send cntrl char prefix: #", "Receive cntrl char prefix: #"},
    {"Receive start-of-packet char: ^A", "Send start-of-packet char: ^A"},
    {"Receive timeout (seconds): 13", "Send timeout (seconds): 8"},
    {"Receive packet size: 94", "Send packet size: 80"},
    {"# of send pad chars: 0", "# of receive pad chars: 0"},
    {"Timer Off", "8-bit quoting done only on request"},
    {"End-of-line character: ^M", "Block check used: 3-CHARACTER-CRC-CCITT"},
    {"Communications port: 1", "Debug mode Off"},
}};

// The line after them while SET TRANSFER offers anything.
constexpr std::string_view kDefaultTransferLine = "Transfer window: 31, long packets: 9024";

// The text a status table with these lines must be: a blank, the left item
// padded to 40, the right item, CR LF, for each line; then the transfer
// line, if any, with its CR LF; a blank at the end.
std::string statusTextOf(const std::array<Line, 15>& lines, std::string_view transferLine = kDefaultTransferLine) {
  std::string text = " ";
  for (const auto& [left, right] : lines) {
    text += left + std::string(left.size() < 40 ? 40 - left.size() : 0, ' ') + right + "\r\n ";
  }
  if (!transferLine.empty()) text += std::string(transferLine) + "\r\n ";
  return text;
}

// Runs the typed lines with COM1's speed taken as detected at 1200.
std::string statusAfter(const std::string& typed) {
  Session s(typed);
  s.program.ports[0].baudIndex = 8;
  s.program.run();
  return buildStatusText(s.program);
}

TEST(Status, DefaultsAsDetectedAt1200) {
  EXPECT_EQ(statusAfter(""), statusTextOf(kDefaultLines));
}

// Without the extension and with the one-character check the screen is the
// 15 lines alone.
TEST(Status, BasicValuesShowNoTransferLine) {
  auto lines = kDefaultLines;
  lines[13].second = "Block check used: 1-CHARACTER-CHECKSUM";
  EXPECT_EQ(statusAfter(std::string(kBasicSettings)), statusTextOf(lines, ""));
}

TEST(Status, ChangedSettingsShowInTheirPlace) {
  struct Case {
    const char* typed;
    std::map<int, Line> changed;  // by line number from 1
  } cases[] = {
      {"set port 2\r",
       {{2, {"Baud rate is unknown", "Parity NONE"}},
        {15, {"Communications port: 2", "Debug mode Off"}}}},
      {"set block-check-type 1\r",
       {{14, {"End-of-line character: ^M", "Block check used: 1-CHARACTER-CHECKSUM"}}}},
      {"set block-check-type 2\r",
       {{14, {"End-of-line character: ^M", "Block check used: 2-CHARACTER-CHECKSUM"}}}},
      {"set send quote 36\r",
       {{8, {"Send cntrl char prefix: $", "Receive cntrl char prefix: #"}}}},
      {"set escape !\r", {{3, {"Escape character: !", "Session logging Off"}}}},
      {"set escape \x01\r", {{3, {"Escape character: ^A", "Session logging Off"}}}},
      {"set handshake cr\r",
       {{4, {"No flow control used", "Handshake used: ^M"}}}},
      {"set flow-control rts/cts\r", {{4, {"Flow control: RTS/CTS", "Handshake used: none"}}}},
      // SET HANDSHAKE NONE turns XON/XOFF on beside the kernel's RTS/CTS.
      {"set flow-control rts/cts\rset handshake none\r",
       {{4, {"Flow control: XON/XOFF RTS/CTS", "Handshake used: none"}}}},
      {"set baud 250000\r", {{2, {"Baud rate is 250000", "Parity NONE"}}}},
      {"set local-echo on\r",
       {{1, {"HEATH-19 emulation On", "Local echo On"}},
        {4, {"No flow control used", "Handshake used: ^Q"}}}},
      {"set parity even\r",
       {{2, {"Baud rate is 1200", "Parity EVEN"}},
        {13, {"Timer Off", "8-bit quoting will be done with: &"}}}},
      {"set baud 9600\rset bell off\rset incomplete keep\rset eof ctrl-z\r",
       {{2, {"Baud rate is 9600", "Parity NONE"}},
        {6, {"Warning On", "No bell after transfer"}},
        {7, {"Keep incomplete file", "EOF mode: CTRL-Z"}}}},
      {"set destination printer\rset receive timeout 0\rset send padding 99\r",
       {{5, {"File destination: PRINTER", "Default disk: A:"}},
        {10, {"Receive timeout (seconds): 0", "Send timeout (seconds): 8"}},
        {12, {"# of send pad chars: 99", "# of receive pad chars: 0"}}}},
      {"set heath19-emulation off\rset timer on\rset debug on\rset warning off\r",
       {{1, {"HEATH-19 emulation Off", "Local echo Off"}},
        {6, {"Warning Off", "Ring bell after transfer"}},
        {13, {"Timer On", "8-bit quoting done only on request"}},
        {15, {"Communications port: 1", "Debug mode On"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto lines = kDefaultLines;
    for (const auto& [number, line] : c.changed) lines[number - 1] = line;
    EXPECT_EQ(statusAfter(c.typed), statusTextOf(lines));
  }
}

// The VT102 is said on a line of its own after the table; the Heath-19,
// the default, says nothing, so the classic screen stays as it was.
TEST(Status, TerminalTypeOnlyWhenVt102) {
  const std::string defaults = statusTextOf(kDefaultLines);
  const struct {
    const char* typed;
    std::string text;
  } cases[] = {
      // Before the transfer line, which the defaults show too.
      {"set terminal vt102\r",
       statusTextOf(kDefaultLines, "") + "Terminal type: VT102\r\n " + std::string(kDefaultTransferLine) + "\r\n "},
      {"set terminal vt102\rset terminal heath-19\r", defaults},
      {"set terminal heath-19\r", defaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(statusAfter(c.typed), c.text);
  }
}

// SET NAMES and SET ACCESS show only off their defaults, on a line of two
// columns after the others; the password only as set, never itself.
TEST(Status, NamesAndAccessShowOnlyWhenChanged) {
  struct Case {
    const char* typed;
    std::string line;
  } cases[] = {
      {"set names literal\r", "File names: LITERAL\r\n "},
      {"set access delete on\r", "Server access: DELETE\r\n "},
      {"set names literal\rset access password\rabc\r",
       "File names: LITERAL                     Server access: password\r\n "},
      {"set access password\rabc\rset access delete on\r", "Server access: password, DELETE\r\n "},
      {"set names literal\rset names converted\rset access delete on\rset access delete off\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string status = statusAfter(c.typed);
    EXPECT_EQ(status, statusTextOf(kDefaultLines) + c.line);
    EXPECT_EQ(status.find("abc"), std::string::npos);
  }
}

TEST(Status, ValuesWithoutANameOrSpeed) {
  Session s;
  s.program.currentPort().parity = 9;
  s.program.currentPort().baudIndex = 31;  // past the table
  s.program.flags.destinationDisk = 7;
  auto lines = kDefaultLines;
  lines[1] = {"Baud rate is unknown", "Parity ?Unrecognized value"};
  lines[4] = {"File destination: ?Unrecognized value", "Default disk: A:"};
  EXPECT_EQ(buildStatusText(s.program), statusTextOf(lines));
}

TEST(Status, EverySpeedHasItsText) {
  const char* speeds[] = {"45.5",    "50",      "75",      "110",     "134.5",   "150",
                          "300",     "600",     "1200",    "1800",    "2000",    "2400",
                          "4800",    "9600",    "19200",   "38400",   "57600",   "115200",
                          "230400",  "460800",  "500000",  "576000",  "921600",  "1000000",
                          "1152000", "1500000", "2000000", "2500000", "3000000", "3500000",
                          "4000000"};
  Session s;
  for (std::uint16_t index = 0; index < std::size(speeds); ++index) {
    s.program.currentPort().baudIndex = index;
    auto lines = kDefaultLines;
    lines[1].first = std::string("Baud rate is ") + speeds[index];
    EXPECT_EQ(buildStatusText(s.program), statusTextOf(lines)) << index;
  }
  // A speed of its own shows as it was set, the longest with room to spare
  // in its column.
  for (const std::uint32_t speed : {74880u, 250000u, 12'000'000u}) {
    s.program.currentPort().baudIndex = kBaudOther;
    s.program.currentPort().otherSpeed = speed;
    auto lines = kDefaultLines;
    lines[1].first = "Baud rate is " + std::to_string(speed);
    EXPECT_EQ(buildStatusText(s.program), statusTextOf(lines)) << speed;
  }
}

TEST(Status, CommandShowsTheTextAndNeedsConfirmation) {
  Session s("status\rstatus now\r");
  s.program.ports[0].baudIndex = 8;
  s.program.run();
  EXPECT_EQ(replyTo(s.console(), "status\r"), statusTextOf(kDefaultLines));
  EXPECT_EQ(replyTo(s.console(), "status now\r"), "?Not confirmed");
  EXPECT_EQ(s.row(4), " HEATH-19 emulation On                   Local echo Off");
}

}  // namespace
}  // namespace varlin
