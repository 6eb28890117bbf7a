// Start-up and the command loop, run whole over typed input.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/process/find_on_path.h"
#include "support/session.h"

namespace varlin {
namespace {

using testing::ScratchDir;
using testing::Session;

ProgramOptions withTail(std::vector<std::string> words) {
  ProgramOptions options;
  options.commandWords = std::move(words);
  return options;
}

TEST(Startup, BannerAndFirstPrompt) {
  Session s;
  EXPECT_EQ(s.program.run(), 0);
  EXPECT_EQ(s.row(0), "IBM-PC Varlin-MS V2.26");
  EXPECT_EQ(s.row(1), "Type ? for help");
  EXPECT_EQ(s.row(2), "");
  EXPECT_EQ(s.row(3), "Varlin-MS>");
  EXPECT_EQ(s.program.packet.maxDataLen, 71);  // 80 less 6 and the CRC's 3
}

TEST(CommandLoop, ExitEndsAndExitWithAWordDoesNot) {
  {
    Session s("exit\rhelp\r");
    s.program.run();
    EXPECT_EQ(s.program.exitRequested, 1);
    EXPECT_EQ(s.console().find("BYE"), std::string::npos);  // HELP never ran
  }
  {
    Session s("exit now\r");
    s.program.run();
    EXPECT_EQ(s.row(4), "?Not confirmed");
    EXPECT_EQ(s.row(5), "Varlin-MS>");
    EXPECT_EQ(s.program.exitRequested, 0);
  }
}

TEST(CommandLoop, HelpShowsTheCommandList) {
  Session s("help\r");
  s.program.run();
  EXPECT_EQ(s.row(4), "BYE             CLOSE           CONNECT         DEFINE");
  EXPECT_EQ(s.row(11), "STATUS          TAKE            WAIT");
  EXPECT_EQ(s.row(12), "Varlin-MS>");
}

TEST(CommandLoop, ShowQuestionMarkListsItsSubcommands) {
  Session s("show ?");
  s.program.run();
  EXPECT_EQ(s.row(3), "Varlin-MS>show ? One of the following:");
  EXPECT_EQ(s.row(4), "        KEY     MACRO");
  EXPECT_EQ(s.row(5), "Varlin-MS>show");
}

TEST(CommandLoop, LocalQuestionMarkShowsItsHelp) {
  Session s("local ?");
  s.program.run();
  EXPECT_EQ(s.row(4), "DELETE file");
  EXPECT_EQ(s.row(8), "PUSH to command interpreter");
  EXPECT_EQ(s.row(9), "Varlin-MS>local");
}

TEST(CommandLoop, CtrlCAtThePromptGivesAFreshPromptWithoutMessage) {
  Session s("hel\x03");
  s.program.run();
  EXPECT_EQ(s.row(3), "Varlin-MS>hel^C");
  EXPECT_EQ(s.row(4), "Varlin-MS>");
  EXPECT_EQ(s.console().find("?Not confirmed"), std::string::npos);
}

TEST(CommandLoop, CommandTailRunsItsCommandsThenExits) {
  Session s("help\r", withTail({"help,", "exit", "now"}));
  s.program.run();
  // HELP, then EXIT NOW (not confirmed), then the appended EXIT; the typed
  // HELP is never read.
  EXPECT_EQ(s.program.exitRequested, 1);
  const std::string& out = s.console();
  EXPECT_NE(out.find("STATUS          TAKE"), std::string::npos);
  EXPECT_NE(out.find("?Not confirmed"), std::string::npos);
  EXPECT_EQ(out.find("STATUS          TAKE"), out.rfind("STATUS          TAKE"));
  EXPECT_TRUE(s.pc.keyboard.peek().has_value() || !s.pc.keyboard.endOfInput());
}

TEST(CommandLoop, BlankCommandTailChangesNothing) {
  Session s("", withTail({"   "}));
  s.program.run();
  EXPECT_EQ(s.program.exitRequested, 0);  // ended by the end of input
  EXPECT_EQ(s.row(3), "Varlin-MS>");
}

TEST(Startup, InitialisationFileRunsBeforeTheCommandTail) {
  Session s("", withTail({"exit"}));
  s.dir.write("MSVARLIN.INI", "help\r\n");
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "", 1);
  s.program.run();
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_NE(s.console().find("STATUS          TAKE"), std::string::npos);
  EXPECT_EQ(s.program.exitRequested, 1);
}

TEST(FindOnPath, SearchOrder) {
  ScratchDir first, second, current;
  const std::string path = first.path().string() + ":" + second.path().string();
  // Only in the second PATH directory.
  second.write("MSVARLIN.INI", "");
  EXPECT_EQ(findOnPath("MSVARLIN.INI", path, current.path()),
            (second.path() / "MSVARLIN.INI").string());
  // In the first and the current directory: the PATH wins.
  first.write("X.INI", "");
  current.write("X.INI", "");
  EXPECT_EQ(findOnPath("X.INI", path, current.path()), (first.path() / "X.INI").string());
  // Only in the current directory: found by the last step.
  current.write("ONLY.INI", "");
  EXPECT_EQ(findOnPath("ONLY.INI", path, current.path()), (current.path() / "ONLY.INI").string());
  // PATH empty: the current directory by its absolute path.
  EXPECT_EQ(findOnPath("ONLY.INI", "", current.path()), (current.path() / "ONLY.INI").string());
  // A name with a directory in it is tested alone.
  const std::string direct = (second.path() / "MSVARLIN.INI").string();
  EXPECT_EQ(findOnPath(direct, path, current.path()), direct);
  EXPECT_FALSE(findOnPath(current.path().string() + "/NONE", path, current.path()));
  EXPECT_FALSE(findOnPath("NONE.INI", path, current.path()));
}

}  // namespace
}  // namespace varlin
