/*
 * Lets a command line depend on how the previous one went, and lets a script stop with a chosen
 * status. IF reads its condition, tests it against the outcome recorded for the line before, then
 * either runs the rest of the line through the same table and dispatch as the command loop or
 * swallows it as text. LEAVE empties the stack of command sources and, outside an interactive
 * session, sets the exit status and asks the loop to end.
 */
#include "commands/decision_commands.h"

#include <string_view>

#include "commands/command_table.h"
#include "commands/field_readers.h"
#include "program.h"
#include "terminal/awaited_texts.h"

namespace varlin {
namespace {

enum class Condition : std::uint16_t { Failure, Matched, Success };

constexpr std::string_view kMatchedHelp = " Number of the text that came, 1 for the first ";
constexpr std::string_view kMatchedError = "\r\n?Number of the text from 1 to 64";
constexpr std::string_view kSkippedHelp = " Command to run when the condition holds ";
constexpr std::string_view kLeaveHelp = " Exit status from 0 to 255, 1 when none is given ";
constexpr std::string_view kLeaveError = "\r\n?Exit status from 0 to 255";
constexpr unsigned kDefaultLeaveStatus = 1;
constexpr unsigned kMaxExitStatus = 255;

// LEAVE's operand: a number, or nothing, then the end of the line.
std::optional<unsigned> readLeaveStatus(Program& program) {
  Comnd& comnd = program.comnd;
  unsigned value = 0;
  bool digitSeen = false;
  for (;;) {
    const FieldChar fc = comnd.nextFieldChar();
    if (fc.kind == FieldKind::Interrupted) return std::nullopt;
    if (fc.kind == FieldKind::Plain && fc.ch >= '0' && fc.ch <= '9') {
      digitSeen = true;
      // Growth stops once the value passes 255, so extra digits can't wrap it back into range:
      // 2561 stays at 256 after its last digit and is refused below.
      if (value <= kMaxExitStatus) value = value * 10 + (fc.ch - '0');
      continue;
    }
    if (fc.kind == FieldKind::Break && fc.ch == '?') comnd.helpAndReparse(kLeaveHelp);
    // Escape (27) is the one break that does not end the number. After a separator nothing but the
    // end of the line may follow.
    const bool ended = (fc.kind == FieldKind::Break && fc.ch != 27) ||
                       (fc.kind == FieldKind::Separator && comnd.confirm());
    if (!ended || value > kMaxExitStatus) {
      program.print(kLeaveError);
      comnd.abandonCommand();
    }
    // digitSeen tells LEAVE 0, which gives 0, from a bare LEAVE, which gives 1.
    return digitSeen ? value : kDefaultLeaveStatus;
  }
}

}  // namespace

const KeywordTable& ifConditionTable() {
  static const KeywordTable table{
      {"FAILURE", static_cast<std::uint16_t>(Condition::Failure)},
      {"MATCHED", static_cast<std::uint16_t>(Condition::Matched)},
      {"SUCCESS", static_cast<std::uint16_t>(Condition::Success)},
  };
  return table;
}

bool ifCommand(Program& program) {
  Comnd& comnd = program.comnd;
  const auto condition = comnd.parseKeyword(ifConditionTable(), std::nullopt);
  if (!condition) return false;
  const CommandOutcome& previous = program.outcome.previous();
  bool holds = false;
  switch (static_cast<Condition>(*condition)) {
    case Condition::Success:
      holds = !previous.failed;
      break;
    case Condition::Failure:
      holds = previous.failed;
      break;
    case Condition::Matched: {
      const auto text = readNumberThenMore(program, 1, AwaitedTexts::kMaxTexts, kMatchedHelp, kMatchedError);
      if (!text) return false;
      // Texts are counted from 1, so IF MATCHED 2 holds when the second text of the INPUT came.
      holds = previous.matched == static_cast<int>(*text);
      break;
    }
  }
  program.outcome.heedPrevious();
  if (holds) {
    // IF is itself in this table, so conditions can be chained on one line: IF FAILURE IF MATCHED
    // 2 and so on, each calling this function again.
    const auto id = comnd.parseKeyword(mainCommandTable(), mainHelpText);
    if (!id) return false;
    return routineFor(static_cast<CommandId>(*id))(program);
  }
  // A command is parsed only as it runs: one that does not run is passed
  // over whole.
  program.outcome.passPreviousOn();
  const auto skipped = comnd.parseText(kSkippedHelp);
  if (!skipped) return false;
  // A condition with no command after it is an error even when the condition does not hold.
  if (skipped->find_first_not_of(' ') == std::string::npos) {
    program.print("\r\n?Invalid command or operand");
    comnd.abandonCommand();
  }
  return true;
}

bool leaveCommand(Program& program) {
  const auto status = readLeaveStatus(program);
  if (!status) return false;
  program.takeStack.clear();
  if (!program.interactive()) {
    program.outcome.leaveWith(static_cast<int>(*status));
    // The loop looks at this flag only after a command that returned true, hence the result below.
    program.exitRequested = 1;
  }
  return true;
}

}  // namespace varlin
