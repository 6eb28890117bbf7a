// Command files that talk to a host and decide: INPUT, OUTPUT, WAIT, IF and
// LEAVE against a host played on the far end of COM1, on the full screen
// and in plain mode, with the outcomes IF reads and the exit status they
// give.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/console_reply.h"
#include "support/file_contents.h"
#include "support/plain_session.h"
#include "support/scripted_host.h"
#include "support/session.h"

namespace varlin {
namespace {

using namespace std::chrono_literals;
using testing::PlainSession;
using testing::readFile;
using testing::ScriptedHost;
using testing::Session;

using Clock = std::chrono::steady_clock;

TEST(Dialogue, ALoginDialogueRunsFromACommandFileAndIsShownAndLogged) {
  Session s("take login.cmd\r");
  s.dir.write("login.cmd",
              "log dialog.log\r\n"
              "output \\r\r\n"  // a board's console wants a key first
              "input 5 login:\r\n"
              "output root\\r\r\n"
              "input 5 {Password:}\r\n"
              "output secret\\r\r\n"
              "input 5 {$ }\r\n"
              "close\r\n");
  ScriptedHost host(s.hostEnd[0].get(), {{"\r", "\r\nlogin: "},
                                         {"root\r", "root\r\nPassword: "},
                                         {"secret\r", "\r\nWelcome to the board\r\n$ "}});
  s.program.run();
  host.finish();
  EXPECT_EQ(host.heard(), "\rroot\rsecret\r");
  EXPECT_EQ(host.stepsPlayed(), 3);
  EXPECT_FALSE(s.program.outcome.failed()) << s.console();
  EXPECT_NE(s.screen().find("\nlogin: root\nPassword:\nWelcome to the board\n$\n"), std::string::npos)
      << s.screen();
  EXPECT_EQ(readFile(s.dir.path() / "DIALOG.LOG"),
            "\r\nlogin: root\r\nPassword: \r\nWelcome to the board\r\n$ \x1a");
}

// What the previous command did, as IF reads it and as the exit status of a
// script's run reports it. The host says nothing, so every INPUT times out.
TEST(Dialogue, OutcomesDecideIfAndTheExitStatus) {
  struct Case {
    const char* script;
    int status;
    const char* heard;
  } cases[] = {
      {"input 0.1 {never}\n", 1, ""},
      // An IF that looks at a failure takes it in hand.
      {"input 0.1 {never}\nif failure output late\\r\n", 0, "late\r"},
      {"input 0.1 {never}\nif success output early\\r\n", 0, ""},
      // An IF not taken hands the outcome on to the next.
      {"input 0.1 {never}\nif success output early\\r\nif failure output late\\r\n", 0, "late\r"},
      // One taken hands on the outcome of the command it ran.
      {"input 0.1 x\nif failure set bell off\nif success leave 11\n", 11, ""},
      {"input 0.1 never\nif failure leave 3\nset bell off\n", 3, ""},
      {"bogus\nif failure leave 4\n", 4, ""},
      {"set send packet-length 19\nif failure leave 5\n", 5, ""},
      {"take nosuch.cmd\nif failure leave 12\n", 12, ""},
      {"delete nosuch.txt\nif failure leave 13\n", 13, ""},
      {"set bell off\nif success leave 6\n", 6, ""},
      // Blank lines and comments hold no command: the outcome stays.
      {"input 0.1 never\n\n   \n; a comment\nif failure leave 7\n", 7, ""},
      {"wait 0.1\nif success leave 10\n", 10, ""},
      {"if matched 1 leave 8\nleave 9\n", 9, ""},
      {"set bell off\nleave\n", 1, ""},
      {"leave 0\nbogus\n", 0, ""},
      {"leave 256\n", 1, ""},
      {"bogus\nset bell off\n", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    PlainSession s(c.script);
    ScriptedHost host(s.hostEnd[0].get(), {});
    EXPECT_EQ(s.program.run(), c.status) << s.out();
    host.finish();
    EXPECT_EQ(host.heard(), c.heard);
  }
}

TEST(Dialogue, AnInputWithSeveralTextsKeepsWhichOneCameForIfMatched) {
  struct Case {
    const char* said;
    const char* heard;
  } cases[] = {
      {"\r\nlogin: ", "\rname\r"},
      {"\r\nPassword: ", "\rsecret\r"},
      {"\r\n$ ", "\rexit\r"},
      {"\r\nnothing of the kind", "\rnone\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    Session s("take which.cmd\r");
    s.dir.write("which.cmd",
                "output \\r\n"
                "input 0.5 {login:} {Password:}   {$ }\n"
                "if matched 1 output name\\r\n"
                "if matched 2 output secret\\r\n"
                "if matched 3 output exit\\r\n"
                "if failure output none\\r\n");
    ScriptedHost host(s.hostEnd[0].get(), {{"\r", c.said}});
    s.program.run();
    host.finish();
    EXPECT_EQ(host.heard(), c.heard);
  }
}

TEST(Dialogue, WhatTheHostSaysAfterTheTextOrBetweenCommandsWaitsForTheNextInput) {
  PlainSession s(
      "output go\\r\n"
      "input 2 login:\n"
      "input 0 extra\n"  // already there: the ring is looked at once
      "if failure leave 2\n"
      "output more\\r\n"
      "wait 0.5\n"  // the host answers meanwhile
      "input 0 late\n"
      "if failure leave 3\n");
  ScriptedHost host(s.hostEnd[0].get(), {{"go\r", "login: extra"}, {"more\r", "late"}});
  EXPECT_EQ(s.program.run(), 0) << s.out();
}

TEST(Dialogue, LeaveEndsEveryCommandFileAndAScriptsRunWithItsStatus) {
  const auto writeFiles = [](const testing::ScratchDir& dir) {
    dir.write("outer.cmd", "take inner.cmd\noutput outer-after\\r\n");
    dir.write("inner.cmd", "output inner\\r\nleave 3\noutput inner-after\\r\n");
  };
  {
    PlainSession s("take outer.cmd\noutput typed-after\\r\n");
    writeFiles(s.dir);
    ScriptedHost host(s.hostEnd[0].get(), {});
    EXPECT_EQ(s.program.run(), 3);
    host.finish();
    EXPECT_EQ(host.heard(), "inner\r");
  }
  {
    // At the terminal LEAVE comes back to the prompt, and the program goes on.
    Session s("take outer.cmd\routput typed-after\\r\r");
    writeFiles(s.dir);
    ScriptedHost host(s.hostEnd[0].get(), {});
    s.program.run();
    host.finish();
    EXPECT_EQ(host.heard(), "inner\rtyped-after\r");
    EXPECT_EQ(s.program.takeStack.takeDepth(), 0);
  }
}

// Ctrl-C is the user's stop for the whole script: it ends the wait and
// abandons every command file, so nothing after the WAIT runs.
TEST(Dialogue, CtrlCEndsAWaitAndTheCommandFiles) {
  Session s("take pause.cmd\r\x03");
  s.dir.write("pause.cmd", "wait 30\nif failure output stopped\\r\n");
  ScriptedHost host(s.hostEnd[0].get(), {});
  const auto start = Clock::now();
  s.program.run();
  EXPECT_LT(Clock::now() - start, 20s);
  host.finish();
  EXPECT_EQ(host.heard(), "");
  EXPECT_NE(s.console().find("?Interrupted: command files and macros abandoned"), std::string::npos);
  EXPECT_EQ(s.console().find("?Not confirmed"), std::string::npos);
}

TEST(Dialogue, KeysTypedDuringAWaitAreKeptForThePrompt) {
  Session s("take pause.cmd\routput typed\\r\r");
  s.dir.write("pause.cmd", "wait 0.2\noutput first\\r\n");
  ScriptedHost host(s.hostEnd[0].get(), {});
  s.program.run();
  host.finish();
  EXPECT_EQ(host.heard(), "first\rtyped\r");
}

TEST(Dialogue, AWaitSleepsThroughItsTime) {
  Session s("wait 0.3\r");
  const int before = s.frontend.presents();
  const auto start = Clock::now();
  s.program.run();
  EXPECT_GE(Clock::now() - start, 300ms);
  // Each turn of a wait shows the screen once: a few turns, not a spin.
  EXPECT_LT(s.frontend.presents() - before, 10);
  EXPECT_FALSE(s.program.outcome.failed());
}

TEST(Dialogue, OutputDecodesBackslashEscapes) {
  struct Case {
    const char* typed;
    std::string sent;
  } cases[] = {
      {"root\\r", "root\r"},
      {"a\\15b", "a\rb"},
      {"\\33[2J", "\x1b[2J"},
      {"x\\73y", "x;y"},  // a ";" would start a comment
      {"\\1234", "S4"},   // three digits at most
      {"line\\n", "line\n"},
      {"a\\\\b", "a\\b"},
      {"\\{\\}", "{}"},
      {"nul\\0", std::string("nul\0", 4)},
      {"end\\", std::string("end\0", 4)},
      {"sp  aced", "sp  aced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Session s(std::string("output ") + c.typed + "\r");
    ScriptedHost host(s.hostEnd[0].get(), {});
    s.program.run();
    host.finish();
    EXPECT_EQ(host.heard(), c.sent);
  }
}

TEST(Dialogue, OutputUnderLocalEchoShowsWhatItSends) {
  Session s("set local-echo on\routput hello\\r\\n\r");
  ScriptedHost host(s.hostEnd[0].get(), {});
  s.program.run();
  host.finish();
  EXPECT_EQ(host.heard(), "hello\r\n");
  EXPECT_NE(s.screen().find("\nhello\n"), std::string::npos) << s.screen();
}

TEST(Dialogue, InputShowsTheHostThroughTheEmulator) {
  Session s("take show.cmd\r");
  s.dir.write("show.cmd", "output \\r\ninput 2 {ready}\n");
  // ESC E clears the emulated screen.
  ScriptedHost host(s.hostEnd[0].get(), {{"\r", "junk\x1b" "Eready"}});
  s.program.run();
  host.finish();
  EXPECT_EQ(s.screen(), "ready\nVarlin-MS>\n");
}

TEST(Dialogue, PlainModeShowsTheHostsTextWithoutItsEscapeSequences) {
  PlainSession s(
      "set take-echo on\n"
      "take show.cmd\n");
  s.dir.write("show.cmd", "output \\r\ninput 2 {$ }\n");
  ScriptedHost host(s.hostEnd[0].get(), {{"\r", "\x1b[1mbold\x1b[0m and\x1bYab plain\r\n$ "}});
  EXPECT_EQ(s.program.run(), 0);
  host.finish();
  const std::string out = s.out();
  // On a line of its own after the echoed command.
  EXPECT_NE(out.find("Varlin-MS>input 2 {$ }\nbold and plain\n$\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

TEST(Dialogue, MacrosRunTheNewCommands) {
  PlainSession s(
      "define hello output hi\\r,input 1 {there},if failure leave 4\n"
      "do hello\n"
      "leave 5\n");
  ScriptedHost host(s.hostEnd[0].get(), {{"hi\r", "there"}});
  EXPECT_EQ(s.program.run(), 5) << s.out();
  host.finish();
  EXPECT_EQ(host.heard(), "hi\r");
}

TEST(Dialogue, BadOperandsAreRefusedWithAMessage) {
  struct Case {
    const char* typed;
    const char* message;
  } cases[] = {
      {"wait x\r", "?Seconds must be a number from 0 to 99999"},
      {"wait 1.2.3\r", "?Seconds must be a number from 0 to 99999"},
      {"wait 100000\r", "?Seconds must be a number from 0 to 99999"},
      {"wait\r", "?Seconds must be a number from 0 to 99999"},
      {"wait 1 more\r", "?Not confirmed"},
      {"input 5\r", "?No text to wait for"},
      {"input 5    \r", "?No text to wait for"},
      {"input 5 {}\r", "?No text to wait for"},
      {"input 5 {login:\r", "?Texts to wait for go each in braces: {login:} {Password:}"},
      {"input 5 {login:} Password:\r", "?Texts to wait for go each in braces: {login:} {Password:}"},
      {"if\r", "?Invalid command or operand"},
      {"if maybe set bell off\r", "?Invalid command"},
      {"if success\r", "?Invalid command or operand"},
      {"if failure\r", "?Invalid command or operand"},
      {"if matched 0 set bell off\r", "?Number of the text from 1 to 64"},
      {"if matched x set bell off\r", "?Number of the text from 1 to 64"},
      {"leave 256\r", "?Exit status from 0 to 255"},
      {"leave 1 2\r", "?Exit status from 0 to 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Session s(c.typed);
    s.program.run();
    EXPECT_EQ(testing::replyTo(s.console(), c.typed), c.message);
    EXPECT_TRUE(s.program.outcome.failed());
  }
}

TEST(Dialogue, QuestionMarksAnswerEachField) {
  struct Case {
    const char* typed;
    int row;
    const char* shown;
  } cases[] = {
      {"if ?", 3, "Varlin-MS>if ? One of the following:"},
      {"if ?", 4, "        FAILURE MATCHED SUCCESS"},
      {"if success ?", 7, "INPUT           LEAVE           LOCAL           LOG"},
      {"input ?", 3, "Varlin-MS>input ? Number of seconds to wait for the text, fractions allowed"},
      {"input 5 ?", 3, "Varlin-MS>input 5 ? Text to wait for, or several: {login:} {Password:}"},
      {"output ?", 3, "Varlin-MS>output ? Text to send, \\15 or \\r for a carriage return"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Session s(c.typed);
    s.program.run();
    EXPECT_EQ(s.row(c.row), c.shown) << s.screen();
  }
}

// A line is 128 characters at most: a longer one in a command file is
// refused whole, and the file goes on.
TEST(Dialogue, ACommandFileLineOfTenThousandCharactersIsRefused) {
  struct Case {
    std::string longLine;
    const char* heard;
    bool refused;
  } cases[] = {
      {"output " + std::string(10000, 'x'), "refused\r", true},
      {"; " + std::string(10000, 'x'), "fine\r", false},  // a comment is never kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heard);
    Session s("take long.cmd\r");
    s.dir.write("long.cmd", c.longLine + "\r\nif success output fine\\r\nif failure output refused\\r\n");
    ScriptedHost host(s.hostEnd[0].get(), {});
    s.program.run();
    host.finish();
    EXPECT_EQ(host.heard(), c.heard);
    EXPECT_EQ(s.console().find("?Line too long") != std::string::npos, c.refused) << s.console();
  }
}

// A host that talks for the whole of an INPUT's time: the INPUT still ends
// when its time is up.
TEST(Dialogue, AnInputOnAFloodingHostEndsWhenItsTimeIsUp) {
  PlainSession s("output go\\r\ninput 1 {never}\nif failure output done\\r\n");
  std::atomic<bool> stop{false};
  std::string heard;
  std::thread flood([&] {
    const std::string lines(4096, 'y');
    // Until the program lets go of the line, all it said heard.
    for (;;) {
      if (!stop) ::send(s.hostEnd[0].get(), lines.data(), lines.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      char buffer[256];
      const ssize_t n = ::recv(s.hostEnd[0].get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) heard.append(buffer, static_cast<std::size_t>(n));
      if (n == 0) break;
      std::this_thread::sleep_for(1ms);
    }
  });
  const auto start = Clock::now();
  const int status = s.program.run();
  const auto took = Clock::now() - start;
  stop = true;
  flood.join();
  EXPECT_EQ(status, 0);
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 10s);
  // Flow control held the host off whenever the ring filled.
  std::erase(heard, '\x13');
  std::erase(heard, '\x11');
  EXPECT_EQ(heard, "go\rdone\r");
}

}  // namespace
}  // namespace varlin
