// The printer: a file appended to, or a command fed through a pipe.

#include "platform/files/printer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace varlin {
namespace {

namespace fs = std::filesystem;

// Runs a Printer against real files and shell commands inside a temporary directory that is made
// for each test and removed after it. The target string decides the kind: a leading bar makes the
// rest a shell command, anything else is a file path. The tests then read the output back from
// disk, or compare the errno value that a write returned.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/varlin-printer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path dir_;
};

TEST_F(PrinterTest, FileIsOpenedOnFirstUseAndAppendedToAcrossJobs) {
  const fs::path out = dir_ / "lpt1";
  Printer printer(out.string());
  EXPECT_FALSE(printer.isOpen());
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(printer.write("page one\f"), 0);
  printer.endJob();
  EXPECT_EQ(printer.write("page two\f"), 0);
  printer.endJob();
  EXPECT_EQ(contents(out), "page one\fpage two\f");
}

TEST_F(PrinterTest, CommandGetsThePrintoutWhenTheJobEnds) {
  const fs::path out = dir_ / "spooled";
  Printer printer("|cat > '" + out.string() + "'");
  // The explicit length of 7 carries the NUL through; taken as a C string, the text would stop
  // after the 4 bytes of "data".
  EXPECT_EQ(printer.write(std::string_view("data\0$\f", 7)), 0);
  printer.endJob();  // waits for the command
  EXPECT_EQ(contents(out), std::string("data\0$\f", 7));
}

TEST_F(PrinterTest, CommandThatStopsReadingFailsTheWriteWithoutKillingUs) {
  Printer printer("|true");
  // 1 << 20 is 1048576 bytes. The command exits without reading, and a write to a pipe nobody
  // reads raises SIGPIPE, which by default would end the test program before EPIPE could be
  // checked.
  const std::string lots(1 << 20, 'x');  // more than a pipe holds
  EXPECT_EQ(printer.write(lots), EPIPE);
  printer.endJob();
}

TEST_F(PrinterTest, OpenFailureIsReported) {
  const std::string target = (dir_ / "missing" / "lpt1").string();
  Printer printer(target);
  EXPECT_FALSE(printer.open());
  EXPECT_EQ(printer.openError(), "?Unable to open printer " + target + ": No such file or directory");
  EXPECT_EQ(printer.write("x"), ENOENT);
}

}  // namespace
}  // namespace varlin
