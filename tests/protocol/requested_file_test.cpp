// How a server reads the file specification of a GET request.

#include <gtest/gtest.h>

#include "protocol/requested_file.h"

namespace varlin {
namespace {

TEST(RequestedFile, ParsedAsTheDosServiceParsesAName) {
  struct Case {
    const char* text;
    std::uint8_t drive;
    const char* name;  // the 11 FCB characters
    bool wildcard;
    bool namesAPath;
  };
  const Case cases[] = {
      {"foo.txt", 0, "FOO     TXT", false, false},
      {"  ;,=+:.foo.txt", 0, "FOO     TXT", false, false},  // leading separators
      {"b:Data", 2, "DATA       ", false, false},
      {"*.txt", 0, "????????TXT", true, false},
      {"fo*.t*", 0, "FO??????T??", true, false},
      {"a?c.d", 0, "A?C     D  ", true, false},
      {"a#b.txt", 0, "A#B     TXT", false, false},
      {"longfilename.text", 0, "LONGFILETEX", false, false},  // the rest of each part dropped
      {"foo.txt bar", 0, "FOO     TXT", false, false},        // a blank ends the name
      {"foo|bar", 0, "FOO        ", false, false},
      {"foo\x01" "bar", 0, "FOO        ", false, false},
      {"", 0, "           ", false, false},
      {"1:foo", 0xFF, "FOO        ", false, false},  // no such drive letter
      {"../x", 0, "           ", false, true},
      {"/etc/passwd", 0, "           ", false, true},
      {"b:sub\\x", 2, "SUB\\X      ", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RequestedFile file = parseRequestedFile(c.text);
    EXPECT_EQ(file.drive, c.drive);
    EXPECT_EQ(std::string(file.name.begin(), file.name.end()), c.name);
    EXPECT_EQ(file.wildcard, c.wildcard);
    EXPECT_EQ(file.namesAPath, c.namesAPath);
  }
}

}  // namespace
}  // namespace varlin
