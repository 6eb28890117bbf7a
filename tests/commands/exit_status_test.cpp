// The exit status as the run went: failures of any kind counted once in
// one place, and an EXIT typed on the full screen forgiving them.

#include "exit_status.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "support/scripted_peer.h"
#include "support/session.h"

namespace varlin {
namespace {

using testing::Session;

TEST(ExitStatus, RefusalMessagesBeginTheirLineWithAQuestionMark) {
  struct Case {
    const char* text;
    bool refuses;
  } cases[] = {
      {"\r\n?Not confirmed", true},
      {"\r\n?Unable to open COM1 line /dev/ttyS0 (No such file or directory)", true},
      {"\n\r?Invalid command", true},
      {"\r\n?Warning: Unrecognized baud rate", false},
      {"?Not confirmed", false},  // no line of its own: text, not a message
      {"\r\n ?  This message", false},
      {"\r\nFile(s) erased", false},
      {"\r\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isRefusalMessage(c.text), c.refuses) << c.text;
}

TEST(ExitStatus, AsTheRunWent) {
  struct Case {
    const char* typed;  // on the scripted full screen, whose input then ends
    std::vector<std::string> commandLine;
    int status;
  } cases[] = {
      {"set bell off\rstatus\r", {}, 0},
      {"bogus\r", {}, 1},
      {"status now\r", {}, 1},
      {"set bell off now\r", {}, 1},
      {"set baud 45.5\r", {}, 1},
      {"set send packet-length 19\r", {}, 1},
      {"set receive padchar 65\r", {}, 1},
      {"set default-disk\r", {}, 1},
      {"take NOSUCH.CMD\r", {}, 1},
      {"delete NOSUCH.TXT\r", {}, 1},
      {"send NOSUCH.TXT\r", {}, 1},
      {"set escape\r", {}, 1},
      // An EXIT typed on the full screen ends a session the user watched.
      {"bogus\rexit\r", {}, 0},
      {"exit now\r", {}, 1},
      // The command line's own EXIT is no typed one.
      {"", {"bogus"}, 1},
      {"", {"set bell off,", "status"}, 0},
      {"", {"set baud 115200"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + (c.commandLine.empty() ? std::string() : " / " + c.commandLine.front()));
    ProgramOptions options;
    options.commandWords = c.commandLine;
    Session s(c.typed, options);
    EXPECT_EQ(s.program.run(), c.status) << s.console();
  }
}

// The host hears the Send-Init and hangs up: the line was usable, the
// transfer failed.
TEST(ExitStatus, ATransferThatDidNotCompleteFails) {
  Session s("set timer on\rsend SMALL.TXT\r");
  s.dir.write("SMALL.TXT", "a line\r\n");
  std::thread host([&] {
    char packet[128];
    [[maybe_unused]] const ssize_t heard = ::read(s.hostEnd[0].get(), packet, sizeof packet);
    s.hostEnd[0].reset();
  });
  const int status = s.program.run();
  host.join();
  EXPECT_EQ(status, 1) << s.console();
  EXPECT_NE(s.console().find("?Lost the line"), std::string::npos) << s.console();
}

// The server NAKs every packet until the client gives up: the order did
// not get through, and the run failed though the command was understood.
TEST(ExitStatus, AnOrderTheServerNeverTookFails) {
  struct Case {
    const char* typed;
    const char* message;
  } cases[] = {
      {"logout\r", "?Unable to tell host to logout"},
      {"bye\r", "?Unable to tell host to logout"},
      {"finish\r", "?Unable to tell host that session is finished"},
      {"remote host ls\r", "?Unable to tell host to execute command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Session s(c.typed);
    std::thread host([&] {
      testing::ScriptedPeer peer(s.hostEnd[0].get());
      auto limit = std::chrono::milliseconds(5000);
      while (const auto packet = peer.read(1, limit)) {
        peer.send('N', packet->seq, "");
        limit = std::chrono::milliseconds(500);
      }
    });
    const int status = s.program.run();
    host.join();
    EXPECT_EQ(status, 1) << s.console();
    EXPECT_NE(s.console().find(c.message), std::string::npos) << s.console();
  }
}

TEST(ExitStatus, ALineThatCannotBeOpenedForACommandIsUnusable) {
  ProgramOptions options;
  options.lineOpener = [](const std::string&, std::string& error) -> std::unique_ptr<SerialLine> {
    error = "No such file or directory";
    return nullptr;
  };
  // Start-up's warning alone counts for nothing: no command needed the line.
  EXPECT_EQ(Session("set bell off\r", options).program.run(), 0);
  EXPECT_EQ(Session("connect\r", options).program.run(), 2);
  EXPECT_EQ(Session("connect\rexit\r", options).program.run(), 0);
}

}  // namespace
}  // namespace varlin
