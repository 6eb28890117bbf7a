// Names as Linux has them (SET NAMES LITERAL): patterns against names, and
// a drive's directory searched by one.

#include "platform/files/name_pattern.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files/disk.h"

namespace varlin {
namespace {

TEST(NamePattern, Matches) {
  struct Case {
    const char* pattern;
    std::string name;
    bool matches;
  } cases[] = {
      {"firmware-v2.1.bin", "firmware-v2.1.bin", true},
      {"firmware-v2.1.bin", "Firmware-v2.1.bin", false},  // case counts
      {"*", "board-2026-12-19.log", true},
      {"*.log", "board-2026-12-19.log", true},
      {"*.log", "board.log.gz", false},
      {"*.*", "README", false},
      {"board-?\?\?\?-12-19.log", "board-2026-12-19.log", true},
      {"?", "", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYYcd", false},
      {"**x", "x", true},
      {"*", std::string(200, 'n'), true},
      {"n*n", std::string(200, 'n'), true},
      {"My Notes.txt", "My Notes.txt", true},
      // A leading dot is matched only by a leading dot.
      {"*", ".hidden", false},
      {"?hidden", ".hidden", false},
      {".*", ".hidden", true},
      {"*", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(nameMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  // Many stars against a long name that does not match end in time.
  EXPECT_FALSE(nameMatches("*a*a*a*a*a*a*a*a*a*b", std::string(255, 'a')));
}

TEST(NamePattern, PlainEntryNames) {
  for (const std::string& name : {std::string("a"), std::string("My Notes.txt"), std::string("..hidden"), std::string(255, 'x')})
    EXPECT_TRUE(isPlainEntryName(name)) << name;
  for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                  std::string("/"), std::string(256, 'x'), std::string("a\0b", 3)})
    EXPECT_FALSE(isPlainEntryName(name)) << name;
}

TEST(NamePattern, DriveSearchSeesEveryNameInByteOrder) {
  char pattern[] = "/tmp/varlin-names-XXXXXX";
  const std::filesystem::path dir = mkdtemp(pattern);
  for (const char* name : {"b-long-name.log", "A.LOG", "a.log", ".hidden.log", "notes", "x.log.old"})
    std::ofstream(dir / name) << name;
  std::filesystem::create_directory(dir / "sub.log");
  Disk disk(dir);
  std::vector<std::string> found;
  for (const DirEntry& entry : disk.searchNames(0, "*.log")) found.push_back(entry.hostName + (entry.isDirectory ? "/" : ""));
  // Case counts (A.LOG is no match), dot files are left out, a directory
  // is found as one.
  EXPECT_EQ(found, (std::vector<std::string>{"a.log", "b-long-name.log", "sub.log/"}));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace varlin
