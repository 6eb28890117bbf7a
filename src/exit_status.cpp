/*
 * Decides the run's exit status by moving each counted line's outcome into previous_ when the next
 * line begins; a failure there sets runFailed_ only once another outcome replaces it, which leaves
 * an IF time to heed it.
 */
#include "exit_status.h"

namespace varlin {

void ExitStatus::beginLine(std::uint64_t line) {
  if (line_ == line) {
    running_ = {};
    counted_ = false;
    return;
  }
  settleLine();
  line_ = line;
}

void ExitStatus::settleLine() {
  if (!counted_) {
    running_ = {};
    return;
  }
  if (unheededFailure(previous_)) runFailed_ = true;
  previous_ = running_;
  running_ = {};
  counted_ = false;
}

bool ExitStatus::failed() const {
  return unusableLine_ || runFailed_ || unheededFailure(previous_) || (counted_ && unheededFailure(running_));
}

int ExitStatus::status(bool endedByTypedExit) const {
  if (leaveStatus_) return *leaveStatus_;
  if (endedByTypedExit) return kSucceeded;
  if (unusableLine_) return kUnusableLine;
  return failed() ? kFailed : kSucceeded;
}

bool isRefusalMessage(std::string_view text) {
  const auto start = text.find_first_not_of("\r\n");
  // Text that begins with "?" without a line end before it does not count.
  if (start == std::string_view::npos || start == 0) return false;
  text.remove_prefix(start);
  return text.starts_with('?') && !text.starts_with("?Warning: ");
}

}  // namespace varlin
