// DEFINE and DO typed at the prompt.

#include <gtest/gtest.h>

#include "support/console_reply.h"
#include "support/session.h"

namespace varlin {
namespace {

using testing::replyTo;
using testing::Session;

// The comma separates the commands of a body: the first one changes the flag, and the second one
// reports it.
TEST(MacroCommands, DefineThenDoRunsEachCommand) {
  Session s("define x set bell off,status\rdo x\r");
  s.program.run();
  EXPECT_EQ(s.program.flags.bellAfterTransfer, 0);
  EXPECT_NE(s.console().find("No bell after transfer"), std::string::npos);
  // The macro's commands run without prompts or echo.
  EXPECT_EQ(s.console().find("set bell off\r"), std::string::npos);
}

// Names match without regard to case, so X replaces x. The bell flag still being 1 shows that the
// old body did not run as well.
TEST(MacroCommands, RedefinitionRunsTheNewBody) {
  Session s("define x set bell off\rdefine X set timer on\rdo x\r");
  s.program.run();
  EXPECT_EQ(s.program.flags.bellAfterTransfer, 1);
  EXPECT_EQ(s.program.flags.packetTimer, 1);
}

// One blank after "prompt" separates it from its value, and the second belongs to the value, hence
// the leading blank in the result. The name is found as "lo" though it was defined as "Lo".
TEST(MacroCommands, BodyKeepsCaseAndBlanks) {
  Session s("define Lo set  prompt  Hi There\rdo lo\r");
  s.program.run();
  EXPECT_EQ(s.program.promptText, " Hi There");
}

// Redefinitions use up places too: 18 empty names, b and one more empty name make 20, though just
// two names differ. The next DEFINE is refused, so c is unknown to DO.
TEST(MacroCommands, TwentyFirstDefineIsRefusedEvenAfterRedefinitions) {
  // An empty name (the text starts with a blank) is the smallest entry, the
  // only one small enough for 20 to fit the name table.
  std::string typed;
  for (int i = 0; i < 18; ++i) typed += "define  set bell off\r";
  typed += "define b set timer on\rdefine  set warning off\rdefine c set debug on\rdo c\r";
  Session s(typed);
  s.program.run();
  EXPECT_EQ(replyTo(s.console(), "define c set debug on\r"), "?Too many macros");
  EXPECT_EQ(replyTo(s.console(), "do c\r"), "?Invalid command");
  EXPECT_EQ(s.program.macros.macroCount(), 20);
}

// The names a to s make nineteen, and s is still accepted. The refusal of z comes from the space
// for names, before the limit of 20 macros is reached.
TEST(MacroCommands, OneLetterNamesFillTheNameTableAtNineteen) {
  std::string typed;
  for (char name = 'a'; name < 'a' + 19; ++name) typed += std::string("define ") + name + " status\r";
  typed += "define z status\r";
  Session s(typed);
  s.program.run();
  EXPECT_EQ(replyTo(s.console(), "define s status\r"), "");
  EXPECT_EQ(replyTo(s.console(), "define z status\r"), "?No room in table for macro");
  EXPECT_EQ(s.program.macros.macroCount(), 19);
}

// The long text is "x " and 98 letters, 100 characters in all and one too many. IBM is known
// without a DEFINE, so "do ibm now" fails on the extra word and not on the name, and it is not
// part of the count.
TEST(MacroCommands, Refusals) {
  struct Case {
    std::string line;
    const char* reply;
  } cases[] = {
      {"define", "?Not confirmed"},
      {"define x " + std::string(98, 'b'), "?Macro definition too long"},  // 100 characters
      {"do nothing", "?Invalid command"},
      {"do ibm now", "?Not confirmed"},
      {"do", "?Invalid command or operand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Session s(c.line + "\r");
    s.program.run();
    EXPECT_EQ(replyTo(s.console(), c.line + "\r"), c.reply);
    EXPECT_EQ(s.program.macros.macroCount(), 0);
  }
}

// "x set prompt " has 13 characters, and 86 more make 99, the most that fits. The complaint about
// the prompt proves that the body was stored and run; the prompt itself keeps its default.
TEST(MacroCommands, LongestDefinitionFits) {
  const std::string text = "x set prompt " + std::string(86, 'p');  // 99 characters
  Session s("define " + text + "\rdo x\r");
  s.program.run();
  EXPECT_EQ(s.program.macros.macroCount(), 1);
  EXPECT_EQ(s.program.promptText, "Varlin-MS>");  // 86 is too long for a prompt
  EXPECT_NE(s.console().find("?Prompt too long"), std::string::npos);
}

// The question mark acts without a return. The names come out in capitals and in alphabetical
// order, not the order of definition, with IBM among them, in columns eight wide.
TEST(MacroCommands, DoQuestionMarkListsTheMacroNames) {
  Session s("define zeta status\rdefine alpha status\rdo ?");
  s.program.run();
  EXPECT_NE(s.console().find("do ? One of the following:\r\n        ALPHA   IBM     ZETA"),
            std::string::npos);
}

// Mark parity takes the eighth bit of each character, so eight-bit data needs the quote character.
// The handshake goes on while flow control goes off.
TEST(MacroCommands, DoIbmSetsItsSettings) {
  Session s("do ibm\r");
  s.program.run();
  const PortConfig& port = s.program.ports[0];
  EXPECT_EQ(s.program.flags.packetTimer, 1);
  EXPECT_EQ(port.parity, kParityMark);
  EXPECT_EQ(s.program.link.eightBitQuote, '&');
  EXPECT_EQ(port.localEcho, 1);
  EXPECT_EQ(port.handshake, 1);
  EXPECT_EQ(port.handshakeChar, 17);
  EXPECT_EQ(port.flowControl, 0);
  EXPECT_EQ(port.xoffChar, 0);
}

// The macro calls itself before its other command, so the levels pile up until the stack is full.
// The DO that finds no room is refused, and the levels already open then go on to "set bell off".
TEST(MacroCommands, DoWithAFullTakeStackSaysSo) {
  Session s("define m do m,set bell off\rdo m\r");
  s.program.run();
  EXPECT_NE(s.console().find("?No room in take stack to expand macro"), std::string::npos);
  // Every level still runs the rest of its body.
  EXPECT_EQ(s.program.flags.bellAfterTransfer, 0);
  // The refusal must not leave a level behind: the stack is empty again once the bodies have run
  // out.
  EXPECT_EQ(s.program.takeStack.takeDepth(), 0);
}

}  // namespace
}  // namespace varlin
