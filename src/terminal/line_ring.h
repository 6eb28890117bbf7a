#pragma once
// A bounded ring of saved screen lines, 120 lines of 80 cells: the lines
// scrolled off the top of the terminal screen, and the lines pushed down
// while looking back. When full, a push overwrites the oldest line.

#include <array>
#include <cstddef>

#include "platform/screen/video.h"

namespace varlin {

class LineRing {
 public:
  static constexpr std::size_t kSlots = 120;
  using Line = Video::Row;

  void push(const Line& line);
  // The newest line, removed; false when the ring is empty.
  bool pop(Line& line);
  std::size_t count() const { return count_; }
  void clear() { count_ = 0; }

 private:
  std::array<Line, kSlots> slots_{};
  std::size_t current_ = kSlots - 1;
  std::size_t count_ = 0;
};

}  // namespace varlin
