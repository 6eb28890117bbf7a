#include "commands/dialogue_commands.h"

#include <span>
#include <string>
#include <string_view>

#include "commands/connect_command.h"
#include "commands/field_readers.h"
#include "program.h"
#include "terminal/awaited_texts.h"
#include "terminal/backslash_escapes.h"

namespace varlin {
namespace {

constexpr std::string_view kInputSecondsHelp = " Number of seconds to wait for the text, fractions allowed ";
constexpr std::string_view kInputTextHelp = " Text to wait for, or several: {login:} {Password:} ";
constexpr std::string_view kOutputHelp = " Text to send, \\15 or \\r for a carriage return ";
constexpr std::string_view kWaitHelp = " Number of seconds to wait, fractions allowed ";

// The line opened and the terminal's parameter block filled as CONNECT
// does; the port then stays open between commands, so that what the host
// says in between is there for the next INPUT.
bool openForDialogue(Program& program) {
  fillTermParams(program);
  if (!program.port.openPort()) return false;
  program.port.holdOpen();
  return true;
}

// A text in braces runs to the first "}" that no backslash stands before.
std::size_t closingBrace(std::string_view operand, std::size_t from) {
  for (std::size_t i = from; i < operand.size(); ++i) {
    if (operand[i] == '\\') {
      ++i;
    } else if (operand[i] == '}') {
      return i;
    }
  }
  return std::string_view::npos;
}

// INPUT's texts: the whole operand, or each text in braces with blanks
// between them; backslash escapes decoded. False after a message when the
// braces do not pair up or a text is empty.
bool readAwaitedTexts(Program& program, std::string_view operand, AwaitedTexts& texts) {
  const std::size_t first = operand.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    program.print("\r\n?No text to wait for");
    return false;
  }
  if (operand[first] != '{') {
    if (!texts.add(decodeBackslashes(operand, Escapes::ScriptText))) {
      program.print("\r\n?No text to wait for");
      return false;
    }
    return true;
  }
  for (std::size_t at = first; at < operand.size(); at = operand.find_first_not_of(' ', at)) {
    const std::size_t end = operand[at] == '{' ? closingBrace(operand, at + 1) : std::string_view::npos;
    if (end == std::string_view::npos) {
      program.print("\r\n?Texts to wait for go each in braces: {login:} {Password:}");
      return false;
    }
    if (!texts.add(decodeBackslashes(operand.substr(at + 1, end - at - 1), Escapes::ScriptText))) {
      program.print("\r\n?No text to wait for");
      return false;
    }
    at = end + 1;
  }
  return true;
}

}  // namespace

bool inputCommand(Program& program) {
  const auto seconds = readSeconds(program, kInputSecondsHelp);
  if (!seconds) return false;
  const auto operand = program.comnd.parseText(kInputTextHelp);
  if (!operand || !program.comnd.confirm()) return false;
  AwaitedTexts texts;
  if (!readAwaitedTexts(program, *operand, texts)) return true;
  if (!openForDialogue(program)) return false;
  const TerminalLoop::HostAnswer answer =
      program.terminal.awaitText(program.termParams, texts, Clock::now() + *seconds);
  program.port.closePort();
  switch (answer.how) {
    case TerminalLoop::Awaited::Came:
      program.outcome.noteMatch(answer.text);
      return true;
    case TerminalLoop::Awaited::Interrupted:
      program.print("^C");
      return false;
    case TerminalLoop::Awaited::TimedOut:
    case TerminalLoop::Awaited::LineLost:  // the port has said so
      program.noteFailure();
      return true;
  }
  return true;
}

bool outputCommand(Program& program) {
  const auto text = program.comnd.parseText(kOutputHelp);
  if (!text || !program.comnd.confirm()) return false;
  const std::string bytes = decodeBackslashes(*text, Escapes::ScriptText);
  if (!openForDialogue(program)) return false;
  const bool sent = program.terminal.typeText(
      program.termParams, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  program.port.closePort();
  // A line that went has been reported by the port.
  if (!sent && !program.port.lineLost()) program.print("\r\n?Unable to send the text to the host");
  if (!sent) program.noteFailure();
  return true;
}

bool waitCommand(Program& program) {
  const auto seconds = readSeconds(program, kWaitHelp);
  if (!seconds || !program.comnd.confirm()) return false;
  switch (program.pc.waitInScript(Clock::now() + *seconds)) {
    case WaitResult::Interrupt:
      program.onCtrlC();
      program.print("^C");
      return false;
    case WaitResult::EndOfInput:  // the wait itself failed
      program.noteFailure();
      return true;
    default:
      return true;
  }
}

}  // namespace varlin
