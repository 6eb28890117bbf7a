// The session log file on its own: what it replaces, and a write that fails
// part-way. Sizes and messages at the prompt are in log_command_test.cpp.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/file_contents.h"
#include "support/file_size_limit.h"
#include "support/session.h"
#include "terminal/session_log.h"

namespace varlin {
namespace {

using testing::FileSizeLimit;
using testing::readFile;
using testing::ScratchDir;

const FcbName kLogName = *Disk::toFcbName("SESSION.LOG");

TEST(SessionLog, ReplacesTheFileOfItsNameAndNeverFollowsALink) {
  ScratchDir dir;
  const auto outside = dir.write("outside/target", "keep me");
  std::filesystem::create_symlink(outside, dir.path() / "SESSION.LOG");
  dir.write("session.log", "an older log in another case");
  Disk disk(dir.path());
  SessionLog log;
  std::string error;
  ASSERT_TRUE(log.open(disk, 0, kLogName, error)) << error;
  log.logChar('x');
  log.close();
  EXPECT_EQ(readFile(outside), "keep me");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "session.log"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "SESSION.LOG"));
  EXPECT_EQ(readFile(dir.path() / "SESSION.LOG"), "x\x1a");
}

TEST(SessionLog, AFailedWriteIsReportedOnceAndStopsLogging) {
  ScratchDir dir;
  Disk disk(dir.path());
  std::uint8_t active = 0;
  SessionLog log(active);
  std::string error;
  ASSERT_TRUE(log.open(disk, 0, kLogName, error)) << error;
  EXPECT_EQ(active, 0xFF);
  {
    // The second record's write fails part-way.
    FileSizeLimit limit(200);
    for (int i = 0; i < 300; ++i) log.logChar('a');
  }
  EXPECT_FALSE(log.isOpen());
  EXPECT_EQ(active, 0);
  EXPECT_EQ(log.takeFailure(), "?Unable to write log file SESSION.LOG: File too large, logging stopped");
  EXPECT_EQ(log.takeFailure(), "");
  // What was written before the failure stays, and nothing more is.
  log.logChar('b');
  log.close();
  EXPECT_EQ(readFile(dir.path() / "SESSION.LOG"), std::string(200, 'a'));
}

}  // namespace
}  // namespace varlin
