#pragma once
// How the run went, as the process's exit status: 0 when every command the
// program was given (on its command line, from a script's standard input,
// from the command files they run) succeeded, 1 when one failed, 2 when a
// line could not be used at all. An interactive session ended by an EXIT
// typed at the keyboard says 0, whatever went before: the user saw it all.
// (Usage errors give 2 and signals 128 + N before this is asked.)

#include <string_view>

namespace varlin {

class ExitStatus {
 public:
  static constexpr int kSucceeded = 0;
  static constexpr int kFailed = 1;
  static constexpr int kUnusableLine = 2;

  // A transfer that did not complete, a command refused with a message.
  void noteFailure() { failed_ = true; }
  // A command needed a line that could not be opened.
  void noteUnusableLine() { unusableLine_ = true; }
  bool failed() const { return failed_ || unusableLine_; }

  int status(bool endedByTypedExit) const {
    if (endedByTypedExit) return kSucceeded;
    if (unusableLine_) return kUnusableLine;
    return failed_ ? kFailed : kSucceeded;
  }

 private:
  bool failed_ = false;
  bool unusableLine_ = false;
};

// A message that refuses a command: after its line ends it begins with "?",
// and is no start-up warning ("?Warning: ").
bool isRefusalMessage(std::string_view text);

}  // namespace varlin
