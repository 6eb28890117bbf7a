// TAKE typed at the prompt and inside command files and macros.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/console_reply.h"
#include "support/session.h"

namespace varlin {
namespace {

using testing::replyTo;
using testing::Session;

// Each file takes the next, so the typed TAKE opens nest1.cmd at depth 1 and nest5.cmd is read at
// depth 5. Its TAKE of nest6.cmd would be the sixth level and is refused with a message. The
// refusal costs only that one line: nest5.cmd goes on to its SET TIMER ON, and the files then end
// one after another.
TEST(TakeCommand, FiveNestedTakesWorkAndTheSixthIsRefused) {
  Session s("take nest1.cmd\r");
  // The last pass, level 5, writes a nest5.cmd too; it is written again below with a second
  // command that can show whether the file went on.
  for (int level = 1; level <= 5; ++level)
    s.dir.write("nest" + std::to_string(level) + ".cmd",
                "take nest" + std::to_string(level + 1) + ".cmd\r");
  s.dir.write("nest5.cmd", "take nest6.cmd\rset timer on\r");
  // The sixth file has to exist, or the refusal could come from a missing file instead of the
  // depth. Had it run, the bell flag checked below would be 0.
  s.dir.write("nest6.cmd", "set bell off\r");
  s.program.run();
  EXPECT_NE(s.console().find("\r\nPassed maximum nesting level for TAKE command\r\n?Not confirmed"),
            std::string::npos);
  EXPECT_EQ(s.program.flags.packetTimer, 1);  // the fifth file went on
  EXPECT_EQ(s.program.flags.bellAfterTransfer, 1);
  EXPECT_EQ(s.program.takeStack.takeDepth(), 0);
}

// The bell starts at 1 and the timer at 0, as the empty file's case shows, so the two flags tell
// which of the two commands ran. In the Ctrl-Z case the bell is 0 and the timer still 0: the first
// line ran and nothing after the 0x1A did.
TEST(TakeCommand, FileEndings) {
  struct Case {
    const char* contents;
    std::uint8_t bellAfter;
    std::uint8_t timerAfter;
  } cases[] = {
      {"set bell off", 0, 0},                      // no CR after the last line
      {"set bell off\r\nset timer on\r\n", 0, 1},
      {"set bell off\r\x1aset timer on\r", 0, 0},  // Ctrl-Z ends the file
      {"set bell off ; the bell\rset timer on ; and the timer\r", 0, 1},
      {"set bell maybe\rset timer on\r", 1, 1},    // an error drops only its line
      {"", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    Session s("take end.cmd\r");
    // The file goes into the session's own directory, so it can only be written once the session
    // exists, and it must be there before run() reads the typed TAKE.
    s.dir.write("end.cmd", c.contents);
    s.program.run();
    EXPECT_EQ(s.program.flags.bellAfterTransfer, c.bellAfter);
    EXPECT_EQ(s.program.flags.packetTimer, c.timerAfter);
  }
}

TEST(TakeCommand, WithoutTakeEchoNothingIsShown) {
  Session s("take quiet.cmd\r");
  s.dir.write("quiet.cmd", "set bell off\r\nset timer on\r\n");
  s.program.run();
  EXPECT_EQ(replyTo(s.console(), "take quiet.cmd\r"), "");
  // The flag proves the file was really run, so the empty reply above means silence and not a file
  // passed over.
  EXPECT_EQ(s.program.flags.packetTimer, 1);
}

// A line ends at its CR, and the LF of a CR LF pair is read as the start of the next line. That is
// why the expected text has "Varlin-MS>\nset timer on": the prompt, the left-over LF, then the
// command. The last LF of the file likewise follows a prompt of its own.
TEST(TakeCommand, WithTakeEchoEachLineShowsWithItsPrompt) {
  Session s("set take-echo on\rtake loud.cmd\r");
  s.dir.write("loud.cmd", "set bell off\r\nset timer on\r\n");
  s.program.run();
  EXPECT_NE(s.console().find("take loud.cmd\r\r\n\r\nVarlin-MS>set bell off\r\r\n"
                             "Varlin-MS>\nset timer on\r\r\nVarlin-MS>\n"),
            std::string::npos)
      << s.console();
  EXPECT_EQ(s.program.flags.packetTimer, 1);
}

TEST(TakeCommand, FilesThatCannotBeTaken) {
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"take missing.cmd", "Take file not found\r\n?Not confirmed"},
      {"take sub", "Take file not found\r\n?Not confirmed"},
      {"take fifo", "Take file not found\r\n?Not confirmed"},
      {"take", "Take file not found\r\n?Not confirmed"},
      {"take ok.cmd ", "Take file not found\r\n?Not confirmed"},  // the blank is in the name
      {"take huge.cmd", "?Take file too large\r\n?Not confirmed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Session s(std::string(c.line) + "\r");
    s.dir.write("ok.cmd", "set bell off\r");
    // The directory and the FIFO are names that exist but are no regular files. Opening a FIFO to
    // read normally waits for a writer, and none comes here, so a TAKE that simply opened it would
    // hang the test.
    std::filesystem::create_directory(s.dir.path() / "sub");
    ASSERT_EQ(mkfifo((s.dir.path() / "fifo").c_str(), 0600), 0);
    // One byte over the limit is the smallest size that must be refused. Growing an empty file
    // gives that size without the test having to write the contents.
    std::filesystem::resize_file(s.dir.write("huge.cmd", ""), TakeStack::kMaxFileSize + 1);
    s.program.run();
    EXPECT_EQ(replyTo(s.console(), std::string(c.line) + "\r"), c.reply);
    // The bell still being on shows that ok.cmd was not run, even by the line that differs from
    // its name by one blank.
    EXPECT_EQ(s.program.flags.bellAfterTransfer, 1);
  }
}

TEST(TakeCommand, UnreadableFileIsNotFound) {
  // File modes do not stop root from reading, so the case could not be set up for that user.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  Session s("take locked.cmd\r");
  const auto locked = s.dir.write("locked.cmd", "set bell off\r");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  s.program.run();
  EXPECT_EQ(replyTo(s.console(), "take locked.cmd\r"), "Take file not found\r\n?Not confirmed");
}

TEST(TakeCommand, NamesAreFoundInTheCurrentDriveAndAlongThePath) {
  struct Case {
    const char* line;
    const char* file;  // under drive A's directory
  } cases[] = {
      {"take sub/inner.cmd", "sub/inner.cmd"},
      {"take onpath.cmd", "bin/onpath.cmd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Session s(std::string(c.line) + "\r");
    s.dir.write(c.file, "set bell off\r");
    // Start-up and the command loop are called one by one, in place of run(), so that the search
    // path can be set after the one and before the other reads the typed line.
    s.program.startup();
    // onpath.cmd lies only in bin and is typed without a directory, so this value is what leads to
    // it. sub/inner.cmd is found from drive A's directory, with no help from the path.
    s.program.system.pathValue = (s.dir.path() / "bin").string();
    s.program.commandLoop();
    EXPECT_EQ(s.program.flags.bellAfterTransfer, 0);
  }
}

TEST(TakeCommand, FileOnTheDefaultDiskAfterSetDefaultDisk) {
  Session s("set default-disk b:\rtake onb.cmd\r");
  const testing::ScratchDir driveB;
  driveB.write("onb.cmd", "set bell off\r");
  ASSERT_TRUE(s.pc.disk.mapDrive('B', driveB.path()));
  s.program.startup();
  // With the path empty, onb.cmd can only be found through the default disk, as it is written to
  // drive B's directory and nowhere else.
  s.program.system.pathValue.clear();
  s.program.commandLoop();
  EXPECT_EQ(s.program.flags.bellAfterTransfer, 0);
}

// Each flag marks one point of the nesting: the timer is set in a macro called from a file, the
// bell when that file resumes, debug in a file taken by a macro, remote when that macro resumes,
// and the warning when the keyboard takes over again. A level that failed to resume would leave
// its flag at the start value.
TEST(TakeCommand, MacrosAndFilesNestAndResume) {
  Session s("define inner set timer on\rtake outer.cmd\rset warning off\r");
  s.dir.write("outer.cmd", "do inner\rset bell off\rdefine m take last.cmd,set remote on\rdo m\r");
  s.dir.write("last.cmd", "set debug on\r");
  s.program.run();
  EXPECT_EQ(s.program.flags.packetTimer, 1);
  EXPECT_EQ(s.program.flags.bellAfterTransfer, 0);
  EXPECT_EQ(s.program.flags.debugMode, 1);
  EXPECT_EQ(s.program.flags.remoteMode, 1);
  EXPECT_EQ(s.program.flags.fileWarning, 0);
}

// Commands from files and macros never wait for a key, so Ctrl-C typed
// while they run is looked at between their commands: it abandons every
// file and macro then running. The commands given on the command line are
// not one of them: they go on, and their EXIT ends the program.
TEST(TakeCommand, CtrlCAbandonsEveryRunningCommandFileAndMacro) {
  const struct {
    const char* what;
    std::vector<std::string> tail;
    bool exits;
  } cases[] = {
      {"typed at the prompt", {}, false},
      {"from the command line", {"take outer.cmd,", "set prompt Tail>"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramOptions options;
    options.commandWords = c.tail;
    // Both cases run the same chain, outer.cmd to macro m to inner.cmd. With commands given on the
    // command line nothing is typed, so m is defined by the start-up file MSVARLIN.INI instead.
    Session s(c.tail.empty() ? "define m take inner.cmd\rtake outer.cmd\r" : "", options);
    if (!c.tail.empty()) s.dir.write("MSVARLIN.INI", "define m take inner.cmd\r");
    s.dir.write("outer.cmd", "do m\rset timer on\r");
    s.dir.write("inner.cmd", "set bell off\rset warning off\rset remote on\r");
    // Ctrl-C once the first command of the innermost file has run.
    s.frontend.typeWhen([&s] { return s.program.flags.bellAfterTransfer == 0; }, "\x03");
    // The value is copied into a string because a later setenv may invalidate the pointer getenv
    // returned. getenv also gives null for an unset variable, which a string cannot be built from.
    // The environment belongs to the whole process, so PATH is put back straight after the run for
    // the tests that follow.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "", 1);
    s.program.run();
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(s.program.flags.bellAfterTransfer, 0);
    // Warning and remote keep their start values because the rest of inner.cmd was dropped, and
    // the timer because outer.cmd did not resume after the macro.
    EXPECT_EQ(s.program.flags.fileWarning, 1);
    EXPECT_EQ(s.program.flags.remoteMode, 0);
    EXPECT_EQ(s.program.flags.packetTimer, 0);
    EXPECT_EQ(s.console().find("?Not confirmed"), std::string::npos);
    const std::string abandoned = "\r\n?Interrupted: command files and macros abandoned";
    EXPECT_NE(s.console().find(abandoned), std::string::npos) << s.console();
    EXPECT_EQ(s.program.exitRequested, c.exits ? 1 : 0);
    // The new prompt shows that the second command of the command line still ran after the
    // interrupt; in the typed case the prompt is untouched.
    EXPECT_EQ(s.program.promptText, c.exits ? "Tail>" : "Varlin-MS>");
  }
}

TEST(TakeCommand, BinaryFileRunsToItsEndAndTheKeyboardTakesOver) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string junk;
  while (junk.size() < 8192) {
    const auto byte = static_cast<char>(random() & 0xFF);
    if (byte != 26) junk.push_back(byte);  // a Ctrl-Z would end it early
  }
  Session s("take junk.bin\rset bell off\r");
  s.dir.write("junk.bin", junk);
  s.program.run();
  EXPECT_EQ(s.program.takeStack.takeDepth(), 0);
  // SET BELL OFF is typed after the TAKE, so the cleared flag shows that the keyboard was read
  // again once the junk had ended.
  EXPECT_EQ(s.program.flags.bellAfterTransfer, 0);
}

}  // namespace
}  // namespace varlin
