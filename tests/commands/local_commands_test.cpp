// DELETE, DIRECTORY, SPACE, RUN and PUSH on a scratch drive, with stand-in
// programs on PATH that record how they were started.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/console_reply.h"
#include "support/file_contents.h"
#include "support/session.h"

namespace varlin {
namespace {

namespace fs = std::filesystem;
using testing::replyTo;
using testing::ScratchDir;
using testing::Session;

// PATH (and COMSPEC) as start-up will read them, put back afterwards.
class ScopedVariable {
 public:
  // The old value is copied before setenv runs, because the pointer from getenv may no longer hold
  // once the variable changes. The final 1 makes setenv replace a value that is already there.
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    setenv(name, value.c_str(), 1);
  }
  // A variable that was set to an empty string goes back to empty, and one that was not set at all
  // is removed again. Setting it to "" in both cases would leave a trace for later tests.
  ~ScopedVariable() {
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Borrowed, not copied: the string must outlive this object, since the destructor uses it again.
  // The callers here pass literals.
  const char* name_;
  // No value means the variable did not exist, which is not the same as an empty one.
  std::optional<std::string> saved_;
};

// A program that writes its directory and its arguments, one per line in
// <>, to `record`, and prints two lines.
fs::path recorder(const ScratchDir& dir, const std::string& where, const std::string& name,
                  const fs::path& record) {
  // The braces send the directory and the arguments to the record, while the last printf goes to
  // the program's own output, so a test can check the two apart. The quoted "$@" keeps argument
  // boundaries: c d in one argument gives <c d>, an empty argument gives <>. The record's path
  // stands in single quotes in the script, so it must not contain one itself.
  const fs::path path = dir.write(where + "/" + name,
                                  "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done; } > '" +
                                      record.string() + "'\nprintf 'first\\nsecond\\n'\n");
  // Without the execute bits the script could not be started by name.
  chmod(path.c_str(), 0755);
  return path;
}

// A session whose PATH starts with the scratch directory's "bin".
struct LocalSession {
  // The initializers run in the order the members are declared, so scratch exists before its path
  // is used, and PATH is changed before the session is built. The old PATH stays on behind, so
  // real programs are still found. PATH must already be set, as a null from getenv cannot be
  // joined to a string.
  explicit LocalSession(std::string_view typed)
      : path("PATH", (scratch.path() / "bin").string() + ":" + std::getenv("PATH")), s(typed) {
    fs::create_directories(scratch.path() / "bin");
  }
  fs::path record() const { return scratch.path() / "record"; }

  // Keep this order. On the way out the session goes first, then PATH is put back, and the scratch
  // directory that PATH pointed into goes last.
  ScratchDir scratch;
  ScopedVariable path;
  Session s;
};

// The subdirectory B of the session's directory serves as drive B:, so one file on either drive
// shows which of them a command touched.
TEST(DeleteCommand, EraseAllAsksFirst) {
  struct Case {
    const char* typed;
    const char* reply;
    bool erased;
  } cases[] = {
      {"delete *.*\rno\r", "", false},
      {"delete *.*\ryes\r", "File(s) erased\r\n", true},
      {"delete b:*.*\rno\r", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Session s(c.typed);
    s.dir.write("ONE.TXT", "1");
    s.dir.write("B/TWO.DAT", "2");
    s.program.run();
    EXPECT_NE(s.console().find("\r\nReally erase *.*? "), std::string::npos);
    // The answer is the text after the first return: "delete *.*\rno\r" gives "no\r". For a "no"
    // the expected reply is empty, so the prompt must follow the answer directly.
    const std::string answer = std::string(c.typed).substr(std::string(c.typed).find('\r') + 1);
    // What follows the answer, up to the next command prompt.
    EXPECT_EQ(replyTo(s.console(), answer, "Really erase *.*? "), c.reply + std::string("Varlin-MS>"));
    const bool onB = std::string(c.typed).find("b:") != std::string::npos;
    // The file on the drive named in the command goes only after a "yes"; the one on the other
    // drive stays whatever the answer. With "delete *.*" and "yes", ONE.TXT is gone and B/TWO.DAT
    // remains.
    EXPECT_EQ(fs::exists(s.dir.path() / (onB ? "B/TWO.DAT" : "ONE.TXT")), !c.erased);
    EXPECT_TRUE(fs::exists(s.dir.path() / (onB ? "ONE.TXT" : "B/TWO.DAT")));
  }
}

TEST(DeleteCommand, ErasesOnlyRegularFilesThatMatch) {
  Session s("delete *.txt\rdelete *.*\ryes\r");
  ScratchDir elsewhere;
  // The link's target lies outside the drive, so a deletion that followed the link would show up
  // as a missing or changed file here.
  const fs::path target = elsewhere.write("KEEP.TXT", "not in the drive");
  s.dir.write("a.txt", "a");
  s.dir.write("B.TXT", "b");
  s.dir.write("c.doc", "c");
  s.dir.write("long-name.txt", "not 8.3, invisible to the search");
  fs::create_directory(s.dir.path() / "DIR.TXT");
  fs::create_symlink(target, s.dir.path() / "LINK.TXT");
  s.program.run();
  EXPECT_EQ(replyTo(s.console(), "delete *.txt\r"), "File(s) erased");
  EXPECT_FALSE(fs::exists(s.dir.path() / "a.txt"));
  EXPECT_FALSE(fs::exists(s.dir.path() / "B.TXT"));
  EXPECT_FALSE(fs::exists(s.dir.path() / "c.doc"));  // gone with *.*
  EXPECT_TRUE(fs::exists(s.dir.path() / "long-name.txt"));
  EXPECT_TRUE(fs::is_directory(s.dir.path() / "DIR.TXT"));
  EXPECT_TRUE(fs::is_symlink(s.dir.path() / "LINK.TXT"));
  EXPECT_EQ(testing::readFile(target), "not in the drive");
}

// Under SET NAMES LITERAL the names as they stand: long ones, blanks in
// quotes, the case as it is; still regular files only.
TEST(DeleteCommand, LiteralNames) {
  // The commands build on each other: board-*.log leaves board.LOG alone, and the later *.LOG
  // takes it. The link matches the last command by name but is no regular file, so that command
  // finds nothing.
  Session s("set names literal\rdelete board-*.log\rdelete \"My Notes.txt\"\rdelete *.LOG\rdelete link.txt\r");
  ScratchDir elsewhere;
  const fs::path target = elsewhere.write("KEEP.TXT", "not in the drive");
  // The two notes differ in case alone, so the scratch directory has to be on a file system that
  // tells case apart.
  for (const char* name : {"board-2026-12-19.log", "board-2026-12-20.log", "board.LOG", "My Notes.txt", "my notes.txt"})
    s.dir.write(name, "x");
  fs::create_symlink(target, s.dir.path() / "link.txt");
  fs::create_directory(s.dir.path() / "board-dir.log");
  s.program.run();
  EXPECT_EQ(replyTo(s.console(), "delete board-*.log\r"), "File(s) erased");
  EXPECT_FALSE(fs::exists(s.dir.path() / "board-2026-12-19.log"));
  EXPECT_FALSE(fs::exists(s.dir.path() / "board-2026-12-20.log"));
  EXPECT_TRUE(fs::is_directory(s.dir.path() / "board-dir.log"));
  EXPECT_FALSE(fs::exists(s.dir.path() / "My Notes.txt"));
  EXPECT_TRUE(fs::exists(s.dir.path() / "my notes.txt"));
  EXPECT_FALSE(fs::exists(s.dir.path() / "board.LOG"));
  EXPECT_EQ(replyTo(s.console(), "delete link.txt\r"), "File(s) not found");
  EXPECT_TRUE(fs::is_symlink(s.dir.path() / "link.txt"));
  EXPECT_EQ(testing::readFile(target), "not in the drive");
}

// DIR.TXT and LINK.TXT do exist and match without regard to case, yet the reply is the same as for
// a pattern with no match. The link's target need not exist for the link to be made.
TEST(DeleteCommand, NothingToErase) {
  for (const char* typed : {"delete q*.*\r", "delete dir.txt\r", "delete link.txt\r"}) {
    SCOPED_TRACE(typed);
    Session s(typed);
    fs::create_directory(s.dir.path() / "DIR.TXT");
    fs::create_symlink("/etc/hostname", s.dir.path() / "LINK.TXT");
    s.program.run();
    EXPECT_EQ(replyTo(s.console(), typed), "File(s) not found");
  }
}

// A pattern is expanded before ls starts, in an order that ignores case: b.txt comes before
// X;Y.TXT. It also brings -d, which makes ls show a matching directory as an entry and not its
// contents. A single name goes without -d, so "dir sub" lists what is inside SUB. The -- keeps a
// name such as -no-such-option from being read as an option.
TEST(DirectoryCommand, WhatTheListingIsGiven) {
  struct Case {
    const char* typed;
    const char* words;  // the listing program's directory is the drive's
  } cases[] = {
      {"dir\r", "<-l>\n"},
      {"dir *.txt\r", "<-l>\n<-d>\n<-->\n<A$B.TXT>\n<b.txt>\n<X;Y.TXT>\n"},
      {"dir b.txt\r", "<-l>\n<-->\n<b.txt>\n"},
      {"dir sub\r", "<-l>\n<-->\n<SUB>\n"},
      {"dir my file.txt\r", "<-l>\n<-->\n<my file.txt>\n"},
      {"dir -no-such-option\r", "<-l>\n<-->\n<-no-such-option>\n"},
      {"dir sub/*.c\r", "<-l>\n<-->\n<sub/*.c>\n"},
      {"dir b:\r", "<-l>\n"},
      {"dir b:*.*\r", "<-l>\n<-d>\n<-->\n<ON-B.TXT>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    LocalSession l(c.typed);
    // This ls is found before the real one because the scratch "bin" leads PATH.
    recorder(l.scratch, "bin", "ls", l.record());
    for (const char* name : {"A$B.TXT", "X;Y.TXT", "b.txt", "c.doc", "my file.txt", "B/ON-B.TXT"})
      l.s.dir.write(name, "");
    fs::create_directory(l.s.dir.path() / "SUB");
    l.s.program.run();
    const bool onB = std::string(c.typed).find("b:") != std::string::npos;
    const fs::path drive = onB ? l.s.dir.path() / "B" : l.s.dir.path();
    // The record's first line is the directory the program ran in. That is how "dir b:" can pass
    // nothing but -l and still list drive B:.
    EXPECT_EQ(testing::readFile(l.record()), drive.string() + "\n" + c.words);
    // The output is console text, a line to each line.
    EXPECT_EQ(replyTo(l.s.console(), c.typed), "first\r\nsecond");
  }
}

// With literal names case counts, so *.log passes over OLD.LOG and *.LOG finds it alone. The file
// .hidden.log ends in .log too but is left out of the match. Quotes hold a name with blanks
// together and are not passed on, and b: still means the drive.
TEST(DirectoryCommand, LiteralNames) {
  struct Case {
    const char* typed;
    const char* words;
  } cases[] = {
      {"dir *.log\r", "<-l>\n<-d>\n<-->\n<board-2026-12-19.log>\n<board-2026-12-20.log>\n"},
      {"dir \"My Notes.txt\"\r", "<-l>\n<-->\n<My Notes.txt>\n"},
      {"dir *.LOG\r", "<-l>\n<-d>\n<-->\n<OLD.LOG>\n"},
      {"dir b:\r", "<-l>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    LocalSession l(std::string("set names literal\r") + c.typed);
    recorder(l.scratch, "bin", "ls", l.record());
    for (const char* name : {"board-2026-12-19.log", "board-2026-12-20.log", "OLD.LOG", "My Notes.txt", ".hidden.log"})
      l.s.dir.write(name, "");
    l.s.program.run();
    const bool onB = std::string(c.typed).find("b:") != std::string::npos;
    const fs::path drive = onB ? l.s.dir.path() / "B" : l.s.dir.path();
    EXPECT_EQ(testing::readFile(l.record()), drive.string() + "\n" + c.words);
  }
}

// Starting ls with no names would list the whole directory, so the missing record matters as much
// as the reply.
TEST(DirectoryCommand, APatternThatMatchesNothingRunsNothing) {
  LocalSession l("dir *.xyz\r");
  recorder(l.scratch, "bin", "ls", l.record());
  l.s.program.run();
  EXPECT_EQ(replyTo(l.s.console(), "dir *.xyz\r"), "File(s) not found");
  EXPECT_FALSE(fs::exists(l.record()));
}

// A plain Session leaves PATH alone, so the system's own ls runs here, and the check reads the
// screen instead of the console text.
TEST(DirectoryCommand, TheRealListingAppearsOnTheScreen) {
  Session s("dir\r");
  s.dir.write("HELLO.TXT", "hello");
  s.program.run();
  EXPECT_NE(s.screen().find("HELLO.TXT"), std::string::npos) << s.screen();
}

// The argument is ".", so the answer depends on the working directory: df must be started in B
// after the default disk has changed.
TEST(SpaceCommand, ReportsTheCurrentDrive) {
  LocalSession l("set default-disk b:\rspace\r");
  recorder(l.scratch, "bin", "df", l.record());
  l.s.program.run();
  EXPECT_EQ(testing::readFile(l.record()), (l.s.dir.path() / "B").string() + "\n<-h>\n<.>\n");
  EXPECT_EQ(replyTo(l.s.console(), "space\r"), "first\r\nsecond");
}

TEST(LocalCommand, SubcommandsNeverDrawNotConfirmed) {
  struct Case {
    const char* typed;
    const char* reply;
  } cases[] = {
      {"local space now\r", ""},
      {"space now\r", "?Not confirmed"},
      {"local push now\r", ""},
      {"push now\r", "?Not confirmed"},
      {"local delete x.y z\r", ""},
      {"delete x.y z\r", "?Not confirmed"},
      {"local delete q*.*\r", "File(s) not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    LocalSession l(c.typed);
    recorder(l.scratch, "bin", "df", l.record());
    l.s.program.run();
    EXPECT_EQ(replyTo(l.s.console(), c.typed), c.reply);
    EXPECT_FALSE(fs::exists(l.record()));
  }
}

// The arguments do not pass through a shell: $HOME arrives as typed. Quotes group c d into one
// argument, and "" arrives as an empty one instead of vanishing.
TEST(RunCommand, ProgramsAndTheirArguments) {
  LocalSession l("run tool a $HOME \"c d\" \"\"\r");
  ScratchDir second;
  recorder(l.scratch, "bin", "tool", l.record());
  // A record of its own for the second program, so that a wrong choice between the two can be
  // seen.
  recorder(second, "bin", "tool", second.path() / "record");
  // The second directory comes after the first on PATH: the first wins.
  setenv("PATH", ((l.scratch.path() / "bin").string() + ":" + (second.path() / "bin").string()).c_str(), 1);
  // PATH was replaced behind the back of l.path, which still holds the value from before the test
  // and puts that one back.
  l.s.program.run();
  EXPECT_EQ(testing::readFile(l.record()), l.s.dir.path().string() + "\n<a>\n<$HOME>\n<c d>\n<>\n");
  EXPECT_FALSE(fs::exists(second.path() / "record"));
}

// Neither program is in a directory on PATH. A name with a slash is taken from the current drive,
// and the program still starts in the drive's directory: deeper records B, not B/sub.
TEST(RunCommand, FoundInTheCurrentDriveLast) {
  LocalSession l("set default-disk b:\rrun here x\rrun sub/deeper\r");
  recorder(l.s.dir, "B", "here", l.record());
  // The script overwrites its record, so two runs in one session need two files.
  recorder(l.s.dir, "B/sub", "deeper", l.scratch.path() / "deeper-record");
  l.s.program.run();
  EXPECT_EQ(testing::readFile(l.record()), (l.s.dir.path() / "B").string() + "\n<x>\n");
  EXPECT_EQ(testing::readFile(l.scratch.path() / "deeper-record"), (l.s.dir.path() / "B").string() + "\n");
}

// A program that cannot be started gets one reply whatever the cause, and a name made of blanks
// counts as none.
TEST(RunCommand, WhatCannotBeRun) {
  struct Case {
    const char* typed;
    const char* reply;
  } cases[] = {
      {"run\r", "Must specify program name"},
      {"run    \r", "Must specify program name"},
      {"run no-such-program-here\r", "Unable to execute program"},
      {"run plain.txt\r", "Unable to execute program"},  // not executable
      {"run SUB\r", "Unable to execute program"},        // a directory
      {"run noformat\r", "Unable to execute program"},   // executable, but no program
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Session s(c.typed);
    s.dir.write("plain.txt", "echo hi\n");
    // The execute bit is set, but the contents are neither a loadable program nor a script with a
    // #! line, so the failure comes from the attempt to start it and not from the permission
    // check.
    chmod(s.dir.write("noformat", "\x7f\x01\x02").c_str(), 0755);
    fs::create_directory(s.dir.path() / "SUB");
    s.program.run();
    EXPECT_EQ(replyTo(s.console(), c.typed), c.reply);
  }
}

// COMSPEC may hold a full path or a bare name; the bare "myshell" has to be looked up on PATH.
TEST(PushCommand, StartsTheCommandInterpreter) {
  ScratchDir scratch;
  const fs::path record = scratch.path() / "record";
  const fs::path shell = recorder(scratch, "bin", "myshell", record);
  for (const std::string& comspec : {shell.string(), std::string("myshell")}) {
    SCOPED_TRACE(comspec);
    // Otherwise the record from the first round would let the second pass without starting
    // anything.
    fs::remove(record);
    // PATH holds the scratch "bin" alone here. The script can still start, because its #! line
    // gives the full path of /bin/sh.
    ScopedVariable path("PATH", (scratch.path() / "bin").string());
    ScopedVariable interpreter("COMSPEC", comspec);
    Session s("push\r");
    s.program.run();
    // Nothing follows the directory, so the interpreter was started without arguments.
    EXPECT_EQ(testing::readFile(record), s.dir.path().string() + "\n");
  }
}

}  // namespace
}  // namespace varlin
