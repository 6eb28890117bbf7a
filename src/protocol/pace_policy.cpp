#include "protocol/pace_policy.h"

namespace varlin {

std::optional<PacePolicy::Clock::duration> PacePolicy::sleepUntilDue(Clock::time_point answeredAt) const {
  const std::optional<Clock::duration> due = pace_.sleepFor(answerChars_ + likeLast_);
  if (!due) return std::nullopt;
  const Clock::duration sleep = answeredAt + *due - Clock::now();
  if (sleep < CharacterPace::kMinSleep) return std::nullopt;
  return sleep;
}

// What the last wait of a whole packet showed of the line's pace. A rest
// that took longer than a held wake-up would have waited stood still on the
// way (a character lost, the rest of the line only after the sender's
// time-out) and does not teach the pace.
void PacePolicy::learn(const PacketRead& read) {
  if (!read.restSince_ || !port_.linePaced()) return;
  if (lastWait_ == LineWait::Slept) pace_.overslept();
  if (lastWait_ != LineWait::OnLine || read.restCount_ < kPaceSampleChars) return;
  const Clock::duration took = Clock::now() - *read.restSince_;
  if (took <= port_.arrivalBound(read.restCount_)) pace_.observed(read.restCount_, took);
}

}  // namespace varlin
