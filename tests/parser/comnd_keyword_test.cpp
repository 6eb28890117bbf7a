// Keyword parsing, help, completion and line editing at the main prompt, as
// the user sees them on the screen.

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "support/session.h"

namespace varlin {
namespace {

using testing::Session;

// Runs one keyword parse over the typed line; nothing when input ran out.
std::optional<std::uint16_t> parseMain(Session& s) {
  // Leaving through the exception and returning an empty optional look the same to the caller, so
  // EXPECT_FALSE(parseMain(s)) passes in both cases.
  try {
    // runFromPrompt runs the lambda again after a rejected line, so the flag is set inside the
    // lambda and holds for every pass, not just the first.
    return s.program.comnd.runFromPrompt("Varlin-MS>", [&] {
      s.program.comnd.emptyOk = true;
      auto v = s.program.comnd.parseKeyword(mainCommandTable(), mainHelpText);
      s.program.comnd.emptyOk = false;
      return v;
    });
  } catch (const ComndInputEnded&) {
    return std::nullopt;
  }
}

// parseKeyword returns the table's 16-bit value, so the enum has to be cast before the two can be
// compared.
std::uint16_t id(CommandId c) { return static_cast<std::uint16_t>(c); }

// An abbreviation need not be unique to be accepted: "c" gives CONNECT although CLOSE also starts
// with it, and "log" is LOG although LOGOUT continues it. QUIT shares the value of EXIT, so "q"
// expects Exit. The "sen?" case has no carriage return, because a question mark after an
// abbreviation with one match already settles the keyword, while "se?" in the next test fits three
// and lists them.
TEST(ComndKeyword, AbbreviationsAndExactMatches) {
  struct Case {
    const char* typed;
    CommandId expected;
  } cases[] = {
      {"c\r", CommandId::Connect},     {"cl\r", CommandId::Close},  {"co\r", CommandId::Connect},
      {"LOG\r", CommandId::Log},       {"logo\r", CommandId::Logout}, {"   stat\r", CommandId::Status},
      {"q\r", CommandId::Exit},        {"sen?", CommandId::Send},   {"SeT\r", CommandId::Set},
      {"exit\r", CommandId::Exit},     {"tak x\r", CommandId::Take},
      // The script commands took no abbreviation that meant something before.
      {"e\r", CommandId::Exit},        {"p\r", CommandId::Push},   {"g\r", CommandId::Get},
      {"h\r", CommandId::Help},        {"f\r", CommandId::Finish}, {"st\r", CommandId::Status},
      {"loc\r", CommandId::Local},      {"if\r", CommandId::If}, {"in\r", CommandId::Input},
      {"le\r", CommandId::Leave},      {"o\r", CommandId::Output}, {"w\r", CommandId::Wait},
  };
  // Each case gets its own session, so no typed bytes, line buffer or screen rows carry over from
  // the case before.
  for (const Case& c : cases) {
    Session s(c.typed);
    EXPECT_EQ(parseMain(s), id(c.expected)) << c.typed;
  }
}

// Row 0 stays blank and the first prompt is on row 1. After the list the prompt returns with the
// typed "se" but without the question mark, so the user can go on from there; here the input ends
// instead and the parse gives nothing.
TEST(ComndKeyword, QuestionMarkListsMatchingKeywords) {
  Session s("se?");
  EXPECT_FALSE(parseMain(s));
  EXPECT_EQ(s.row(1), "Varlin-MS>se? One of the following:");
  EXPECT_EQ(s.row(2), "        SEND    SERVER  SET");
  EXPECT_EQ(s.row(3), "Varlin-MS>se");
}

// With nothing typed before the question mark, the help text passed to parseKeyword is shown in
// place of the "One of the following:" list. A fresh prompt follows on row 10.
TEST(ComndKeyword, QuestionMarkAloneShowsTheHelpText) {
  Session s("?");
  EXPECT_FALSE(parseMain(s));
  EXPECT_EQ(s.row(1), "Varlin-MS>?");
  EXPECT_EQ(s.row(2), "BYE             CLOSE           CONNECT         DEFINE");
  EXPECT_EQ(s.row(3), "DELETE          DIRECTORY       DO              EXIT");
  EXPECT_EQ(s.row(4), "FINISH          GET             HELP            IF");
  EXPECT_EQ(s.row(5), "INPUT           LEAVE           LOCAL           LOG");
  EXPECT_EQ(s.row(6), "LOGOUT          OUTPUT          PUSH            QUIT");
  EXPECT_EQ(s.row(9), "STATUS          TAKE            WAIT");
  EXPECT_EQ(s.row(10), "Varlin-MS>");
}

// Only the missing part is added, in the table's capitals and with a blank after it: "sen" becomes
// "senD ". The typed letters keep their case. The same line then feeds parseText, which shows that
// the completed keyword is consumed and "foo" is left for the next field.
TEST(ComndKeyword, EscCompletesAUniqueAbbreviation) {
  // The literal is split because a hex escape takes all the hex digits that follow, and the "f" of
  // "foo" would be read as part of it.
  Session s("sen\x1b" "foo\r");
  // This stays empty if the input ends before parseText returns, and the comparison with "foo"
  // then fails.
  std::optional<std::string> text;
  try {
    text = s.program.comnd.runFromPrompt("Varlin-MS>", [&] {
      EXPECT_EQ(s.program.comnd.parseKeyword(mainCommandTable(), mainHelpText),
                id(CommandId::Send));
      return s.program.comnd.parseText("");
    });
  } catch (const ComndInputEnded&) {
  }
  EXPECT_EQ(text, "foo");
  EXPECT_EQ(s.row(1), "Varlin-MS>senD foo");
  EXPECT_EQ(s.program.comnd.line(), "senD foo\r");
}

TEST(ComndKeyword, EscOnAnAmbiguousAbbreviationRingsAndWaits) {
  Session s("se\x1b");
  // The count is taken before the parse, so the check measures the one ring the Esc causes and not
  // any earlier ones.
  const auto bells = s.pc.video.bells();
  EXPECT_FALSE(parseMain(s));
  EXPECT_EQ(s.pc.video.bells(), bells + 1);
  EXPECT_EQ(s.row(1), "Varlin-MS>se");
}

// The refused Esc leaves nothing behind in the line: "se" followed by "nd" must read as "send".
TEST(ComndKeyword, AmbiguityThenMoreLettersResolves) {
  Session s("se\x1bnd\r");
  EXPECT_EQ(parseMain(s), id(CommandId::Send));
}

// The list mixes two kinds of error: "i" fits both IF and INPUT, while "sendx" runs on past a
// whole keyword. Either way the message is on row 2 and the new prompt on row 3. The parse gives
// nothing because the pass after the error finds no more input.
TEST(ComndKeyword, ErrorsShowOneMessageAndAFreshPrompt) {
  struct Case {
    const char* typed;
    const char* message;
  } cases[] = {
      {"se\r", "?Invalid command"}, {"xyz\r", "?Invalid command"}, {"a\r", "?Invalid command"},
      {"i\r", "?Invalid command"},  {"l\r", "?Invalid command"},  {"lo\r", "?Invalid command"},
      {"sendx\r", "?Invalid command"}, {"logoutx\r", "?Invalid command"},
  };
  for (const Case& c : cases) {
    Session s(c.typed);
    EXPECT_FALSE(parseMain(s));
    EXPECT_EQ(s.row(2), c.message) << c.typed;
    EXPECT_EQ(s.row(3), "Varlin-MS>") << c.typed;
  }
}

// Two lines are entered, one empty and one of three blanks, so three prompts are expected: the
// first one and a fresh one after each line.
TEST(ComndKeyword, EmptyAndBlankLinesGiveAFreshPromptWithoutMessage) {
  Session s("\r   \r");
  EXPECT_FALSE(parseMain(s));
  EXPECT_EQ(s.screen(), "\nVarlin-MS>\nVarlin-MS>\nVarlin-MS>\n");
}

// No case ends with a carriage return, so the input runs out in the middle of the line and both
// the screen and the buffer can be looked at as the editing key left them. In "send foo  " Ctrl-W
// takes the trailing blanks together with the word, but keeps the blank after "send"; the row is
// compared without it.
TEST(ComndKeyword, EditingKeys) {
  struct Case {
    const char* typed;
    const char* row0;
    const char* line;
  } cases[] = {
      // Ctrl-W takes the last word away, and a new one goes in its place.
      {"send foo\x17" "bar", "Varlin-MS>send bar", "send bar"},
      {"send foo  \x17", "Varlin-MS>send", "send "},
      // Ctrl-U clears the line and shows the prompt again on the same row.
      {"set bell\x15", "Varlin-MS>", ""},
      {"sex\x7f" "t", "Varlin-MS>set", "set"},
      {"sex\b" "t", "Varlin-MS>set", "set"},
  };
  for (const Case& c : cases) {
    Session s(c.typed);
    // The result is ignored, since these lines are never finished and only their editing matters.
    parseMain(s);
    EXPECT_EQ(s.row(1), c.row0) << c.typed;
    EXPECT_EQ(s.program.comnd.line(), c.line) << c.typed;
  }
}

// There is nothing to delete, so the key must ring once and leave the prompt itself untouched.
TEST(ComndKeyword, BackspaceOrCtrlWOnAnEmptyLineRings) {
  for (const char* typed : {"\x7f", "\x17"}) {
    Session s(typed);
    const auto bells = s.pc.video.bells();
    parseMain(s);
    EXPECT_EQ(s.pc.video.bells(), bells + 1) << typed[0];
    EXPECT_EQ(s.row(1), "Varlin-MS>");
  }
}

// Ctrl-C has to make the parse return a failure. If it only restarted the prompt, the input would
// end, the exception would skip the assignment and "failed" would stay false. The interrupt is
// also recorded for the transfer code as the letter 'C'.
TEST(ComndKeyword, CtrlCShowsCaretCAndFails) {
  Session s("sen\x03");
  bool failed = false;
  try {
    failed = !s.program.comnd.runFromPrompt("Varlin-MS>", [&] {
      return s.program.comnd.parseKeyword(mainCommandTable(), mainHelpText).has_value();
    });
  } catch (const ComndInputEnded&) {
  }
  EXPECT_TRUE(failed);
  EXPECT_EQ(s.row(1), "Varlin-MS>sen^C");
  EXPECT_EQ(s.program.transfer.interruptRequest, 'C');
}

// The comment is echoed in full, but the buffer goes from the blank before the semicolon straight
// to the carriage return, so later fields can't read it as text.
TEST(ComndKeyword, CommentIsShownButNotKept) {
  Session s("help ; a comment\r");
  EXPECT_EQ(parseMain(s), id(CommandId::Help));
  EXPECT_EQ(s.row(1), "Varlin-MS>help ; a comment");
  EXPECT_EQ(s.program.comnd.line(), "help \r");
}

// Typing stops one short of kLineSize, because the last place is kept for the character that ends
// the line. Each refused character must ring, which gives the lower bound on the bells.
TEST(ComndKeyword, TheLineBufferRefusesThe129thCharacter) {
  std::string typed(200, 'x');
  Session s(typed);
  parseMain(s);
  EXPECT_EQ(s.program.comnd.line().size(), Comnd::kLineSize - 1);
  EXPECT_GE(s.pc.video.bells(), 200u - (Comnd::kLineSize - 1));
}

// In free text a "?" is a character of the text; in the last place of a
// full line it is one too many, like any other, and the line still ends.
TEST(ComndKeyword, AQuestionMarkInTextCannotTakeTheLastPlace) {
  // The text leaves two places. The first question mark takes one of them, the second is refused
  // with a bell, and the carriage return goes into the place kept for it, so the line ends at
  // exactly kLineSize characters.
  const std::string text(Comnd::kLineSize - 2, 'x');
  Session s(text + "??\r");
  std::optional<std::string> got;
  try {
    got = s.program.comnd.runFromPrompt("Varlin-MS>", [&] { return s.program.comnd.parseText(""); });
  } catch (const ComndInputEnded&) {
  }
  EXPECT_EQ(got, text + "?");
  EXPECT_EQ(s.program.comnd.line(), text + "?\r");
  EXPECT_GE(s.pc.video.bells(), 1u);
}

// An empty table can match nothing, so even a plain letter has to end in the usual message.
TEST(ComndKeyword, EmptyTableIsAnInvalidCommand) {
  Session s("x\r");
  const KeywordTable empty;
  int passes = 0;
  try {
    // The second pass reads on from the keyboard, which has ended.
    s.program.comnd.runFromPrompt("P>", [&] {
      // The increment comes after the comparison, so pass 0 gets the empty table and later passes
      // the main one.
      return s.program.comnd.parseKeyword(passes++ == 0 ? empty : mainCommandTable(), {});
    });
  } catch (const ComndInputEnded&) {
  }
  EXPECT_EQ(s.row(2), "?Invalid command");
}

// A known operation code gives true and prints nothing; 6 and 0 give false and print the message
// once each, which accounts for the two copies on the console.
TEST(ComndKeyword, InvalidOperationCode) {
  Session s;
  EXPECT_TRUE(s.program.comnd.invalidCall(kComndText));
  EXPECT_FALSE(s.program.comnd.invalidCall(6));
  EXPECT_FALSE(s.program.comnd.invalidCall(0));
  EXPECT_EQ(s.console(), "\r\n?Program error   Invalid COMND call\r\n?Program error   Invalid COMND call");
}

}  // namespace
}  // namespace varlin
