#include "protocol/pace_policy.h"

namespace varlin {

std::size_t PacePolicy::PacketRead::toHold(std::size_t rest) {
  const std::size_t held = holdWakeUps_ ? rest : 0;
  if (held > 0 && !restSince_) {
    restSince_ = Clock::now();
    restCount_ = held;
  }
  return held;
}

void PacePolicy::PacketRead::waited(LineWait how, std::size_t held, bool ranOut) {
  if (how == LineWait::Slept) {
    slept_ = true;
    maySleep_ = held > CharacterPace::kChunkChars;
  }
  if (ranOut) holdWakeUps_ = false;
}

void PacePolicy::startRead() {
  const std::uint64_t line = port_.inputSource().generation;
  if (line == paceLine_ && port_.characterTime() == paceCharTime_) return;
  // A line may be slower than it says, but not by more than this.
  pace_.reset(4 * port_.characterTime());
  paceLine_ = line;
  paceCharTime_ = port_.characterTime();
  likeLast_ = 0;
  answeredAt_.reset();
}

void PacePolicy::packetSent(bool nextAfterIt, std::size_t chars) {
  answeredAt_.reset();
  if (!nextAfterIt || likeLast_ == 0) return;
  answeredAt_ = Clock::now();
  answerChars_ = chars;
}

std::optional<PacePolicy::Clock::duration> PacePolicy::sleepUntilDue(Clock::time_point answeredAt) const {
  const std::optional<Clock::duration> due = pace_.sleepFor(answerChars_ + likeLast_);
  if (!due) return std::nullopt;
  const Clock::duration sleep = answeredAt + *due - Clock::now();
  if (sleep < CharacterPace::kMinSleep) return std::nullopt;
  return sleep;
}

void PacePolicy::packetWhole(const PacketRead& read, std::size_t chars) {
  // Whole when it was due: packets came shorter or sooner, which says
  // nothing of the pace, and the next is not foretold from this one.
  const bool wholeWhenDue = read.speculated_ && lastWait_ == LineWait::Slept;
  // A packet whose held wake-up ran out stood still on the way, and one
  // slept into shows only its tail: their times say nothing of the line's
  // pace.
  if (read.holdWakeUps_ && !read.speculated_) learn(read);
  likeLast_ = read.slept_ && read.holdWakeUps_ && !wholeWhenDue ? chars : 0;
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
