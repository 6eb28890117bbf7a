#pragma once
// How the commands went, kept in one place: the outcome of each command,
// which IF reads, and the run's, which the process's exit status reports.
//
// Each command line that holds a command (its keyword was found, or it was
// refused) gets one outcome: failed when its routine reported failure, a
// refusal message was shown, a transfer did not complete, and so on. The
// run failed when a command failed and no IF looked at that failure: a
// script that tests an outcome deals with it itself (and can LEAVE with
// the status it wants). Blank lines and comments hold no command and leave
// the outcome as it was.
//
// Exit status: 0 when every command the program was given (on its command
// line, from a script's standard input, from the command files they run)
// succeeded, 1 when one failed, 2 when a line could not be used at all
// (whatever an IF made of it), or the status a LEAVE gave. An interactive
// session ended by an EXIT typed at the keyboard says 0, whatever went
// before: the user saw it all. (Usage errors give 2 and signals 128 + N
// before this is asked.)

#include <cstdint>
#include <optional>
#include <string_view>

namespace varlin {

struct CommandOutcome {
  bool failed = false;
  // Which of an INPUT's texts came, from 1; 0 for every other command.
  int matched = 0;
  // An IF has read it: a failure is the script's to deal with.
  bool heeded = false;
};

class ExitStatus {
 public:
  static constexpr int kSucceeded = 0;
  static constexpr int kFailed = 1;
  static constexpr int kUnusableLine = 2;

  // A command line begins. The same `line` again is the line parsed anew
  // after an edit or a help request: nothing of the try before counts.
  void beginLine(std::uint64_t line);
  // The line holds a command (its keyword was found).
  void commandFound() { counted_ = true; }
  // The command on the line did not do what it was asked (a transfer that
  // did not complete, a command refused with a message).
  void noteFailure() {
    running_.failed = true;
    running_.heeded = false;
    counted_ = true;
  }
  // The command needed a line that could not be opened.
  void noteUnusableLine() {
    unusableLine_ = true;
    noteFailure();
  }
  void noteMatch(int text) { running_.matched = text; }

  // The outcome of the command before the one on the line, for IF.
  const CommandOutcome& previous() const { return previous_; }
  void heedPrevious() { previous_.heeded = true; }
  // An IF whose condition does not hold hands the outcome it read on, so
  // that the next IF reads the same.
  void passPreviousOn() { running_ = previous_; }

  // LEAVE outside an interactive session: the run ends with this status.
  void leaveWith(int status) { leaveStatus_ = status; }

  // Some command failed and no IF took the failure in hand, or a line
  // could not be used.
  bool failed() const;
  int status(bool endedByTypedExit) const;

 private:
  // The line's outcome becomes the previous one once the next line holds a
  // command; the one it replaces counts for the run.
  void settleLine();
  static bool unheededFailure(const CommandOutcome& outcome) { return outcome.failed && !outcome.heeded; }

  std::optional<std::uint64_t> line_;
  CommandOutcome running_;
  bool counted_ = false;
  CommandOutcome previous_;
  bool runFailed_ = false;
  bool unusableLine_ = false;
  std::optional<int> leaveStatus_;
};

// A message that refuses a command: after its line ends it begins with "?",
// and is no start-up warning ("?Warning: ").
bool isRefusalMessage(std::string_view text);

}  // namespace varlin
