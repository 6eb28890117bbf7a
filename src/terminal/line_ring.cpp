/*
 * Push moves the index before storing and pop moves it back after reading, so current_ marks the
 * newest line.
 */
#include "terminal/line_ring.h"

namespace varlin {

void LineRing::push(const Line& line) {
  current_ = (current_ + 1) % kSlots;
  slots_[current_] = line;
  if (count_ < kSlots) ++count_;
}

bool LineRing::pop(Line& line) {
  if (count_ == 0) return false;
  line = slots_[current_];
  current_ = (current_ + kSlots - 1) % kSlots;
  --count_;
  return true;
}

}  // namespace varlin
