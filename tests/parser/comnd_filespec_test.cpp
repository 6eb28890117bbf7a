// File specifications, confirmation and free text through the parser.

#include <gtest/gtest.h>

#include "support/session.h"

namespace varlin {
namespace {

using testing::Session;

// ok is false until a parse returns true, so input that runs out in the middle of a parse counts
// as a failure.
struct SpecResult {
  bool ok = false;
  FileSpec spec;
};

// Parses one file specification from the session's typed text. Typed text without a closing CR
// ends in ComndInputEnded, which is caught here so that the caller can still look at the line and
// the screen.
SpecResult parseSpec(Session& s, bool emptyOk = false, bool noWildcards = false) {
  SpecResult result;
  try {
    s.program.comnd.runFromPrompt("Varlin-MS>", [&] {
      // Both switches are set inside the callback, so they are in place for each call of it, just
      // before the parse they apply to.
      s.program.comnd.emptyOk = emptyOk;
      s.program.comnd.wildcardForbidden = noWildcards;
      result.ok = s.program.comnd.parseFileSpec(result.spec, "\r\nFile spec help");
      // Only emptyOk is put back here. wildcardForbidden is left as the parser leaves it, and the
      // test of illegal specifications checks that it has been cleared.
      s.program.comnd.emptyOk = false;
      return 0;
    });
  } catch (const ComndInputEnded&) {
  }
  return result;
}

// The name is held as eight characters and three more for the extension, padded with blanks and
// without the dot: foo.txt is "FOO     TXT".
std::string name11(const FileSpec& spec) { return std::string(spec.name.begin(), spec.name.end()); }

// A "*" fills the rest of its field with "?", so r*.t* becomes R with seven of them and T with
// two, while "=" stands for a single "?". Drive 0 means none was typed and 2 is B. A bare "b:"
// passes only with emptyOk and then means all files, like *.*; in both of these nameGiven stays 0.
TEST(ComndFileSpec, LegalSpecifications) {
  struct Case {
    const char* typed;
    bool emptyOk;
    int drive;
    const char* name;
    int wildcard;
    int nameGiven;
  } cases[] = {
      {"foo.txt\r", false, 0, "FOO     TXT", 0, 1},
      {"*.*\r", false, 0, "???????????", 0xFF, 0},
      {"b:\r", true, 2, "???????????", 0xFF, 0},
      {"b:x.c\r", false, 2, "X       C  ", 0, 1},
      {"a=c.d\r", false, 0, "A?C     D  ", 0xFF, 1},
      {"abcdefgh.ijk\r", false, 0, "ABCDEFGHIJK", 0, 1},
      {"r*.t*\r", false, 0, "R???????T??", 0xFF, 1},
      {"foo \r", false, 0, "FOO        ", 0, 1},
      {"x.\r", false, 0, "X          ", 0, 1},
  };
  for (const Case& c : cases) {
    Session s(c.typed);
    const SpecResult r = parseSpec(s, c.emptyOk);
    EXPECT_TRUE(r.ok) << c.typed;
    EXPECT_EQ(r.spec.drive, c.drive) << c.typed;
    EXPECT_EQ(name11(r.spec), c.name) << c.typed;
    EXPECT_EQ(s.program.transfer.wildcard, c.wildcard) << c.typed;
    EXPECT_EQ(s.program.transfer.nameGiven, c.nameGiven) << c.typed;
  }
}

TEST(ComndFileSpec, CharacterRules) {
  // A grave accent loses bit 5 and becomes "@"; the listed punctuation stays.
  Session s("`$&#!.%'(\r");
  const SpecResult r = parseSpec(s);
  EXPECT_TRUE(r.ok);
  // Five characters come before the dot, so three blanks fill the name, and the three after it
  // fill the extension. The grave accent is 0x60, and without bit 5 (0x20) it is 0x40, the "@".
  EXPECT_EQ(name11(r.spec), "@$&#!   %'(");
}

// The limits are tested one past their end: nine characters in a name, four in an extension, two
// dots, two letters before the colon. "b:" is refused here only because emptyOk is off, and "="
// counts as a wildcard just as "*" does.
TEST(ComndFileSpec, IllegalSpecificationsFailWithTheirMessage) {
  struct Case {
    const char* typed;
    bool emptyOk;
    bool noWildcards;
    const char* message;
  } cases[] = {
      {".txt\r", false, false, "?Illegal input file spec"},
      {"a.b.c\r", false, false, "?Illegal input file spec"},
      {"abcdefghi\r", false, false, "?Illegal input file spec"},
      {"abc.defg\r", false, false, "?Illegal input file spec"},
      {"b:\r", false, false, "?Illegal input file spec"},
      {"ab:c\r", false, false, "?Illegal input file spec"},
      {"a/b\r", false, false, "?Illegal input file spec"},
      {"a\"b\r", false, false, "?Illegal input file spec"},
      {"q:foo\r", false, false, "?Invalid drive specificaton"},
      {"*.txt\r", false, true, "?Wildcard not allowed"},
      {"a=b\r", false, true, "?Wildcard not allowed"},
  };
  for (const Case& c : cases) {
    Session s(c.typed);
    // Set beforehand, so that the 0 expected below can only come from the failed parse clearing
    // it.
    s.program.transfer.driveGiven = 1;
    const SpecResult r = parseSpec(s, c.emptyOk, c.noWildcards);
    EXPECT_FALSE(r.ok) << c.typed;
    // Row 1 holds the prompt and the typed text, so the message is on the row under it.
    EXPECT_EQ(s.row(2), c.message) << c.typed;
    EXPECT_EQ(s.program.transfer.driveGiven, 0) << c.typed;
    EXPECT_EQ(s.program.transfer.nameGiven, 0) << c.typed;
    EXPECT_FALSE(s.program.comnd.wildcardForbidden) << c.typed;
  }
}

// Under SET NAMES LITERAL: the name as typed, case kept, any number of
// dots, blanks inside double quotes; "*" and "=" (for "?") wildcards.
TEST(ComndFileSpec, LiteralNames) {
  struct Case {
    const char* typed;
    bool emptyOk;
    bool noWildcards;
    bool ok;
    int drive;
    // Quotes are taken off wherever they stand, so b:"Mixed Case".Data gives one name with its
    // blank kept, while a blank outside quotes ends the name. Only the first colon splits off a
    // drive: a:b:c is drive 1 with the name "b:c". The names "." and ".." are refused, and quoting
    // does not help.
    const char* literal;  // or the message
  } cases[] = {
      {"firmware-v2.1.bin\r", false, false, true, 0, "firmware-v2.1.bin"},
      {"board-2026-12-19.log\r", false, false, true, 0, "board-2026-12-19.log"},
      {"\"My  Notes.txt\"\r", false, false, true, 0, "My  Notes.txt"},
      {"b:\"Mixed Case\".Data\r", false, false, true, 2, "Mixed Case.Data"},
      {"b:\r", true, false, true, 2, "*"},
      {"*.log\r", false, false, true, 0, "*.log"},
      {"data=.bin\r", false, false, true, 0, "data?.bin"},
      {"a:b:c\r", false, false, true, 1, "b:c"},
      {"name trailing\r", false, false, true, 0, "name"},
      {"a/b\r", false, false, false, 0, "?Illegal input file spec"},
      {"..\r", false, false, false, 0, "?Illegal input file spec"},
      {"\".\"\r", false, false, false, 0, "?Illegal input file spec"},
      {"q:name\r", false, false, false, 0, "?Invalid drive specificaton"},
      {"*.log\r", false, true, false, 0, "?Wildcard not allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Session s(c.typed);
    // Has to be set before the parse, since it decides which rules apply to the typed name.
    s.program.flags.literalNames = 1;
    const SpecResult r = parseSpec(s, c.emptyOk, c.noWildcards);
    EXPECT_EQ(r.ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(s.row(2), c.literal);
      continue;
    }
    EXPECT_TRUE(r.spec.isLiteral);
    EXPECT_EQ(r.spec.drive, c.drive);
    EXPECT_EQ(r.spec.literal, c.literal);
  }
}

// The "?" is answered and taken out of the line, which is shown again under a new prompt. The "o"
// typed after it then joins the "fo" from before, giving FOO.
TEST(ComndFileSpec, QuestionMarkShowsHelpAndTypingGoesOn) {
  Session s("fo?o\r");
  const SpecResult r = parseSpec(s);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(name11(r.spec), "FOO        ");
  EXPECT_EQ(s.row(1), "Varlin-MS>fo?");
  EXPECT_EQ(s.row(2), "File spec help");
  EXPECT_EQ(s.row(3), "Varlin-MS>foo");
}

// What was typed keeps its case and only the missing part is added, so "rea" becomes "reaDME.TXT".
// README.TXT and READER.TXT agree only as far as READ, so one letter is added and the bell rings.
// With no match the line stays as it was, and the bell rings too.
TEST(ComndFileSpec, EscCompletesFromTheDirectory) {
  {
    Session s("rea\x1b\r");
    s.dir.write("README.TXT", "x");
    s.dir.write("other.txt", "x");
    const SpecResult r = parseSpec(s);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(name11(r.spec), "README  TXT");
    // The completion is the directory's upper-case name.
    EXPECT_EQ(s.row(1), "Varlin-MS>reaDME.TXT");
  }
  {
    // Two candidates: their common beginning, and the bell.
    Session s("rea\x1b");
    s.dir.write("readme.txt", "x");
    s.dir.write("reader.txt", "x");
    const auto bells = s.pc.video.bells();
    // No CR was typed, so the parse stops when the input runs out. The result is of no use then,
    // and the line as completed is checked instead.
    parseSpec(s);
    EXPECT_EQ(s.program.comnd.line(), "reaD");
    EXPECT_EQ(s.pc.video.bells(), bells + 1);
  }
  {
    Session s("zz\x1b");
    s.dir.write("readme.txt", "x");
    const auto bells = s.pc.video.bells();
    parseSpec(s);
    EXPECT_EQ(s.program.comnd.line(), "zz");
    EXPECT_EQ(s.pc.video.bells(), bells + 1);
  }
}

TEST(ComndConfirm, EndsOfLine) {
  struct Case {
    const char* typed;
    bool confirmed;
  } cases[] = {{"\r", true}, {"   \r", true}, {"x\r", false}, {"\x1b\r", true}};
  for (const Case& c : cases) {
    // A first field, then the confirmation.
    Session s(std::string("a ") + c.typed);
    bool confirmed = false;
    try {
      s.program.comnd.runFromPrompt("P>", [&] {
        FileSpec spec;
        // This field must be parsed first: it takes the "a", and confirm() then judges only what
        // follows it. Blanks or an ESC before the CR do no harm, but an "x" does.
        s.program.comnd.parseFileSpec(spec, "");
        confirmed = s.program.comnd.confirm();
        return 0;
      });
    } catch (const ComndInputEnded&) {
    }
    EXPECT_EQ(confirmed, c.confirmed) << c.typed;
  }
}

TEST(ComndConfirm, QuestionMarkExplainsAndKeepsTheLine) {
  Session s("a ?\r");
  bool confirmed = false;
  try {
    s.program.comnd.runFromPrompt("P>", [&] {
      FileSpec spec;
      s.program.comnd.parseFileSpec(spec, "");
      confirmed = s.program.comnd.confirm();
      return 0;
    });
  } catch (const ComndInputEnded&) {
  }
  // confirm() goes on after its help and accepts the CR typed after the "?", so asking for help
  // does not spoil the command.
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(s.row(1), "P>a ? Confirm with carriage return");
  EXPECT_EQ(s.row(2), "P>a");
}

TEST(ComndText, KeepsBlanksAndAnswersALeadingQuestionMark) {
  Session s("?  two  words ? \r");
  // Stays empty if the input runs out before the text is complete; the comparison below then fails
  // without reading a missing value.
  std::optional<std::string> text;
  try {
    text = s.program.comnd.runFromPrompt("P>", [&] { return s.program.comnd.parseText(" Help here"); });
  } catch (const ComndInputEnded&) {
  }
  // Only the first "?" asks for help and is dropped. The later one is part of the text, as are the
  // blanks at both ends and between the words.
  EXPECT_EQ(text, "  two  words ? ");
  EXPECT_EQ(s.row(1), "P>? Help here");
  EXPECT_EQ(s.row(2), "P>  two  words ?");
}

}  // namespace
}  // namespace varlin
