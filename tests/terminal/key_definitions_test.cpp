// The key store: what a definition text decodes to, and the 200-key and
// 400-byte limits, past which a definition is refused and nothing changes.

#include <gtest/gtest.h>

#include <string>

#include "terminal/key_definitions.h"

namespace varlin {
namespace {

std::string definitionOf(const KeyDefinitions& keys, std::uint16_t keyCode) {
  const auto found = keys.find(keyCode);
  if (!found) return "<undefined>";
  return std::string(found->begin(), found->end());
}

TEST(KeyDefinitions, OctalEscapesDecode) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"dir\\15", "dir\r"},
      {"\\33[A", "\x1b[A"},
      {"\\1234", "S4"},                       // three digits at most
      {"ab\\", std::string("ab\0", 3)},       // a backslash at the end is a NUL
      {"\\x", std::string("\0x", 2)},         // and so is one without a digit
      {"\\8", std::string("\0" "8", 2)},      // 8 is no octal digit
      {"\\777", "\xff"},                      // kept to 8 bits
      {"\\\\", std::string("\0\0", 2)},
      {"", ""},                               // the key sends nothing
  };
  for (const auto& c : cases) {
    KeyDefinitions keys;
    ASSERT_EQ(keys.defineKey(59, c.text), KeyDefinitions::Result::Stored) << c.text;
    EXPECT_EQ(definitionOf(keys, 59), c.bytes) << c.text;
  }
}

TEST(KeyDefinitions, RedefinitionReplacesAndKeepsTheCount) {
  KeyDefinitions keys;
  keys.defineKey(14, "\x7f");
  keys.defineKey(59, "first");
  keys.defineKey(59, "second");
  EXPECT_EQ(keys.count(), 2u);
  EXPECT_EQ(definitionOf(keys, 59), "second");
  EXPECT_EQ(definitionOf(keys, 14), "\x7f");
  EXPECT_EQ(definitionOf(keys, 60), "<undefined>");
}

TEST(KeyDefinitions, TheTwoHundredAndFirstKeyIsRefused) {
  KeyDefinitions keys;
  for (std::uint16_t code = 1; code <= 200; ++code)  // one byte each, half the store
    ASSERT_EQ(keys.defineKey(code, ""), KeyDefinitions::Result::Stored) << code;
  EXPECT_EQ(keys.defineKey(201, "y"), KeyDefinitions::Result::TooManyKeys);
  EXPECT_EQ(keys.count(), 200u);
  EXPECT_EQ(definitionOf(keys, 201), "<undefined>");
  // Keys already in the table can still be redefined.
  EXPECT_EQ(keys.defineKey(200, "z"), KeyDefinitions::Result::Stored);
  EXPECT_EQ(definitionOf(keys, 200), "z");
}

TEST(KeyDefinitions, ADefinitionThatDoesNotFitChangesNothing) {
  KeyDefinitions keys;
  // 3 x (1 + 120) = 363 bytes used, 37 left.
  for (std::uint16_t code = 59; code < 62; ++code)
    ASSERT_EQ(keys.defineKey(code, std::string(120, 'a')), KeyDefinitions::Result::Stored);
  EXPECT_EQ(keys.defineKey(59, std::string(37, 'b')), KeyDefinitions::Result::NoRoom);
  EXPECT_EQ(keys.defineKey(62, std::string(37, 'b')), KeyDefinitions::Result::NoRoom);
  EXPECT_EQ(definitionOf(keys, 59), std::string(120, 'a'));
  EXPECT_EQ(definitionOf(keys, 62), "<undefined>");
  EXPECT_EQ(keys.count(), 3u);
  // The length counts decoded bytes: "\\33" x 12 + "x" is 13 bytes and fills
  // the store to its last byte.
  std::string escaped;
  for (int i = 0; i < 12; ++i) escaped += "\\33";
  EXPECT_EQ(keys.defineKey(62, escaped + "x" + std::string(23, 'c')), KeyDefinitions::Result::Stored);
  EXPECT_EQ(definitionOf(keys, 62), std::string(12, '\x1b') + "x" + std::string(23, 'c'));
  EXPECT_EQ(keys.defineKey(63, ""), KeyDefinitions::Result::NoRoom);
}

}  // namespace
}  // namespace varlin
