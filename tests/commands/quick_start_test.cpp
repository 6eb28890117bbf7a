// The quick way in (`varlin DEVICE`): today's line settings on COM1 in place
// of the classic ones, -b over them, MSVARLIN.INI over both, and then
// CONNECT before the first prompt.

#include <gtest/gtest.h>

#include <string>

#include "platform/serial/serial_speed_table.h"
#include "support/session.h"

namespace varlin {
namespace {

using testing::Session;

// With no baud given the option stays empty, which leaves the quick start's own speed in force.
// COM1's line is not set here, so it remains the default of ProgramOptions.
ProgramOptions quickStart(std::optional<unsigned> baud = std::nullopt) {
  ProgramOptions options;
  options.quickStart = true;
  options.baud = baud;
  return options;
}

TEST(QuickStart, ConnectsAt115200WithoutParityOrFlowControl) {
  // The literal is in two pieces because a hex escape takes in every hex digit that follows:
  // "\x1dc" would be read as one escape, too large for a char. 0x1D is Control-], and the c after
  // it leaves CONNECT.
  Session s("\x1d" "c", quickStart());
  EXPECT_EQ(s.program.run(), 0);
  const PortConfig& com1 = s.program.ports[0];
  EXPECT_EQ(com1.baudIndex, speedIndexFor(115200));
  EXPECT_EQ(com1.parity, kParityNone);
  EXPECT_EQ(com1.flowControl, 0);
  EXPECT_EQ(com1.xoffChar, 0);
  EXPECT_EQ(com1.rtsCts, 0);
  EXPECT_EQ(s.program.link.eightBitQuote, 'Y');
  EXPECT_EQ(s.program.flags.literalNames, 1);  // names as Linux has them
  EXPECT_EQ(s.program.termParams.bitsPerSecond, 115200u);
  EXPECT_EQ(s.program.flags.terminalType, kTerminalVt102);
  EXPECT_TRUE(s.program.termParams.has(TermParams::kVt102));
  // In CONNECT before any prompt; escape C gives the first one.
  const std::string& console = s.console();
  const auto banner = console.find("[Connecting to host, type Control-] C to return to PC]");
  ASSERT_NE(banner, std::string::npos) << console;
  // The first prompt in the whole output must also be the first one after the banner, so none
  // stands before it. With no prompt at all both searches give npos and agree, which is why the
  // next line is needed.
  EXPECT_EQ(console.find("Varlin-MS>"), console.find("Varlin-MS>", banner)) << console;
  EXPECT_NE(console.find("Varlin-MS>", banner), std::string::npos) << console;
}

TEST(QuickStart, BaudOptionAndTheInitialisationFileComeOverTheDefaults) {
  Session withBaud("\x1d" "c", quickStart(57600));
  withBaud.program.run();
  EXPECT_EQ(withBaud.program.ports[0].baudIndex, speedIndexFor(57600));
  EXPECT_EQ(withBaud.program.termParams.bitsPerSecond, 57600u);

  Session withFile("\x1d" "c", quickStart(57600));
  // The file is written after the session is built but before run(), in time for start-up to read
  // it. Its 250000 has to win over the 57600 of the option.
  withFile.dir.write("MSVARLIN.INI", "set flow xon/xoff\r\nset baud 250000\r\n");
  withFile.program.run();
  EXPECT_EQ(withFile.program.ports[0].flowControl, 1);
  Session converted("\x1d" "c", quickStart());
  converted.dir.write("MSVARLIN.INI", "set names converted\r\n");
  converted.program.run();
  EXPECT_EQ(converted.program.flags.literalNames, 0);
  // The session already had what the file set.
  EXPECT_EQ(withFile.program.termParams.bitsPerSecond, 250000u);
}

TEST(QuickStart, TheClassicStartKeepsTheClassicSettings) {
  ProgramOptions options;
  // A speed alone does not make a quick start: quickStart stays unset, so -b changes COM1's speed
  // and the other settings checked below stay classic.
  options.baud = 57600;
  Session s("", options);
  s.program.run();
  EXPECT_EQ(s.program.ports[0].baudIndex, speedIndexFor(57600));
  EXPECT_EQ(s.program.ports[0].flowControl, 1);
  EXPECT_EQ(s.program.ports[0].xoffChar, 0x13);
  EXPECT_EQ(s.program.flags.terminalType, kTerminalHeath19);
  EXPECT_EQ(s.program.flags.literalNames, 0);
  EXPECT_EQ(s.console().find("[Connecting"), std::string::npos);
}

TEST(QuickStart, ALineThatWillNotOpenEndsTheProgramAtOnce) {
  ProgramOptions options = quickStart();
  // The opener fails as a real one would, with a null line and a reason in error. That reason must
  // come back in parentheses in the message on the console.
  options.lineOpener = [](const std::string&, std::string& error) -> std::unique_ptr<SerialLine> {
    error = "Permission denied";
    return nullptr;
  };
  // A command is waiting in the input, so if the program went on to a prompt after the failure,
  // there would be something for it to run and show.
  Session s("status\r", options);
  EXPECT_EQ(s.program.run(), 2);
  EXPECT_NE(s.console().find("?Unable to open COM1 line /dev/ttyS0 (Permission denied)"), std::string::npos)
      << s.console();
  EXPECT_EQ(s.console().find("[Connecting"), std::string::npos);
  EXPECT_EQ(s.console().find("Varlin-MS>"), std::string::npos) << "nothing more was run";
}

}  // namespace
}  // namespace varlin
