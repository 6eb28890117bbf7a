// A file written under a hidden name and given its own name once whole.

#include "platform/files/staged_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/disk.h"

namespace varlin {
namespace {

namespace fs = std::filesystem;

class StagedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/varlin-staged-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  UniqueFd directory() const { return UniqueFd(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }
  void write(const fs::path& path, const std::string& text) const { std::ofstream(path) << text; }
  std::string read(const fs::path& path) const {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A staged FOO.TXT holding "new".
  StagedFile staged() const {
    StagedFile file;
    EXPECT_EQ(file.create(directory(), "FOO.TXT"), 0);
    EXPECT_EQ(::write(file.fd(), "new", 3), 3);
    return file;
  }

  fs::path dir_;
};

TEST_F(StagedFileTest, WhileItIsWrittenItHasAHiddenNameNoSearchSees) {
  write(dir_ / "FOO.TXT", "old");
  StagedFile file = staged();
  EXPECT_EQ(file.hiddenName().front(), '.');
  EXPECT_FALSE(Disk::toFcbName(file.hiddenName()));
  EXPECT_EQ(entries(), (std::vector<std::string>{file.hiddenName(), "FOO.TXT"}));
  FcbName everything;
  everything.fill('?');
  Disk disk(dir_);
  EXPECT_EQ(disk.search(1, everything).size(), 1u);
  EXPECT_EQ(read(dir_ / "FOO.TXT"), "old");
  // A second one for the same name gets a name of its own.
  StagedFile other;
  ASSERT_EQ(other.create(directory(), "FOO.TXT"), 0);
  EXPECT_NE(other.hiddenName(), file.hiddenName());
}

// A name as long as a directory takes (SET NAMES LITERAL keeps ones of up
// to 255 bytes) is staged under a hidden name that fits as well.
TEST_F(StagedFileTest, ANameOfTheLongestLengthIsStagedAndSettled) {
  const std::string name(255, 'n');
  StagedFile file;
  ASSERT_EQ(file.create(directory(), name), 0);
  EXPECT_LE(file.hiddenName().size(), 255u);
  EXPECT_EQ(file.hiddenName().front(), '.');
  EXPECT_EQ(::write(file.fd(), "long", 4), 4);
  EXPECT_EQ(file.settle(false), 0);
  EXPECT_EQ(entries(), std::vector<std::string>{name});
  EXPECT_EQ(read(dir_ / name), "long");
}

TEST_F(StagedFileTest, SettlingGivesItItsName) {
  const struct {
    const char* what;
    const char* before;  // what FOO.TXT is before: "" none, "link", or a file's text
    bool replace;
    int error;
    std::optional<std::string> after;  // FOO.TXT's text afterwards
  } cases[] = {
      {"a new name", "", false, 0, "new"},
      {"a new name, replacing", "", true, 0, "new"},
      {"an existing file, replaced", "old", true, 0, "new"},
      {"an existing file, kept", "old", false, EEXIST, "old"},
      {"a symlink, replaced itself", "link", true, 0, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    const std::string before = c.before;
    const fs::path target = dir_ / "TARGET";
    if (before == "link") {
      write(target, "pointed at");
      fs::create_symlink(target, dir_ / "FOO.TXT");
    } else if (!before.empty()) {
      write(dir_ / "FOO.TXT", before);
    }
    StagedFile file = staged();
    EXPECT_EQ(file.settle(c.replace), c.error);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(read(dir_ / "FOO.TXT"), *c.after);
    if (c.error == 0) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "FOO.TXT")));
    }
    std::vector<std::string> expected{"FOO.TXT"};
    if (before == "link") {
      EXPECT_EQ(read(target), "pointed at");
      expected.push_back("TARGET");
    }
    EXPECT_EQ(entries(), expected) << "the hidden file is gone either way";
  }
}

TEST_F(StagedFileTest, DiscardingLeavesTheNameAsItWas) {
  write(dir_ / "FOO.TXT", "old");
  {
    StagedFile file = staged();
    file.discard();
    EXPECT_FALSE(file.isOpen());
  }
  {
    StagedFile dropped = staged();  // never settled: its end discards it
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"FOO.TXT"});
  EXPECT_EQ(read(dir_ / "FOO.TXT"), "old");
}

TEST_F(StagedFileTest, DiscardingRemovesOnlyTheFileItMade) {
  StagedFile file = staged();
  const std::string hidden = file.hiddenName();
  // Something else has been put under the hidden name meanwhile.
  fs::remove(dir_ / hidden);
  write(dir_ / hidden, "not ours");
  file.discard();
  EXPECT_EQ(read(dir_ / hidden), "not ours");
}

TEST_F(StagedFileTest, ACreateThatCannotBeMadeSaysWhy) {
  // The directory has gone since it was opened.
  fs::create_directory(dir_ / "GONE");
  UniqueFd gone(::open((dir_ / "GONE").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  fs::remove(dir_ / "GONE");
  StagedFile file;
  EXPECT_EQ(file.create(std::move(gone), "FOO.TXT"), ENOENT);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.settle(true), EBADF);
  EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace varlin
