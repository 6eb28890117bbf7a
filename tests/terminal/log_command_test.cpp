// LOG, CLOSE and EXIT at the prompt, with characters fed to the log between
// the commands as the terminal feeds them: the file's exact bytes, what each
// line answers, and the "log file open" flag STATUS reports.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/console_reply.h"
#include "support/file_contents.h"
#include "support/file_size_limit.h"
#include "support/session.h"

namespace varlin {
namespace {

using testing::FileSizeLimit;
using testing::readFile;
using testing::replyTo;
using testing::Session;

// Types `first`, then, once a log is open and the prompt waits, logs
// `logged` and types `then`.
void logBetween(Session& s, const std::string& first, const std::string& logged, const std::string& then) {
  s.frontend.type(first);
  s.frontend.typeWhen(
      [&s, logged] {
        if (!s.program.sessionLog.isOpen()) return false;
        for (const char c : logged) s.program.sessionLog.logChar(static_cast<std::uint8_t>(c));
        return true;
      },
      then);
  s.program.run();
}

// 7-bit text, control characters and all, as the terminal logs it.
std::string text(std::size_t size) {
  std::string chars;
  for (std::size_t i = 0; i < size; ++i) chars.push_back(static_cast<char>(i % 128));
  return chars;
}

TEST(LogCommand, CloseLeavesTheLoggedTextAndOneCtrlZ) {
  const struct {
    std::size_t logged;
    std::size_t fileSize;
  } cases[] = {{0, 1}, {127, 128}, {128, 129}, {300, 301}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    Session s;
    logBetween(s, "log session.log\r", text(c.logged), "close\r");
    EXPECT_EQ(replyTo(s.console(), "log session.log\r"), "");
    EXPECT_EQ(replyTo(s.console(), "close\r"), "");
    const std::string file = readFile(s.dir.path() / "SESSION.LOG");
    EXPECT_EQ(file.size(), c.fileSize);
    EXPECT_EQ(file, text(c.logged) + "\x1a");
    EXPECT_EQ(s.program.flags.logActive, 0);
  }
}

TEST(LogCommand, ReplacesAFileOfTheSameNameOnTheDriveGiven) {
  Session s;
  s.dir.write("B/old.log", std::string(5000, 'x'));
  logBetween(s, "log b:old.log\r", "new", "close\r");
  EXPECT_EQ(readFile(s.dir.path() / "B" / "OLD.LOG"), "new\x1a");
  EXPECT_FALSE(std::filesystem::exists(s.dir.path() / "B" / "old.log"));
  EXPECT_FALSE(std::filesystem::exists(s.dir.path() / "OLD.LOG"));
}

// Under SET NAMES LITERAL the log is made under the name typed, case and
// all, never through a symlink left in its place.
TEST(LogCommand, LiteralNames) {
  Session s;
  testing::ScratchDir elsewhere;
  const auto target = elsewhere.write("TARGET.TXT", "not to be written");
  std::filesystem::create_symlink(target, s.dir.path() / "Link.log");
  logBetween(s, "set names literal\rlog board-2026-12-19.log\r", "first", "close\rlog Link.log\r");
  EXPECT_EQ(readFile(s.dir.path() / "board-2026-12-19.log"), "first\x1a");
  EXPECT_FALSE(std::filesystem::exists(s.dir.path() / "BOARD-20.LOG"));
  EXPECT_FALSE(std::filesystem::is_symlink(s.dir.path() / "Link.log"));
  EXPECT_EQ(readFile(target), "not to be written");
}

TEST(LogCommand, StatusReportsTheLogWhileItIsOpen) {
  Session s("status\rlog x.log\rstatus\rclose\rstatus\r");
  s.program.run();
  const std::string on = " Escape character: ^]                    Session logging On";
  const std::string off = " Escape character: ^]                    Session logging Off";
  EXPECT_NE(replyTo(s.console(), "status\r").find(off), std::string::npos);
  const std::string afterLog = s.console().substr(s.console().find("log x.log"));
  EXPECT_NE(replyTo(afterLog, "status\r").find(on), std::string::npos);
  const std::string afterClose = s.console().substr(s.console().find("close"));
  EXPECT_NE(replyTo(afterClose, "status\r").find(off), std::string::npos);
}

TEST(LogCommand, RefusalsChangeNothing) {
  // After each case, "log probe.log" tells whether a log was left open.
  const std::string kAlreadyOpen = "?Capture file already open (use close command)";
  const struct {
    const char* lines;
    const char* answered;  // the line whose reply is checked
    std::string reply;
    bool leftOpen;
  } cases[] = {
      {"log a.log\rlog b.log\r", "log b.log\r", kAlreadyOpen, true},
      {"close\r", "close\r", "?No capture file open", false},
      {"log *.log\r", "log *.log\r", "?Wildcard not allowed\r\n?Not confirmed", false},
      {"log\r", "log\r", "?Illegal input file spec\r\n?Not confirmed", false},
      {"log a.log b\r", "log a.log b\r", "?Not confirmed", false},
      {"log a.log\rclose now\r", "close now\r", "?Not confirmed", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    Session s(std::string(c.lines) + "log probe.log\r");
    s.program.run();
    EXPECT_EQ(replyTo(s.console(), c.answered), c.reply);
    EXPECT_EQ(replyTo(s.console(), "log probe.log\r"), c.leftOpen ? kAlreadyOpen : "");
    EXPECT_FALSE(std::filesystem::exists(s.dir.path() / "B.LOG"));
  }
}

TEST(LogCommand, ExitAndTheEndOfInputCloseTheLogWithItsTail) {
  {
    Session s;
    logBetween(s, "log a.log\r", "tail", "exit\r");
    EXPECT_EQ(replyTo(s.console(), "exit\r"), "[closing log file]\r\n");
    EXPECT_EQ(readFile(s.dir.path() / "A.LOG"), "tail\x1a");
  }
  {
    // The way out that SIGTERM and SIGHUP take too.
    Session s;
    logBetween(s, "log a.log\r", "tail", "");
    EXPECT_EQ(s.console().find("[closing log file]"), std::string::npos);
    EXPECT_EQ(readFile(s.dir.path() / "A.LOG"), "tail\x1a");
    EXPECT_EQ(s.program.flags.logActive, 0);
  }
}

TEST(LogCommand, AFileThatCannotBeMadeOrWrittenIsReportedAndLoggingStops) {
  {
    Session s("log x.log\rstatus\r");
    std::filesystem::create_directory(s.dir.path() / "X.LOG");
    s.program.run();
    EXPECT_EQ(replyTo(s.console(), "log x.log\r"), "?Unable to create log file X.LOG: File exists");
    EXPECT_NE(replyTo(s.console(), "status\r").find("Session logging Off"), std::string::npos);
  }
  {
    Session s;
    std::optional<FileSizeLimit> fullDisk;
    s.frontend.type("log x.log\r");
    s.frontend.typeWhen(
        [&] {
          if (!s.program.sessionLog.isOpen()) return false;
          s.program.sessionLog.logChar('a');
          fullDisk.emplace(0);
          return true;
        },
        "close\rclose\r");
    s.program.run();
    fullDisk.reset();
    EXPECT_EQ(replyTo(s.console(), "close\r"),
              "?Unable to write log file X.LOG: File too large, logging stopped");
    const std::string secondClose = s.console().substr(s.console().rfind("Varlin-MS>close\r"));
    EXPECT_EQ(replyTo(secondClose, "close\r"), "?No capture file open");
    EXPECT_EQ(readFile(s.dir.path() / "X.LOG"), "");
    EXPECT_EQ(s.program.flags.logActive, 0);
  }
}

}  // namespace
}  // namespace varlin
