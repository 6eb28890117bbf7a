/*
 * Keeps one running estimate of the time per character, which observed and overslept adjust and
 * sleepFor turns into a sleep.
 */
#include "protocol/character_pace.h"

#include <algorithm>

namespace varlin {

std::optional<CharacterPace::Duration> CharacterPace::sleepFor(std::size_t count) const {
  if (!perChar_ || count == 0) return std::nullopt;
  const auto chars = static_cast<long>(std::min(count, kChunkChars));
  const Duration sleep = *perChar_ * chars * 9 / 10;
  // At 100 µs a character, 20 characters give 1.8 ms and no sleep; 30 give 2.7 ms.
  if (sleep < kMinSleep) return std::nullopt;
  return sleep;
}

void CharacterPace::observed(std::size_t count, Duration took) {
  if (count == 0 || took <= Duration::zero()) return;
  const Duration sample = took / static_cast<long>(count);
  // From 100 µs, a 300 µs sample moves the pace only to 125 µs.
  if (!perChar_ || sample < *perChar_)
    perChar_ = sample;
  else
    perChar_ = std::min(sample, *perChar_ * 5 / 4);
  // Comes last so that a first sample, taken whole above, is bounded too.
  perChar_ = std::min(*perChar_, slowest_);
}

void CharacterPace::overslept() {
  if (!perChar_) return;
  perChar_ = *perChar_ * 3 / 4;
  ++oversleeps_;
}

}  // namespace varlin
