/*
 * Checks how a name received from the other side becomes the name a file is stored under. One path
 * forces it into an 8.3 name: convertNameChar judges single characters, settleIncomingName builds
 * the whole name, and findWarningRename looks for a free one when it is taken. The other path
 * keeps long names: isSafeReceivedName decides whether a name may stay as received, and
 * findLiteralWarningRename finds the free one. The rename functions learn what exists only through
 * a callback, so no test here touches a disk.
 */
#include "protocol/incoming_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>

namespace varlin {
namespace {

// The span only views the string's storage. A literal passed in makes a temporary string that
// lives to the end of the full expression, so the result may be used within the same call but not
// stored.
std::span<const std::uint8_t> asSpan(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// std::copy checks no lengths, so base and ext must fit the arrays of ShortFileName; positions
// beyond them keep what a new ShortFileName holds.
ShortFileName nameOf(const std::string& base, const std::string& ext, std::uint8_t drive = 0) {
  ShortFileName name;
  name.drive = drive;
  std::copy(base.begin(), base.end(), name.base.begin());
  std::copy(ext.begin(), ext.end(), name.ext.begin());
  return name;
}

TEST(ConvertNameChar, LegalAndIllegalCharacters) {
  const std::string kept = "09AZ$&#@!%'()-{}_^~`";
  for (char c : kept) {
    // New flags for each character, since a nameGiven set by an earlier one would hide which
    // character caused it.
    TransferFlags flags;
    EXPECT_EQ(convertNameChar(c, flags), c) << c;
    EXPECT_EQ(flags.nameGiven, 0) << c;
  }
  TransferFlags flags;
  EXPECT_EQ(convertNameChar('q', flags), 'Q');
  EXPECT_EQ(flags.nameGiven, 0) << "upper-casing alone is no conversion";
  for (int c : std::initializer_list<int>{' ', '.', ':', '/', '\\', '<', '>', '|', '*', '?', '+', 0, 13, 0x7F, 0x80, 0xE9}) {
    TransferFlags f;
    EXPECT_EQ(convertNameChar(static_cast<std::uint8_t>(c), f), 'X') << c;
    EXPECT_EQ(f.nameGiven, 1) << c;
  }
}

TEST(SettleIncomingName, ReceivedNames) {
  struct Case {
    const char* received;
    const char* settled;
    bool asForm;
  } cases[] = {
      {"foo.txt", "FOO.TXT", false},
      {"my file.c", "MYXFILE.C", true},
      {"VERYLONGNAME.TEXT", "VERYLONG.TEX", false},
      {"a.b.c", "A.BXC", true},
      {"C:\\DIR\\X.Y", "CXXDIRXX.Y", true},
      {"`quote`", "`QUOTE`", false},
      {"README", "README", false},
      {"/etc/passwd", "XETCXPAS", true},
      {"../../x", ".XXX", true},
      {"..", ".X", true},
  };
  for (const auto& c : cases) {
    TransferFlags flags;
    // Starting from OLD.NAM on drive 2 shows that nothing of the earlier name survives and that
    // the drive falls back to 0 when none was given. In the table the first dot splits the name
    // and later ones turn into X, so "a.b.c" gives A.BXC; cutting to 8 and 3 characters alone does
    // not set nameGiven.
    ShortFileName working = nameOf("OLD", "NAM", 2);
    settleIncomingName(asSpan(c.received), flags, working);
    EXPECT_EQ(dosName(working), c.settled) << c.received;
    EXPECT_EQ(working.drive, 0) << c.received;
    EXPECT_EQ(flags.nameGiven != 0, c.asForm) << c.received;
  }
}

TEST(SettleIncomingName, GivenDriveIsKeptAndGivenNameUsedAsItStands) {
  TransferFlags flags;
  flags.driveGiven = 1;
  ShortFileName working = nameOf("", "", 2);
  settleIncomingName(asSpan("data.bin"), flags, working);
  EXPECT_EQ(working, nameOf("DATA", "BIN", 2));

  // With nameGiven set the received name is ignored altogether: other.txt leaves NEW.DAT as it
  // was.
  flags.nameGiven = 1;
  working = nameOf("NEW", "DAT", 2);
  settleIncomingName(asSpan("other.txt"), flags, working);
  EXPECT_EQ(working, nameOf("NEW", "DAT", 2));
}

TEST(SettleIncomingName, NoNameEverLeavesTheDirectory) {
  // The fixed seed makes a failure repeatable. Lengths run from 0 to 19, so empty names are tried
  // too, and the dot stands twice in the alphabet to come up more often.
  std::mt19937 rng(9);
  const std::string alphabet = "./\\:aZ. ~\x01";
  for (int trial = 0; trial < 3000; ++trial) {
    std::string received(rng() % 20, ' ');
    for (char& c : received) c = alphabet[rng() % alphabet.size()];
    TransferFlags flags;
    ShortFileName working;
    settleIncomingName(asSpan(received), flags, working);
    const std::string name = dosName(working);
    ASSERT_EQ(name.find_first_of("/\\:"), std::string::npos) << received;
    ASSERT_NE(name, ".") << received;
    ASSERT_NE(name, "..") << received;
    ASSERT_LE(std::count(name.begin(), name.end(), '.'), 1) << received;
  }
}

TEST(WarningRename, AmpersandsFromTheEndOfTheBase) {
  const std::set<std::string> existing = {"FOO.TXT", "FO&.TXT"};
  auto exists = [&](const ShortFileName& n) { return existing.count(dosName(n)) != 0; };
  ShortFileName name = nameOf("FOO", "TXT");
  ASSERT_TRUE(findWarningRename(name, exists));
  EXPECT_EQ(dosName(name), "F&&.TXT");
  // The eleven character form has no dot and fills the base with blanks: three characters, five
  // blanks, then TXT.
  const auto form = elevenCharForm(name);
  EXPECT_EQ(std::string(form.begin(), form.end()), "F&&     TXT");
}

TEST(WarningRename, FullBaseAndExhaustion) {
  // A base of eight has no room to grow, so the ampersand replaces the H instead of being
  // appended.
  ShortFileName name = nameOf("ABCDEFGH", "");
  ASSERT_TRUE(findWarningRename(name, [](const ShortFileName&) { return false; }));
  EXPECT_EQ(dosName(name), "ABCDEFG&");

  // With every candidate taken, the search ends after one try per base character and leaves the
  // name as it was.
  std::vector<std::string> tried;
  name = nameOf("FOO", "TXT");
  EXPECT_FALSE(findWarningRename(name, [&](const ShortFileName& n) {
    tried.push_back(dosName(n));
    return true;
  }));
  EXPECT_EQ(tried, (std::vector<std::string>{"FO&.TXT", "F&&.TXT", "&&&.TXT"}));
  EXPECT_EQ(dosName(name), "FOO.TXT");

  // An empty base has no character to replace, so the search fails even though no name is taken.
  ShortFileName noBase = nameOf("", "TXT");
  EXPECT_FALSE(findWarningRename(noBase, [](const ShortFileName&) { return false; }));
}

// Under SET NAMES LITERAL a name is kept only when it is safe to store.
TEST(SafeReceivedName, KeptOrConverted) {
  // The name is a std::string because one case holds a zero byte, which would end a C string
  // early. The UTF-8 case is split into two literals, as the b and e after \x9C would otherwise be
  // read as more hex digits.
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"firmware-v2.1.bin", true},
      {"My Notes.txt", true},
      {"MixedCase.Data", true},
      {"a.b.c.d", true},
      {"name-", true},
      {"\xC3\x9C" "bersicht.txt", true},  // UTF-8 bytes are a name's own
      {std::string(255, 'n'), true},
      {std::string(256, 'n'), false},
      {"", false},
      {".", false},
      {"..", false},
      {".hidden", false},
      {"-rf", false},
      {"a/b", false},
      {"/etc/passwd", false},
      {"..\\..\\x", false},
      {"a\\b", false},
      {std::string("a\0b", 3), false},
      {"tab\there", false},
      {"line\r\n", false},
      {"del\x7F", false},
      {"esc\x1B[2J", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSafeReceivedName(asSpan(c.name)), c.safe) << c.name;
}

TEST(LiteralWarningRename, AmpersandsFromTheEndOfTheBaseBeforeTheLastDot) {
  struct Case {
    std::string name;
    std::set<std::string> existing;
    std::optional<std::string> renamed;
  } cases[] = {
      {"firmware-v2.1.bin", {}, "firmware-v2.&.bin"},
      {"firmware-v2.1.bin", {"firmware-v2.&.bin"}, "firmware-v2&&.bin"},
      {"README", {}, "READM&"},
      {"notes.", {}, "note&."},
      {"take&", {}, "tak&&"},  // its own name again is no new one
      {"ab.c", {"a&.c", "&&.c"}, std::nullopt},
  };
  // Only the last dot ends the base, so an earlier one can be overwritten: firmware-v2.1 becomes
  // firmware-v2.& and then firmware-v2&&.
  for (const Case& c : cases) {
    auto exists = [&](const std::string& n) { return c.existing.count(n) != 0; };
    EXPECT_EQ(findLiteralWarningRename(c.name, exists), c.renamed) << c.name;
  }
}

}  // namespace
}  // namespace varlin
