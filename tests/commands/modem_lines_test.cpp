// DTR, RTS and RTS/CTS on lines that have them: set at once, and whenever a
// line opens; the hang-up escape command; the modem lines in STATUS.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "commands/status_table.h"
#include "support/modem_line.h"
#include "support/session.h"

namespace varlin {
namespace {

using testing::ModemPair;
using testing::ModemRecord;
using testing::Session;
using Change = ModemRecord::Change;
using namespace std::chrono_literals;

Change lines(bool dtr, bool rts) { return {dtr, rts, {}}; }

TEST(ModemLines, SetAtOnceAndWheneverTheLineOpens) {
  ModemPair pair;
  Session s("set dtr off\rset rts off\rset dtr on\rset port 2\rset rts off\rconnect\r\x1d"
            "c",
            pair.options());
  s.program.run();
  // COM1 opened at start-up with both up; then each SET at once.
  EXPECT_EQ(pair.records[0]->changes,
            (std::vector<Change>{lines(true, true), lines(false, true), lines(false, false), lines(true, false)}));
  // COM2 opened for CONNECT, after its SET RTS OFF: RTS was never raised.
  EXPECT_EQ(pair.records[1]->changes, std::vector<Change>{lines(true, false)});
}

TEST(ModemLines, RtsCtsReachesTheLineAtOnceAndGoesWithNoneOrXonXoff) {
  ModemPair pair;
  Session s("set flow rts/cts\rset flow none\rset flow rts/cts\rset flow xon/xoff\r", pair.options());
  s.program.run();
  EXPECT_EQ(pair.records[0]->hardwareFlow, (std::vector<bool>{false, true, false, true, false}));
}

// H drops both lines for half a second and then puts back what the
// settings hold.
TEST(ModemLines, HangUpDropsBothForHalfASecond) {
  struct Case {
    const char* before;
    Change held;
  } cases[] = {{"", lines(true, true)}, {"set dtr off\r", lines(false, true)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ModemPair pair;
    Session s(std::string(c.before) + "connect\r\x1dh\x1d" "c", pair.options());
    s.program.run();
    const std::vector<Change>& changes = pair.records[0]->changes;
    ASSERT_GE(changes.size(), 3u);
    const Change& dropped = changes[changes.size() - 2];
    const Change& restored = changes.back();
    EXPECT_EQ(dropped, lines(false, false));
    EXPECT_EQ(restored, c.held);
    EXPECT_GE(restored.at - dropped.at, 495ms);
  }
}

// Backspace (Ctrl-H) and "(" would be H by the letter rule of the other
// escape commands; they only beep.
TEST(ModemLines, HangUpIsTheLetterAlone) {
  for (const char* key : {"\b", "("}) {
    ModemPair pair;
    Session s(std::string("connect\r\x1d") + key + "\x1d" "c", pair.options());
    s.program.run();
    EXPECT_EQ(pair.records[0]->changes.size(), 1u) << "only the open set the lines";
    EXPECT_EQ(s.pc.video.bells(), 1u);
  }
  ModemPair pair;
  Session s("connect\r\x1dH\x1d" "c", pair.options());
  s.program.run();
  EXPECT_EQ(pair.records[0]->changes.size(), 3u);
}

TEST(ModemLines, HangUpOnALineWithoutThemBeeps) {
  Session s("connect\r\x1dh\x1d" "c");
  s.program.run();
  EXPECT_EQ(s.pc.video.bells(), 1u);
}

TEST(ModemLines, StatusShowsWhatTheDeviceSays) {
  ModemPair pair;
  pair.records[0]->inputs.cts = true;
  pair.records[0]->inputs.dcd = true;
  Session s("set rts off\rstatus\r", pair.options());
  s.program.run();
  EXPECT_NE(s.console().find("\r\n Modem lines: DTR On, RTS Off, CTS On, DSR Off, DCD On, RI Off\r\n "),
            std::string::npos)
      << s.console();
}

// A line without modem lines (a connection, a pseudo-terminal) shows them
// only when a setting is off its default.
TEST(ModemLines, StatusShowsTheSettingsOfALineWithoutThem) {
  Session s("set dtr off\r");
  s.program.run();
  const std::string text = buildStatusText(s.program);
  // The transfer line of the defaults comes after them.
  EXPECT_TRUE(text.ends_with(
      " Debug mode Off\r\n Modem lines: DTR Off, RTS On\r\n Transfer window: 31, long packets: 9024\r\n "))
      << text;
}

}  // namespace
}  // namespace varlin
