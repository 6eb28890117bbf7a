// SET KEY and SHOW KEY at the prompt: the key code each form names, the
// bytes a definition stores, the refusals that change nothing, and the
// screen SHOW KEY leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/screen/key_table.h"
#include "support/console_reply.h"
#include "support/session.h"

namespace varlin {
namespace {

using testing::replyTo;
using testing::Session;

// The mark for an undefined key differs from an empty string, which is a valid definition that
// sends nothing.
std::string definitionOf(const Session& s, std::uint16_t keyCode) {
  const auto found = s.program.keyDefinitions.find(keyCode);
  if (!found) return "<undefined>";
  return std::string(found->begin(), found->end());
}

// A scan code is read up to the first character that is no digit, with blanks skipped: 59x and 5 9
// both name 59. The definition keeps its blanks, and a backslash at its end stores a NUL, so that
// expected string needs an explicit length.
TEST(SetKey, NamedKeysAndScanCodes) {
  const struct {
    const char* typed;  // the command line and the definition line
    std::uint16_t keyCode;
    std::string bytes;
  } cases[] = {
      {"set key f1\rdir\\15\r", 59, "dir\r"},
      {"set key f10\r\\33[A\r", 68, "\x1b[A"},
      {"set key backspace\r\\10\r", 14, "\b"},  // replaces the start-up DEL
      {"set key scan 596\rx\r", 596, "x"},      // Shift-F1
      {"set key scan 59x\rabc\r", 59, "abc"},
      {"set key scan 5 9\rabc\r", 59, "abc"},
      {"set key f1\rab\\\r", 59, std::string("ab\0", 3)},
      {"set key f1\r  two  blanks \r", 59, "  two  blanks "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The session is given its typing in advance, and run then works through both lines.
    Session s(c.typed);
    s.program.run();
    // Cuts the typing after its first CR, which leaves the command line alone without the
    // definition.
    const std::string line = std::string(c.typed).substr(0, std::string(c.typed).find('\r') + 1);
    // A match at position 0 means that the reply starts with the prompt; the definition echoed
    // after it is not compared here.
    EXPECT_EQ(replyTo(s.console(), line).rfind("Definition string: ", 0), 0u);
    EXPECT_EQ(definitionOf(s, c.keyCode), c.bytes);
    // Backspace is defined at start-up. Redefining it keeps the count at 1, and a new key makes it
    // 2.
    EXPECT_EQ(s.program.keyDefinitions.count(), c.keyCode == scan::kBackspace ? 1u : 2u);
  }
}

// A code that is missing, starts with a letter or exceeds 65535 gets the same answer as 0. The
// unknown key name and the extra word are refused before the definition prompt.
TEST(SetKey, RefusalsDefineNothing) {
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      {"set key scan 0\r", "?0 or null scan code not allowed"},
      {"set key scan\r", "?0 or null scan code not allowed"},
      {"set key scan x59\r", "?0 or null scan code not allowed"},
      {"set key scan 65536\r", "?0 or null scan code not allowed"},  // 16 bits
      {"set key f11\r", "?Invalid command"},
      {"set key f1 now\r", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Session s(c.line);
    s.program.run();
    EXPECT_EQ(replyTo(s.console(), c.line), c.reply);
    EXPECT_EQ(s.console().find("Definition string:"), std::string::npos);
    // The one key left is the start-up backspace.
    EXPECT_EQ(s.program.keyDefinitions.count(), 1u);
  }
}

TEST(SetKey, HelpAtTheDefinitionComesBackToItsOwnPrompt) {
  // The question mark acts at once, without a CR. It shows the help and does not become part of
  // the definition, which is only abc.
  Session s("set key f1\r?abc\r");
  s.program.run();
  EXPECT_EQ(s.row(4), "Definition string: ? Redefinition string for key");
  EXPECT_EQ(s.row(5), "Definition string: abc");
  EXPECT_EQ(definitionOf(s, 59), "abc");
}

TEST(SetKey, InACommandFileTheDefinitionIsTheNextLine) {
  Session s("take keys.tak\r");
  // The file must exist before run, because TAKE reads it there. The CR LF that ends a line stays
  // out of the definition; the CR stored for f1 comes from its \15.
  s.dir.write("keys.tak", "set key f1\r\ndir\\15\r\nset key f2\r\nls\r\n");
  s.program.run();
  EXPECT_EQ(definitionOf(s, 59), "dir\r");
  EXPECT_EQ(definitionOf(s, 60), "ls");
  EXPECT_EQ(s.console().find("Definition string:"), std::string::npos);  // take-echo is off
}

// What the program answered to a definition line, up to the next command
// prompt.
std::string replyToDefinition(const Session& s, const std::string& definition) {
  // Searching for the prompt together with the definition finds the right line among hundreds of
  // similar ones, provided the text is not used twice.
  const std::string shown = "Definition string: " + definition + "\r";
  const auto at = s.console().find(shown);
  if (at == std::string::npos) return "<line not echoed>";
  std::string reply = s.console().substr(at + shown.size());
  // Without a following prompt find returns npos, and erase would throw on that; min turns it into
  // the end of the string, so nothing is cut.
  reply.erase(std::min(reply.size(), reply.find("\r\nVarlin-MS>")));
  // Takes off the line end before the message, so "\r\n?No room" compares as "?No room".
  return reply.rfind("\r\n", 0) == 0 ? reply.substr(2) : reply;
}

TEST(SetKey, TheLimitsRefuseWithAMessageAndChangeNothing) {
  {
    // Backspace and 199 more keys of one byte each: 200 keys in 400 bytes.
    std::string typed;
    // Codes 1000 to 1198 are 199 keys. Each takes its one character and one byte more, as
    // backspace does.
    for (int code = 1000; code < 1199; ++code) typed += "set key scan " + std::to_string(code) + "\rx\r";
    typed += "set key scan 2000\rnew\rset key backspace\rredefined\r";
    Session s(typed);
    s.program.run();
    // Both limits are reached at this point, and the message is the one about the number of keys,
    // so that limit is tested first.
    EXPECT_EQ(replyToDefinition(s, "new"), "?Too many keys defined, at most 200");
    EXPECT_EQ(replyToDefinition(s, "redefined"), "?No room in store for key definition");
    EXPECT_EQ(s.program.keyDefinitions.count(), 200u);
    EXPECT_EQ(definitionOf(s, 2000), "<undefined>");
    // The refused redefinition must leave the old DEL in place: releasing its 2 bytes would not
    // make room for the 10 needed.
    EXPECT_EQ(definitionOf(s, scan::kBackspace), "\x7f");
    EXPECT_EQ(definitionOf(s, 1198), "x");
  }
  {
    // Backspace's 2 bytes and three of 121: 35 bytes left.
    const std::string long120(120, 'a');
    std::string typed;
    for (const char* key : {"f1", "f2", "f3"}) typed += std::string("set key ") + key + "\r" + long120 + "\r";
    // 2 + 3 x 121 = 365 of the 400 bytes are used. 35 characters need 36 bytes and are refused; 34
    // need exactly the 35 that are left.
    typed += "set key f4\r" + std::string(35, 'b') + "\r";
    typed += "set key f5\r" + std::string(34, 'c') + "\r";
    Session s(typed);
    s.program.run();
    EXPECT_EQ(replyToDefinition(s, std::string(35, 'b')), "?No room in store for key definition");
    EXPECT_EQ(definitionOf(s, 62), "<undefined>");
    EXPECT_EQ(definitionOf(s, 63), std::string(34, 'c'));  // fills the store exactly
    // Backspace, f1, f2, f3 and f5; the refused f4 does not count.
    EXPECT_EQ(s.program.keyDefinitions.count(), 5u);
  }
}

// The rows below the last "Press key:".
std::string shownForKey(const Session& s) {
  const std::string screen = s.screen();
  const auto at = screen.rfind("Press key:\n");
  if (at == std::string::npos) return "<no Press key>";
  return screen.substr(at + 11);
}

// The key is named by its scan code, so the letter a shows 30 and an empty definition, and
// Shift-F1 shows 596, the number SET KEY SCAN takes for it.
TEST(ShowKey, ShowsTheKeyCodeAndTheDefinition) {
  const struct {
    const char* typed;  // before SHOW KEY
    KeyEvent key;
    const char* shown;
  } cases[] = {
      {"", {scan::kBackspace, 0x08, 0}, "  Scan code: 14\n  Definition: \\177\n\nVarlin-MS>\n"},
      {"set key f1\rdir\\15\r", {scan::kF1, 0, 0}, "  Scan code: 59\n  Definition: dir\\15\n\nVarlin-MS>\n"},
      {"set key scan 596\rx\r", {scan::kShiftF1, 0, kShiftLeft}, "  Scan code: 596\n  Definition: x\n\nVarlin-MS>\n"},
      {"", {0x1E, 'a', 0}, "  Scan code: 30\n  Definition:\n\nVarlin-MS>\n"},
      // CR LF is a line end; a lone CR, the last one too, and other control
      // characters and DEL are octal.
      {"set key f2\ra\\15\\12b\\0\\33\\15x\\177\\15\r", {scan::kF1 + 1, 0, 0},
       "  Scan code: 60\n  Definition: a\nb\\0\\33\\15x\\177\\15\n\nVarlin-MS>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Session s(std::string(c.typed) + "show key\r");
    // Queued as a key event instead of typed text, because SHOW KEY needs the scan code and shift
    // state. It must be in place before run.
    s.frontend.typeKey(c.key);
    s.program.run();
    EXPECT_EQ(shownForKey(s), c.shown);
  }
}

// The extra word is refused before any key is waited for, so no key is queued here.
TEST(ShowKey, NeedsAConfirmedLine) {
  Session s("show key now\r");
  s.program.run();
  EXPECT_EQ(replyTo(s.console(), "show key now\r"), "?Not confirmed");
  EXPECT_EQ(s.console().find("Press key:"), std::string::npos);
}

}  // namespace
}  // namespace varlin
