// SET lines typed at the prompt: what each one answers and which settings it
// leaves changed. A refused line changes nothing at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "commands/command_table.h"
#include "commands/set_command.h"
#include "commands/settings_snapshot.h"
#include "support/console_reply.h"
#include "support/session.h"

namespace varlin {
namespace {

using testing::defaultsWith;
using testing::replyTo;
using testing::Session;
using testing::Settings;
using testing::settingsOf;

// One line and all it may do. An empty reply means the line is accepted or dropped without a
// message, so only the settings tell the two apart.
struct SetCase {
  const char* line;  // without its CR
  const char* reply;
  std::function<void(Settings&)> change;  // none: nothing changes
};

// Each case gets a session of its own, so no line sees what an earlier one set. The settings are
// compared as a whole with the defaults after the case's change, so a side effect that the row
// does not list fails the case just as a missing change does.
void runCases(const std::vector<SetCase>& cases) {
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.line);
    Session s(std::string(c.line) + "\r");
    s.program.run();
    // The reply is found by the line as typed, with its CR, so this must be the same text that the
    // session was given.
    EXPECT_EQ(replyTo(s.console(), std::string(c.line) + "\r"), c.reply);
    EXPECT_TRUE(settingsOf(s.program) == defaultsWith(c.change));
  }
}

TEST(SetCommand, KeywordValuedSubcommands) {
  // Abbreviations are accepted as long as they fit one keyword: OF can only be OFF, while the lone
  // O in the next test fits ON too. A row that sets what is already the default, such as PORT
  // COM1, has no change to list.
  runCases({
      {"set bell off", "", [](Settings& s) { s.flags.bellAfterTransfer = 0; }},
      {"set bell of", "", [](Settings& s) { s.flags.bellAfterTransfer = 0; }},
      {"set debug on", "", [](Settings& s) { s.flags.debugMode = 1; }},
      {"set destination printer", "", [](Settings& s) { s.flags.destinationDisk = 0; }},
      {"set eof ctrl-z", "", [](Settings& s) { s.flags.eofCtrlZ = 1; }},
      {"set heath19-emulation off", "", [](Settings& s) { s.flags.heath19Emulation = 0; }},
      {"set incomplete keep", "", [](Settings& s) { s.flags.discardIncomplete = 0; }},
      {"set remote on", "", [](Settings& s) { s.flags.remoteMode = 1; }},
      {"set take-echo on", "", [](Settings& s) { s.flags.takeEcho = 1; }},
      {"set timer on", "", [](Settings& s) { s.flags.packetTimer = 1; }},
      {"set warning off", "", [](Settings& s) { s.flags.fileWarning = 0; }},
      {"set block-check-type 3", "",
       [](Settings& s) { s.link.blockCheckType = s.link.blockCheckSetting = 3; }},
      {"set block 2", "", [](Settings& s) { s.link.blockCheckType = s.link.blockCheckSetting = 2; }},
      {"set port 2", "", [](Settings& s) { s.flags.portIsCom1 = 0; }},
      {"set port com2", "", [](Settings& s) { s.flags.portIsCom1 = 0; }},
      {"set port com1", "", nullptr},
      {"set baud 96", "", [](Settings& s) { s.ports[0].baudIndex = 13; }},
      {"set baud 134.5", "", [](Settings& s) { s.ports[0].baudIndex = 4; }},
      {"set parity even", "", [](Settings& s) {
         // Parity has a second effect outside the port: the link's eight-bit quote becomes '&'.
         // SideEffectsOnTheCurrentPort below checks that PARITY NONE takes both back.
         s.ports[0].parity = kParityEven;
         s.link.eightBitQuote = '&';
       }},
      {"set parity space", "", [](Settings& s) {
         s.ports[0].parity = kParitySpace;
         s.link.eightBitQuote = '&';
       }},
      {"set local-echo on", "", [](Settings& s) {
         // Local echo brings the handshake with it and switches XON/XOFF flow control off. The
         // handshake character is not touched, so the port keeps the one it had.
         s.ports[0].localEcho = s.ports[0].handshake = 1;
         s.ports[0].flowControl = 0;
       }},
      {"set handshake cr", "", [](Settings& s) {
         // Handshake and flow control exclude each other, so choosing a handshake clears
         // flowControl. The XON and XOFF characters stay as they are, unlike under FLOW-CONTROL
         // NONE below; 13 is the code of CR.
         s.ports[0].flowControl = 0;
         s.ports[0].handshake = 1;
         s.ports[0].handshakeChar = 13;
       }},
      {"set flow-control none", "", [](Settings& s) {
         s.ports[0].xoffChar = s.ports[0].xonChar = 0;
         s.ports[0].flowControl = 0;
       }},
  });
}

TEST(SetCommand, RefusedKeywordsChangeNothing) {
  // Two kinds of refusal meet here. An extra word after a complete line gives an empty reply and
  // still nothing is set, so the value must not be stored before the end of the line is confirmed.
  // 45.5 is a name in the speed table, so it gets past the keyword step and is turned down with a
  // message of its own.
  runCases({
      {"set bell off now", "", nullptr},
      {"set parity even odd", "", nullptr},
      {"set bell o", "?Invalid command", nullptr},
      {"set bell maybe", "?Invalid command", nullptr},
      {"set bell", "?Invalid command or operand", nullptr},
      {"set xyz on", "?Invalid command", nullptr},
      {"set d on", "?Invalid command", nullptr},
      {"set baud 1", "?Invalid command", nullptr},
      {"set baud 45.5", "Unimplemented baud rate", nullptr},
      {"set baud 96 x", "", nullptr},
  });
}

// TERMINAL is the one SET keyword beginning with "TE": the abbreviations of
// TAKE-ECHO, TIMER and TRANSFER mean what they meant, and "T" stays
// ambiguous.
TEST(SetCommand, TerminalType) {
  const auto vt102 = [](Settings& s) { s.flags.terminalType = kTerminalVt102; };
  runCases({
      {"set terminal vt102", "", vt102},
      {"set te v", "", vt102},
      {"set terminal heath-19", "", nullptr},
      {"set term h", "", nullptr},
      {"set terminal vt100", "?Invalid command", nullptr},
      {"set terminal", "?Invalid command or operand", nullptr},
      {"set terminal vt102 now", "", nullptr},
      {"set t vt102", "?Invalid command", nullptr},
      {"set ta on", "", [](Settings& s) { s.flags.takeEcho = 1; }},
      {"set ti on", "", [](Settings& s) { s.flags.packetTimer = 1; }},
  });
  // A fresh session already has HEATH-19, so choosing it there proves little. Here VT102 comes
  // first in the same session, and the second line has to undo it.
  Session back("set terminal vt102\rset terminal heath-19\r");
  back.program.run();
  EXPECT_EQ(back.program.flags.terminalType, kTerminalHeath19);
  // SET HEATH19-EMULATION OFF is no emulation whatever the type.
  Session off("set terminal vt102\rset heath19-emulation off\rconnect\r");
  // Type and emulation are kept apart: after both lines the terminal is still marked VT102 while
  // Heath mode is off, so turning emulation off must not reset the type.
  off.program.run();
  EXPECT_FALSE(off.program.termParams.has(TermParams::kHeathMode));
  EXPECT_TRUE(off.program.termParams.has(TermParams::kVt102));
}

TEST(SetCommand, TerminalQuestionMarkListsBothTypes) {
  // The question mark acts as soon as it is typed, so no CR follows. After the list the prompt and
  // the line so far are shown again, and that second showing marks the end of the list below.
  Session s("set terminal ?");
  s.program.run();
  const std::string& console = s.console();
  const auto from = console.find(" One of the following:\r\n");
  ASSERT_NE(from, std::string::npos) << console;
  const auto to = console.find("\r\nVarlin-MS>set terminal ", from);
  ASSERT_NE(to, std::string::npos) << console;
  // 24 is the length of the introduction, 22 characters up to the colon and then CR and LF. It has
  // to change together with the text searched for above.
  std::istringstream listed(console.substr(from + 24, to - from - 24));
  std::vector<std::string> names;
  // Reading by >> skips blanks and line ends alike, so the test fixes the names and their order
  // but not the columns they are laid out in.
  for (std::string name; listed >> name;) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"HEATH-19", "VT102"}));

  Session help("set ?");
  help.program.run();
  EXPECT_NE(help.console().find("\r\nTAKE-ECHO\r\nTERMINAL type HEATH-19 or VT102\r\nTIMER"), std::string::npos)
      << help.console();
}

// SET BAUD takes every named speed, and any whole number of bits per
// second as that speed; a number that abbreviates one of the PC's names
// still means that name, and one that only abbreviates a newer name does
// not ("250000" is not 2500000).
TEST(SetCommand, BaudTakesNamesAndNumbers) {
  // The inner function captures index by copy, since it is called long after named() has returned;
  // a reference would dangle. The same holds for speed below.
  auto named = [](std::uint16_t index) {
    return [index](Settings& s) { s.ports[0].baudIndex = index; };
  };
  // A speed without a name is stored in two parts: the index becomes kBaudOther and the number
  // itself goes to otherSpeed. A named speed changes only the index, so otherSpeed has meaning
  // only beside kBaudOther.
  auto other = [](std::uint32_t speed) {
    return [speed](Settings& s) {
      s.ports[0].baudIndex = kBaudOther;
      s.ports[0].otherSpeed = speed;
    };
  };
  // The same digits can be a name, an abbreviation or a number. 960 begins 9600 and means it,
  // giving index 13; 115 begins only newer names, 115200 and 1152000, so it is the speed 115. 11
  // begins the older 110 as well as newer names and is refused. The 20 nines exceed even 64 bits,
  // so the number must be caught as too large and not wrap round into the valid range.
  runCases({
      {"set baud 19200", "", named(14)},
      {"set baud 38400", "", named(15)},
      {"set baud 57600", "", named(16)},
      {"set baud 115200", "", named(17)},
      {"set baud 1152000", "", named(24)},
      {"set baud 1000000", "", named(23)},
      {"set baud 4000000", "", named(30)},
      {"set baud 250000", "", other(250000)},
      {"set baud 100000", "", other(100000)},
      {"set baud 15000", "", other(15000)},
      {"set baud 74880", "", other(74880)},
      {"set baud 115", "", other(115)},
      {"set baud 0074880", "", other(74880)},
      {"set baud 50", "", named(1)},
      {"set baud 12000000", "", other(12'000'000)},
      // The PC's abbreviations.
      {"set baud 96", "", named(13)},
      {"set baud 960", "", named(13)},
      {"set baud 120", "", named(8)},
      {"set baud 134", "", named(4)},
      {"set baud 38", "", named(15)},
      {"set baud 1", "?Invalid command", nullptr},
      {"set baud 11", "?Invalid command", nullptr},
      {"set baud 20", "?Invalid command", nullptr},
      // No line runs so.
      {"set baud 45", "Unimplemented baud rate", nullptr},
      {"set baud 49", "Unimplemented baud rate", nullptr},
      {"set baud 0", "Unimplemented baud rate", nullptr},
      {"set baud 12000001", "Unimplemented baud rate", nullptr},
      {"set baud 99999999999999999999", "Unimplemented baud rate", nullptr},
      {"set baud 250000 x", "", nullptr},
      {"set baud 2500x", "?Invalid command", nullptr},
  });
}

TEST(SetCommand, BaudQuestionMarkListsEveryNameInTheTablesOrder) {
  Session s("set baud ?");
  s.program.run();
  const std::string& console = s.console();
  const std::string intro = " One of the following:\r\n";
  const auto from = console.find(intro);
  ASSERT_NE(from, std::string::npos) << console;
  const auto to = console.find("\r\nVarlin-MS>set baud ", from);
  ASSERT_NE(to, std::string::npos) << console;
  // What lies between the introduction and the redisplayed line is the list alone; the
  // introduction's length is taken off both the start and the count.
  std::istringstream listed(console.substr(from + intro.size(), to - from - intro.size()));
  std::vector<std::string> names;
  for (std::string name; listed >> name;) names.push_back(name);
  // The order is by character, not by value: 1000000 comes before 110 because '0' sorts before '1'
  // in the second place, and 115200 comes before 1152000 because it is the beginning of it. 45.5
  // is listed although SET BAUD refuses it.
  const std::vector<std::string> byteOrder = {
      "1000000", "110",    "115200", "1152000", "1200",   "134.5",   "150",    "1500000",
      "1800",    "19200",  "2000",   "2000000", "230400", "2400",    "2500000", "300",
      "3000000", "3500000", "38400", "4000000", "45.5",   "460800",  "4800",   "50",
      "500000",  "57600",  "576000", "600",     "75",     "921600",  "9600"};
  EXPECT_EQ(names, byteOrder);
}

// DTR, RTS and RTS/CTS are new keywords: the abbreviations that worked
// before mean what they meant.
TEST(SetCommand, ModemLinesAndHardwareFlow) {
  // DT is the shortest form of DTR, since D also begins other keywords, among them DEBUG and
  // DESTINATION. R alone fits RECEIVE, REMOTE and RTS. FLOW X and DTR ON ask for what the port
  // already has, so they leave the defaults as they were.
  runCases({
      {"set dtr off", "", [](Settings& s) { s.ports[0].dtr = 0; }},
      {"set dt off", "", [](Settings& s) { s.ports[0].dtr = 0; }},
      {"set rts off", "", [](Settings& s) { s.ports[0].rts = 0; }},
      {"set dtr on", "", nullptr},
      {"set flow-control rts/cts", "", [](Settings& s) {
         // Hardware flow control replaces XON/XOFF: besides setting rtsCts it clears the flag and
         // both characters, so the two kinds are not in force together.
         s.ports[0].rtsCts = 1;
         s.ports[0].xoffChar = s.ports[0].xonChar = 0;
         s.ports[0].flowControl = 0;
       }},
      {"set flow r", "", [](Settings& s) {
         s.ports[0].rtsCts = 1;
         s.ports[0].xoffChar = s.ports[0].xonChar = 0;
         s.ports[0].flowControl = 0;
       }},
      {"set flow x", "", nullptr},
      {"set d off", "?Invalid command", nullptr},
      {"set des disk", "", nullptr},
      {"set r on", "?Invalid command", nullptr},
      {"set rem on", "", [](Settings& s) { s.flags.remoteMode = 1; }},
      {"set dtr maybe", "?Invalid command", nullptr},
  });
  // XON/XOFF or NONE after RTS/CTS turn it off again.
  for (const char* last : {"set flow none\r", "set flow xon/xoff\r"}) {
    SCOPED_TRACE(last);
    // Both lines go to one session, because the second has something to undo only after RTS/CTS
    // was set. In a table of single lines rtsCts would be 0 from the start and the check would
    // pass for nothing.
    Session s(std::string("set flow rts/cts\r") + last);
    s.program.run();
    EXPECT_EQ(s.program.ports[0].rtsCts, 0);
  }
}

TEST(SetCommand, DecimalParameters) {
  // The rows stand at or just beyond the limits. Lengths run from 20 to 94, and 276 and 300 also
  // guard against cutting the number to a byte first: 276 would become 20 and 300 would become 44,
  // both valid. Blanks before the number are skipped, but one after it leaves the line
  // unconfirmed. PAD is refused because it fits both PADDING and PADCHAR.
  runCases({
      {"set send packet-length 94", "", [](Settings& s) { s.link.sendPacketLen = 94; }},
      {"set receive packet-length 20", "", [](Settings& s) { s.link.recvPacketLen = 20; }},
      {"set send packet-length 19", "Illegal packet length", nullptr},
      {"set send packet-length 300", "Illegal packet length", nullptr},
      {"set send packet-length 276", "Illegal packet length", nullptr},
      {"set send packet-length 99999999999999999999", "Illegal packet length", nullptr},
      {"set send timeout 10", "", [](Settings& s) { s.link.sendTimeout = 10; }},
      {"set receive timeout   0", "", [](Settings& s) { s.link.recvTimeout = 0; }},
      {"set send timeout 10 ", "?Not confirmed", nullptr},
      {"set send timeout 1x", "?Not confirmed", nullptr},
      {"set send timeout", "?Not confirmed", nullptr},
      {"set send timeout 95", "Illegal timeout value", nullptr},
      {"set send padding 99", "", [](Settings& s) { s.link.sendPadCount = 99; }},
      {"set receive padding 100", "Illegal number of pad characters", nullptr},
      {"set send quote 36", "", [](Settings& s) { s.link.sendQuote = '$'; }},
      {"set receive quote 126", "", [](Settings& s) { s.link.recvQuote = 126; }},
      {"set send quote 32", "Illegal control character prefix", nullptr},
      {"set receive start-of-packet 2", "", [](Settings& s) { s.link.recvSoh = 2; }},
      {"set send start-of-packet 32", "Illegal start-of-packet character", nullptr},
      {"set end-of-line 10", "", [](Settings& s) { s.link.sendEol = 10; }},
      {"set end-of-line 32", "Illegal end-of-line character", nullptr},
      {"set send bogus 3", "?Invalid command", nullptr},
      {"set send pad 3", "?Invalid command", nullptr},
  });
}

TEST(SetCommand, TransferLongPacketsAndWindow) {
  // The valid lengths are 0, for off, and 95 to 9024, so 94 is refused although it is a valid
  // ordinary packet length. 9024 and window 31 are the defaults, which is why those rows list no
  // change.
  runCases({
      {"set transfer long-packets 9024", "", nullptr},
      {"set transfer long 95", "", [](Settings& s) { s.link.longPacketsSetting = 95; }},
      {"set transfer long-packets 0", "", [](Settings& s) { s.link.longPacketsSetting = 0; }},
      {"set transfer long-packets 94", "Illegal long packet length", nullptr},
      {"set transfer long-packets 9025", "Illegal long packet length", nullptr},
      {"set transfer long-packets 99999999", "Illegal long packet length", nullptr},
      {"set transfer long-packets", "?Not confirmed", nullptr},
      {"set transfer window 31", "", nullptr},
      {"set transfer w 2", "", [](Settings& s) { s.link.windowSetting = 2; }},
      {"set transfer window 1", "", [](Settings& s) { s.link.windowSetting = 1; }},
      {"set transfer window 0", "Illegal window size", nullptr},
      {"set transfer window 32", "Illegal window size", nullptr},
      {"set transfer window", "?Not confirmed", nullptr},
      {"set transfer size 4", "?Invalid command", nullptr},
  });
  // A new value ends what an earlier exchange settled.
  Session settled("set transfer long-packets 0\r");
  // These fields are set by hand before run(), standing for a session in which an exchange has
  // already agreed on long packets. The typed line must then clear the agreed values and not only
  // store the new setting.
  settled.program.link.longPacketsSetting = 9024;
  settled.program.link.longPacketsInUse = 9024;
  settled.program.link.transferSettled = 1;
  settled.program.run();
  EXPECT_EQ(settled.program.link.longPacketsInUse, 0);
  EXPECT_EQ(settled.program.link.transferSettled, 0);

  Session window("set transfer window 4\r");
  window.program.link.windowSetting = 31;
  window.program.link.windowInUse = 31;
  window.program.link.transferSettled = 1;
  window.program.run();
  // The window in use falls back to 1, not to the 4 just asked for. Setting and value in use are
  // separate fields, and the command must not copy the one into the other.
  EXPECT_EQ(window.program.link.windowInUse, 1);
  EXPECT_EQ(window.program.link.transferSettled, 0);

  // Each question mark is followed by a CR, which ends the redisplayed line without a number. That
  // line sets nothing, and the second question starts on a fresh prompt.
  Session s("set transfer long-packets ?\rset transfer window ?\r");
  s.program.run();
  EXPECT_NE(s.console().find("0 for off, or decimal number between 95 and 9024"), std::string::npos);
  EXPECT_NE(s.console().find("Decimal number between 1 and 31"), std::string::npos);
}

// TRANSFER is new: every abbreviation that named one SET keyword before it
// came must name the same one still.
TEST(SetCommand, TransferTakesNoAbbreviationThatWorkedBefore) {
  // The real table is read, not a copy of its names, so a SET keyword added later is checked here
  // without any change to the test.
  const auto& entries = setCommandTable().entries();
  for (const Keyword& keyword : entries) {
    if (keyword.name == "TRANSFER") continue;
    // Each beginning of the keyword is tried, from one letter up to the full name, since the full
    // name must not turn ambiguous either.
    for (std::size_t n = 1; n <= keyword.name.size(); ++n) {
      const std::string prefix = keyword.name.substr(0, n);
      std::size_t before = 0;
      for (const Keyword& other : entries)
        if (other.name != "TRANSFER" && other.name.starts_with(prefix)) ++before;
      // A count of 1 means the beginning named one keyword without TRANSFER. TI gives 1, for
      // TIMER, so TRANSFER must not begin with it. T gives at least 3, with TAKE-ECHO and
      // TERMINAL, and was ambiguous anyway, so it is not checked.
      if (before == 1) {
        EXPECT_FALSE(std::string("TRANSFER").starts_with(prefix)) << prefix;
      }
    }
  }
}

// ACCESS and NAMES are new as well; the abbreviations the program's users
// know keep their meaning: S is SEND, F FLOW-CONTROL, L LOCAL-ECHO.
TEST(SetCommand, AccessAndNamesTakeNoAbbreviationThatWorkedBefore) {
  // A keyword that joins SET later belongs in this list too. Left out, it counts as an old one,
  // and an abbreviation it made ambiguous would have a count of 2 and be passed over.
  const std::vector<std::string> added = {"ACCESS", "NAMES", "TRANSFER"};
  auto isAdded = [&](const std::string& name) { return std::find(added.begin(), added.end(), name) != added.end(); };
  const auto& entries = setCommandTable().entries();
  for (const Keyword& keyword : entries) {
    if (isAdded(keyword.name)) continue;
    for (std::size_t n = 1; n <= keyword.name.size(); ++n) {
      const std::string prefix = keyword.name.substr(0, n);
      std::size_t before = 0;
      for (const Keyword& other : entries)
        if (!isAdded(other.name) && other.name.starts_with(prefix)) ++before;
      // Only beginnings that named a single old keyword are held to their meaning. S gives 1, for
      // SEND, so none of the added names may begin with S. R gives more than 1 and is skipped.
      if (before != 1) continue;
      for (const std::string& name : added) EXPECT_FALSE(name.starts_with(prefix)) << prefix << " now " << name;
    }
  }
  // The loop above looks only at the names in the table; these lines go through the parser and
  // show that the short forms still reach the right settings.
  runCases({
      {"set s timeout 10", "", [](Settings& s) { s.link.sendTimeout = 10; }},
      {"set f none", "", [](Settings& s) {
         s.ports[0].xoffChar = s.ports[0].xonChar = 0;
         s.ports[0].flowControl = 0;
       }},
      {"set l on", "", [](Settings& s) {
         s.ports[0].localEcho = s.ports[0].handshake = 1;
         s.ports[0].flowControl = 0;
       }},
  });
}

TEST(SetCommand, NamesAndAccess) {
  // DELETE is off by default, so turning it off leaves nothing changed. The settings compared
  // include access, so the row with sesame also shows that a password refused on the line is not
  // stored.
  runCases({
      {"set names literal", "", [](Settings& s) { s.flags.literalNames = 1; }},
      {"set n l", "", [](Settings& s) { s.flags.literalNames = 1; }},
      {"set names converted", "", nullptr},
      {"set names literal now", "", nullptr},
      {"set names long", "?Invalid command", nullptr},
      {"set access delete on", "", [](Settings& s) { s.access.deleteAllowed = 1; }},
      {"set a d on", "", [](Settings& s) { s.access.deleteAllowed = 1; }},
      {"set access delete off", "", nullptr},
      {"set access everything", "?Invalid command", nullptr},
      // A password typed on the line would stand on the screen: refused.
      {"set access password sesame", "?Not confirmed", nullptr},
  });
}

// The password is asked for on a line of its own and never shown: not as
// it is typed, not by STATUS. An empty one clears it.
TEST(SetCommand, AccessPasswordIsReadUnseen) {
  // The script sets a password, asks for STATUS, then answers the second password prompt with a
  // bare CR and asks again. That leaves the final state cleared, while the console still holds the
  // status from the time when the password was set.
  Session s("set access password\rsesame\rstatus\rset access password\r\rstatus\r");
  s.program.run();
  EXPECT_EQ(s.console().find("sesame"), std::string::npos) << s.console();
  EXPECT_EQ(s.screen().find("sesame"), std::string::npos);
  EXPECT_NE(s.console().find("\r\n Password: "), std::string::npos);
  const std::string status = replyTo(s.console(), "status\r");
  EXPECT_NE(status.find("Server access: password\r\n"), std::string::npos) << status;
  EXPECT_FALSE(s.program.access.passwordSet());
  // The stored characters are compared with those of a new ServerAccess, so clearing must wipe the
  // old password itself. Setting the length to 0 alone would satisfy the line above but not this
  // one.
  EXPECT_EQ(s.program.access.password, ServerAccess{}.password);

  Session kept("set access password\rsesame\r");
  kept.program.run();
  ASSERT_TRUE(kept.program.access.passwordSet());
  // Only the first passwordLength elements belong to the password, so the string is built from
  // that part and not from the whole array.
  EXPECT_EQ(std::string(kept.program.access.password.begin(),
                        kept.program.access.password.begin() + kept.program.access.passwordLength),
            "sesame");
}

// In a command file the password is the file's next line, taken unseen
// even with TAKE-ECHO on, and the file goes on after it; at its end the
// keyboard is not asked. Nothing of it is run as a command.
TEST(SetCommand, AccessPasswordInACommandFileIsItsNextLine) {
  Session s("take pw.cmd\rstatus\r");
  // TAKE-ECHO is switched on first, so the lines after it would be echoed and the password line
  // has to be exempted. The last line shows that reading goes on in the file after the password.
  s.dir.write("pw.cmd", "set take-echo on\nset access password\nsesame\nset access delete on\n");
  s.program.run();
  EXPECT_EQ(s.console().find("sesame"), std::string::npos) << s.console();
  EXPECT_EQ(s.screen().find("sesame"), std::string::npos);
  // Run as a command, sesame would be answered with ?Invalid command, so the absence of that text
  // shows that the line was used up as the password.
  EXPECT_EQ(s.console().find("?Invalid"), std::string::npos) << s.console();
  EXPECT_NE(replyTo(s.console(), "status\r").find("Server access: password, DELETE\r\n"), std::string::npos)
      << s.console();
  ASSERT_TRUE(s.program.access.passwordSet());
  EXPECT_EQ(std::string(s.program.access.password.begin(),
                        s.program.access.password.begin() + s.program.access.passwordLength),
            "sesame");

  // The command file ends where its password should be: none is set, and
  // what is typed next is a command again.
  Session ended("take end.cmd\rset access delete on\r");
  // The file has no line after the password command. If the password were then read from the
  // keyboard, the typed "set access delete on" would be swallowed as one; deleteAllowed at 1 shows
  // that it ran as a command.
  ended.dir.write("end.cmd", "set access password\r");
  ended.program.run();
  EXPECT_FALSE(ended.program.access.passwordSet());
  EXPECT_EQ(ended.program.access.deleteAllowed, 1);
}

TEST(SetCommand, PadcharTakesControlCharactersAndDelOnly) {
  // The valid codes are 0 to 31 and then 127 by itself, so the check is not one plain range: 32
  // and 128 sit right beside valid values and must be refused.
  runCases({
      {"set receive padchar 127", "", [](Settings& s) { s.link.recvPadChar = 127; }},
      {"set send padchar 31", "", [](Settings& s) { s.link.sendPadChar = 31; }},
      {"set receive padchar 65", "Illegal pad character", nullptr},
      {"set receive padchar 32", "Illegal pad character", nullptr},
      {"set receive padchar 128", "Illegal pad character", nullptr},
  });
}

TEST(SetCommand, EscapeTakesOneLiteralCharacter) {
  // The character is taken as it stands, not as a decimal code: the byte 0x01 gives 1. Exactly one
  // is needed, so none and two are both left unconfirmed.
  runCases({
      {"set escape !", "", [](Settings& s) { s.link.escapeChar = '!'; }},
      {"set escape \x01", "", [](Settings& s) { s.link.escapeChar = 1; }},
      {"set escape", "?Not confirmed", nullptr},
      {"set escape !!", "?Not confirmed", nullptr},
  });
}

TEST(SetCommand, PromptHoldsAtMost29Characters) {
  // The two rows of digits are 29 and 30 long, the last length that fits and the first that does
  // not; the longer one is refused whole, not cut to 29. Trailing blanks belong to the prompt, and
  // a '$' ends it, so A$B leaves only A.
  struct Case {
    const char* line;
    const char* promptAfter;
  } cases[] = {
      {"set prompt Hello>  ", "Hello>  "},
      {"set prompt 12345678901234567890123456789", "12345678901234567890123456789"},
      {"set prompt 123456789012345678901234567890", "Varlin-MS>"},
      {"set prompt A$B", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Session s(std::string(c.line) + "\r");
    s.program.run();
    EXPECT_EQ(s.program.promptText, c.promptAfter);
  }
  Session s("set prompt 123456789012345678901234567890\r");
  s.program.run();
  EXPECT_EQ(replyTo(s.console(), "set prompt 123456789012345678901234567890\r"),
            "?Prompt too long, at most 29 characters");
}

TEST(SetCommand, EmptyPromptRestoresTheDefault) {
  Session s("set prompt Mine>\rset prompt\r");
  s.program.run();
  EXPECT_EQ(s.program.promptText, "Varlin-MS>");
  // The first prompt has to be seen at work before it is undone: Mine> stands in front of the
  // second line, and the default returns right after it. The second CR in the text is the echo of
  // the typed one.
  EXPECT_NE(s.console().find("\r\nMine>set prompt\r\r\nVarlin-MS>"), std::string::npos);
}

TEST(SetCommand, DefaultDiskGoesThroughTheDriveMap) {
  // Drives are counted from 1, so 1 is A and 2 is B. Input that is not a plain drive letter with a
  // colon and a letter with no drive behind it get two different messages, which are compared to
  // the letter.
  struct Case {
    const char* line;
    const char* reply;
    int driveAfter;
  } cases[] = {
      {"set default-disk b:", "", 2},
      {"set default-disk B:", "", 2},
      {"set default-disk", "Invalid drive specification", 1},
      {"set default-disk b:foo", "Invalid drive specification", 1},
      {"set default-disk foo", "Invalid drive specification", 1},
      {"set default-disk q:", "?Invalid drive specificaton", 1},
      {"set default-disk b: x", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Session s(std::string(c.line) + "\r");
    const testing::ScratchDir driveB;
    // B has to be mapped before the program starts and the command runs, or it would be refused
    // like Q.
    ASSERT_TRUE(s.pc.disk.mapDrive('B', driveB.path()));
    // Start-up and command loop are called one by one here instead of through run(), whose exit
    // sequence puts the start-up drive back.
    s.program.startup();
    s.program.commandLoop();
    EXPECT_EQ(replyTo(s.console(), std::string(c.line) + "\r"), c.reply);
    EXPECT_EQ(s.program.system.currentDrive, c.driveAfter);
  }
}

TEST(SetCommand, DefaultDiskMakesTheDriveCurrentForTheSystem) {
  Session s("set default-disk b:\r");
  const testing::ScratchDir driveB;
  ASSERT_TRUE(s.pc.disk.mapDrive('B', driveB.path()));
  s.program.startup();
  // Stop before the exit sequence puts the start-up drive back.
  try {
    // This does by hand one turn of the command loop: the keyword is looked up in the main table,
    // its id picks the routine, and the routine gets the program. Running out of typed input
    // arrives as ComndInputEnded and is an expected end here.
    s.program.comnd.runFromPrompt(s.program.promptText, [&] {
      const auto id = s.program.comnd.parseKeyword(mainCommandTable(), std::nullopt);
      return routineFor(static_cast<CommandId>(*id))(s.program);
    });
  } catch (const ComndInputEnded&) {
  }
  // The drive is asked of the disk layer, not of the program's own record that the test before
  // this one checks, so the command has to update both.
  EXPECT_EQ(s.pc.disk.currentDrive(), 2);
}

// Sequences whose later lines undo or build on the earlier ones' side effects.
TEST(SetCommand, SideEffectsOnTheCurrentPort) {
  // Only the final settings are compared. HANDSHAKE NONE after LOCAL-ECHO ON leaves just the echo
  // changed, so it must also bring back the flow control that the first line switched off.
  // FLOW-CONTROL XON/XOFF turns the handshake off but keeps its character, hence the 19 that
  // remains.
  struct Case {
    const char* lines;
    std::function<void(Settings&)> change;
  } cases[] = {
      {"set parity even\rset parity none\r", nullptr},
      {"set local-echo on\rset handshake none\r",
       [](Settings& s) { s.ports[0].localEcho = 1; }},
      {"set handshake xoff\rset flow-control xon/xoff\r",
       [](Settings& s) { s.ports[0].handshakeChar = 19; }},
      {"set local-echo on\rset local-echo off\r", nullptr},
      {"set port 2\rset baud 1200\rset parity odd\r",
       [](Settings& s) {
         // After SET PORT 2 the speed and parity go to the second port and the first keeps its
         // defaults. The eight-bit quote belongs to the link, which the ports share, so it changes
         // whichever port is current.
         s.flags.portIsCom1 = 0;
         s.ports[1].baudIndex = 8;
         s.ports[1].parity = kParityOdd;
         s.link.eightBitQuote = '&';
       }},
      {"set baud 9600\rset baud 45.5\r", [](Settings& s) { s.ports[0].baudIndex = 13; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    Session s(c.lines);
    s.program.run();
    EXPECT_TRUE(settingsOf(s.program) == defaultsWith(c.change));
  }
}

TEST(SetCommand, BaudAndPortReachTheSerialDriver) {
  Session s("set baud 2400\rset baud 45.5\rset port 2\rset baud 300\r");
  s.program.run();
  // COM1 was found at the test line's 1200, set to 2400, and kept 2400 when
  // 45.5 was refused; COM2 got 300 of its own.
  EXPECT_NE(s.console().find("\r\nUnimplemented baud rate"), std::string::npos);
  // 11 is the index of 2400 and 6 that of 300. The two ports keep separate speeds, so the later
  // line for COM2 must leave COM1's index alone.
  EXPECT_EQ(s.program.ports[0].baudIndex, 11);
  EXPECT_EQ(s.program.ports[1].baudIndex, 6);
  // This asks the port object itself and not flags.portIsCom1, so it fails if SET PORT changes
  // only the flag.
  EXPECT_FALSE(s.program.port.com1Selected());
}

TEST(SetCommand, QuestionMarksShowTheHelpTexts) {
  // The expected texts are pieces of the console output. Several run on into the redisplayed
  // prompt and line, which shows that the question mark was dropped and that what was typed before
  // it is still there to be continued.
  struct Case {
    const char* typed;
    const char* shown;
  } cases[] = {
      {"set ?", "\r\nBAUD rate\r\nBELL\r\nBLOCK-CHECK-TYPE\r\n"},
      {"set send timeout ?", "\r\nDecimal number between 0 and 94\r\nVarlin-MS>set send timeout "},
      {"set receive padchar ?", "\r\nDecimal number between 0 and 31 or 127"},
      {"set escape ?", "\r\nEnter literal value (ex: Cntrl ])  \r\nVarlin-MS>set escape "},
      {"set bell ?", " One of the following:\r\n        OFF     ON\r\nVarlin-MS>set bell "},
      {"set prompt ?", " Enter new prompt string \r\nVarlin-MS>set prompt "},
      {"set default-disk ?", "\r\nDefault disk drive to use, such as A:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Session s(c.typed);
    s.program.run();
    EXPECT_NE(s.console().find(c.shown), std::string::npos) << s.console();
  }
}

TEST(SetCommand, HelpThenTypingOnCompletesTheLine) {
  Session s("set end-of-line ?10\r");
  s.program.run();
  EXPECT_EQ(s.program.link.sendEol, 10);
}

}  // namespace
}  // namespace varlin
