// The session log file on its own: what it replaces, and a write that fails
// part-way. Sizes and messages at the prompt are in log_command_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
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

// A record not yet full is written where it belongs once it is due, and
// again over itself as it grows; the file holds exactly what was logged at
// every step, and CLOSE still leaves the exact size and one Ctrl-Z.
TEST(SessionLog, ARecordNotYetFullIsWrittenInPlaceAsItGrows) {
  const struct {
    std::size_t first;
    std::size_t more;
  } cases[] = {{2, 3}, {1, 126}, {127, 1}, {128, 0}, {129, 200}, {300, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << " then " << c.more);
    ScratchDir dir;
    Disk disk(dir.path());
    SessionLog log;
    std::string error;
    ASSERT_TRUE(log.open(disk, 0, kLogName, error)) << error;
    EXPECT_FALSE(log.partialDue());
    std::string logged;
    std::size_t inFile = 0;
    for (std::size_t n : {c.first, c.more}) {
      const auto before = SessionLog::Clock::now();
      for (std::size_t i = 0; i < n; ++i) {
        const char ch = static_cast<char>('a' + logged.size() % 26);
        log.logChar(static_cast<std::uint8_t>(ch));
        logged.push_back(ch);
      }
      // Due a second after the first character not in the file, if any.
      if (logged.size() % SessionLog::kRecord == 0) {
        EXPECT_FALSE(log.partialDue());
      } else {
        ASSERT_TRUE(log.partialDue());
        EXPECT_GE(*log.partialDue(), before + SessionLog::kPartialDelay);
        EXPECT_LE(*log.partialDue(), SessionLog::Clock::now() + SessionLog::kPartialDelay);
      }
      // Not yet due: the file has the full records, and what the last
      // partial write put there.
      log.writePartialIfDue();
      inFile = std::max(inFile, logged.size() / SessionLog::kRecord * SessionLog::kRecord);
      EXPECT_EQ(readFile(dir.path() / "SESSION.LOG"), logged.substr(0, inFile));
      log.writePartial();
      inFile = logged.size();
      EXPECT_FALSE(log.partialDue());
      EXPECT_EQ(readFile(dir.path() / "SESSION.LOG"), logged);
    }
    log.close();
    EXPECT_EQ(readFile(dir.path() / "SESSION.LOG"), logged + "\x1a");
  }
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
