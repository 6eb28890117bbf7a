// The session log file: its exact size after CLOSE, the file it replaces,
// and the failures that stop it.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "support/file_contents.h"
#include "support/session.h"
#include "terminal/session_log.h"

namespace varlin {
namespace {

using testing::readFile;
using testing::ScratchDir;

const FcbName kLogName = *Disk::toFcbName("SESSION.LOG");

TEST(SessionLog, FileHoldsTheCharactersAndOneCtrlZ) {
  for (std::size_t logged : {0u, 1u, 127u, 128u, 255u, 300u}) {
    SCOPED_TRACE(logged);
    ScratchDir dir;
    Disk disk(dir.path());
    std::uint8_t active = 0;
    SessionLog log(active);
    std::string error;
    ASSERT_TRUE(log.open(disk, 0, kLogName, error)) << error;
    EXPECT_EQ(active, 0xFF);
    std::string expected;
    for (std::size_t i = 0; i < logged; ++i) {
      const auto c = static_cast<std::uint8_t>(i % 128);  // control characters too
      log.logChar(c);
      expected.push_back(static_cast<char>(c));
    }
    log.close();
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ(active, 0);
    EXPECT_EQ(readFile(dir.path() / "SESSION.LOG"), expected + "\x1a");
    EXPECT_EQ(log.takeFailure(), "");
  }
}

TEST(SessionLog, ReplacesTheFileOfItsNameAndNeverFollowsALink) {
  ScratchDir dir;
  Disk disk(dir.path());
  const auto outside = dir.write("outside/target", "keep me");
  std::filesystem::create_symlink(outside, dir.path() / "SESSION.LOG");
  dir.write("session.log", "an older log in another case");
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

TEST(SessionLog, AFileThatCannotBeCreatedIsReported) {
  ScratchDir dir;
  Disk disk(dir.path());
  std::filesystem::create_directory(dir.path() / "SESSION.LOG");
  std::uint8_t active = 0;
  SessionLog log(active);
  std::string error;
  EXPECT_FALSE(log.open(disk, 0, kLogName, error));
  EXPECT_EQ(error, "?Unable to create log file SESSION.LOG: File exists");
  EXPECT_FALSE(log.isOpen());
  EXPECT_EQ(active, 0);
  log.logChar('x');  // goes nowhere, harmlessly
  log.close();
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "SESSION.LOG"));
}

// A file size limit makes the second record's write fail, as a full disk
// would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(SessionLog, AFailedWriteIsReportedOnceAndStopsLogging) {
  ScratchDir dir;
  Disk disk(dir.path());
  std::uint8_t active = 0;
  SessionLog log(active);
  std::string error;
  ASSERT_TRUE(log.open(disk, 0, kLogName, error)) << error;
  {
    FileSizeLimit limit(200);
    for (int i = 0; i < 300; ++i) log.logChar('a');
  }
  EXPECT_FALSE(log.isOpen());
  EXPECT_EQ(active, 0);
  EXPECT_EQ(log.takeFailure(), "?Unable to write log file SESSION.LOG: File too large, logging stopped");
  EXPECT_EQ(log.takeFailure(), "");
  // What was written before the failure stays.
  EXPECT_EQ(readFile(dir.path() / "SESSION.LOG"), std::string(200, 'a'));
  log.close();
  EXPECT_EQ(readFile(dir.path() / "SESSION.LOG"), std::string(200, 'a'));
}

}  // namespace
}  // namespace varlin
