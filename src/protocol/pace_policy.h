#pragma once
// When a wait for a packet sleeps instead of waking at every batch the line
// delivers, and for how long. The pace itself is learnt in CharacterPace;
// this says which packets teach it, which waits may sleep on it, and when
// the next packet is due after an answer. The packet layer does the waits
// and tells how each ended.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/serial/serial_port.h"
#include "protocol/character_pace.h"

namespace varlin {

// How a wait for the line ended.
enum class LineWait { Other, OnLine, Slept };

class PacePolicy {
 public:
  using Clock = std::chrono::steady_clock;

  // What the waits of one packet's read have shown so far.
  class PacketRead {
   public:
    // `speculated`: the read began with a sleep until the packet was due.
    explicit PacketRead(bool speculated) : speculated_(speculated), slept_(speculated) {}

    // The characters a wait holds its wake-up for: the rest of the packet,
    // until a held wake-up has once run out. The first such wait starts
    // the clock on the rest.
    std::size_t toHold(std::size_t rest);
    // One sleep for the rest, or one for each chunk of it.
    bool maySleep() const { return maySleep_; }
    // After a sleep the last of the packet comes in a batch or two: waking
    // at the first costs less than holding the wake-up for all.
    bool mayHold() const { return !slept_; }
    // A wait that held its wake-up for `held` characters ended `how`;
    // `ranOut`: the hold ran out before they all came.
    void waited(LineWait how, std::size_t held, bool ranOut);

   private:
    friend class PacePolicy;
    bool speculated_;
    bool slept_;
    bool holdWakeUps_ = true;
    bool maySleep_ = true;
    // When the wait for the rest of the packet began, and for how many.
    std::optional<Clock::time_point> restSince_;
    std::size_t restCount_ = 0;
  };

  explicit PacePolicy(const SerialPort& port) : port_(port) {}

  // Before each packet's read: what was learnt of one line's pace, or at
  // one speed, says nothing of another's.
  void startRead();
  // How long the wait for the next `count` characters may sleep without
  // looking at the line; nothing while the pace is unknown.
  std::optional<Clock::duration> sleepFor(std::size_t count) const { return pace_.sleepFor(count); }

  // How the last wait for the line ended.
  void noteWait(LineWait how) { lastWait_ = how; }
  LineWait lastWait() const { return lastWait_; }

  // A packet went out; `nextAfterIt`: it went whole and the next packet
  // comes only once it has crossed (stop-and-wait).
  void packetSent(bool nextAfterIt, std::size_t chars);
  // When the answer to a packet that was slept through went, if the last
  // packet sent was one; asked once per read.
  std::optional<Clock::time_point> takeAnswerTime() { return std::exchange(answeredAt_, std::nullopt); }
  // The next packet is likely as long as that one, and due once the answer
  // sent at `answeredAt` has crossed the line and it has come back: how
  // long to sleep before looking at the line, if that is worth a wake-up.
  std::optional<Clock::duration> sleepUntilDue(Clock::time_point answeredAt) const;

  // The packet is whole, `chars` long: what its read showed of the pace.
  void packetWhole(const PacketRead& read, std::size_t chars);

  const CharacterPace& pace() const { return pace_; }

 private:
  void learn(const PacketRead& read);

  // A few characters say little: a batch may end just before them.
  static constexpr std::size_t kPaceSampleChars = 16;

  const SerialPort& port_;
  CharacterPace pace_;
  LineWait lastWait_ = LineWait::Other;
  std::uint64_t paceLine_ = 0;
  Clock::duration paceCharTime_{};
  // The last packet read, when it was slept through (0: it was not), and
  // when the answer to it went, and its length.
  std::size_t likeLast_ = 0;
  std::optional<Clock::time_point> answeredAt_;
  std::size_t answerChars_ = 0;
};

// Called for every packet: kept where the packet layer's calls can take
// them in.
inline std::size_t PacePolicy::PacketRead::toHold(std::size_t rest) {
  const std::size_t held = holdWakeUps_ ? rest : 0;
  if (held > 0 && !restSince_) {
    restSince_ = Clock::now();
    restCount_ = held;
  }
  return held;
}

inline void PacePolicy::PacketRead::waited(LineWait how, std::size_t held, bool ranOut) {
  if (how == LineWait::Slept) {
    slept_ = true;
    maySleep_ = held > CharacterPace::kChunkChars;
  }
  if (ranOut) holdWakeUps_ = false;
}

inline void PacePolicy::startRead() {
  const std::uint64_t line = port_.inputSource().generation;
  if (line == paceLine_ && port_.characterTime() == paceCharTime_) return;
  // A line may be slower than it says, but not by more than this.
  pace_.reset(4 * port_.characterTime());
  paceLine_ = line;
  paceCharTime_ = port_.characterTime();
  likeLast_ = 0;
  answeredAt_.reset();
}

inline void PacePolicy::packetSent(bool nextAfterIt, std::size_t chars) {
  answeredAt_.reset();
  if (!nextAfterIt || likeLast_ == 0) return;
  answeredAt_ = Clock::now();
  answerChars_ = chars;
}

inline void PacePolicy::packetWhole(const PacketRead& read, std::size_t chars) {
  // Whole when it was due: packets came shorter or sooner, which says
  // nothing of the pace, and the next is not foretold from this one.
  const bool wholeWhenDue = read.speculated_ && lastWait_ == LineWait::Slept;
  // A packet whose held wake-up ran out stood still on the way, and one
  // slept into shows only its tail: their times say nothing of the line's
  // pace.
  if (read.holdWakeUps_ && !read.speculated_) learn(read);
  likeLast_ = read.slept_ && read.holdWakeUps_ && !wholeWhenDue ? chars : 0;
}

}  // namespace varlin
