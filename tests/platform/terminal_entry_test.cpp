// Where an exec: line's command finds the program's terminfo entry, and the
// environment it is given.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/screen/terminal_entry.h"

namespace varlin {
namespace {

namespace fs = std::filesystem;

class TerminalEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/varlin-terminfo-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "bin");
  }
  void TearDown() override { fs::remove_all(root); }
  void placeEntry(const fs::path& dir, const char* letterDir) {
    fs::create_directories(dir / letterDir);
    std::ofstream(dir / letterDir / kTerminalEntryName) << "compiled";
  }
  fs::path root;
};

TEST_F(TerminalEntryTest, FoundNextToTheBinaryOrUnderItsPrefix) {
  EXPECT_EQ(terminfoDirFor((root / "bin").string()), std::nullopt);

  placeEntry(root / "share" / "terminfo", "76");  // installed, hex-named directory
  EXPECT_EQ(terminfoDirFor((root / "bin").string()), (root / "share" / "terminfo").string());

  placeEntry(root / "bin" / "terminfo", "v");  // the build tree's copy comes first
  EXPECT_EQ(terminfoDirFor((root / "bin").string()), (root / "bin" / "terminfo").string());

  // A directory without the entry itself does not count.
  fs::create_directories(root / "other" / "bin" / "terminfo" / "v");
  EXPECT_EQ(terminfoDirFor((root / "other" / "bin").string()), std::nullopt);
}

TEST_F(TerminalEntryTest, ChildEnvironment) {
  using Env = std::vector<std::string>;
  struct Case {
    Env given;
    std::optional<std::string> dir;
    Env expected;
  };
  const Case cases[] = {
      {{"HOME=/h", "TERM=xterm-256color"}, "/t",
       {"HOME=/h", "TERM=varlin-h19", "TERMINFO_DIRS=/t:", "LC_CTYPE=C"}},
      {{"TERMINFO_DIRS=/a:/b", "TERM=xterm"}, "/t",
       {"TERM=varlin-h19", "TERMINFO_DIRS=/t:/a:/b:", "LC_CTYPE=C"}},
      {{"TERMINFO_DIRS=/a:"}, "/t", {"TERM=varlin-h19", "TERMINFO_DIRS=/t:/a:", "LC_CTYPE=C"}},
      // Without the entry the user's terminal type and locale are kept.
      {{"TERM=xterm", "TERMINFO_DIRS=/a", "LC_ALL=C.UTF-8"}, std::nullopt,
       {"TERM=xterm", "TERMINFO_DIRS=/a", "LC_ALL=C.UTF-8"}},
      // Only whole names are replaced.
      {{"TERMX=1", "TERM="}, "/t", {"TERMX=1", "TERM=varlin-h19", "TERMINFO_DIRS=/t:", "LC_CTYPE=C"}},
      // A UTF-8 character type goes; the language LC_ALL gave is kept as LANG.
      {{"LANG=en_US.UTF-8", "LC_CTYPE=en_US.UTF-8", "LC_ALL=de_DE.UTF-8"}, "/t",
       {"TERM=varlin-h19", "TERMINFO_DIRS=/t:", "LANG=de_DE.UTF-8", "LC_CTYPE=C"}},
  };
  for (const Case& c : cases) EXPECT_EQ(childEnvironment(c.given, c.dir), c.expected);
  // In VT102 mode the command is told of that terminal instead.
  EXPECT_EQ(childEnvironment({"TERM=xterm"}, "/t", kVt102TerminalEntryName),
            (Env{"TERM=varlin-vt102-color", "TERMINFO_DIRS=/t:", "LC_CTYPE=C"}));
  EXPECT_EQ(childEnvironment({"TERM=xterm"}, std::nullopt, kVt102TerminalEntryName), Env{"TERM=xterm"});
}

}  // namespace
}  // namespace varlin
