#pragma once
// What an INPUT waits for: one or more texts, any of which ends the wait
// once the host's output has just ended with it. Only as many of the last
// characters as the longest text has are kept, so a host that talks for
// ever grows nothing here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varlin {

class AwaitedTexts {
 public:
  // No command line holds a longer text, or more of them.
  static constexpr std::size_t kMaxLength = 127;
  static constexpr std::size_t kMaxTexts = 64;

  // False, and nothing changes, for an empty or too long text or one more
  // than kMaxTexts.
  bool add(std::string_view text);
  std::size_t count() const { return texts_.size(); }

  // The host's next character, as shown; the number (from 1) of the text
  // it completes, the first given when several end here, or 0.
  int feed(std::uint8_t c);

 private:
  bool endsWith(const std::string& text) const;

  std::vector<std::string> texts_;
  // The last characters, in a ring: `end_` is where the next one goes.
  std::array<std::uint8_t, kMaxLength> window_{};
  std::size_t end_ = 0;
  std::size_t filled_ = 0;
};

}  // namespace varlin
