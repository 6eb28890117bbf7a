/*
 * Matches host output against a list of texts through a ring of the last kMaxLength characters.
 * Each byte enters the ring first, then the texts are tried in the order they were added.
 */
#include "terminal/awaited_texts.h"

namespace varlin {

bool AwaitedTexts::add(std::string_view text) {
  if (text.empty() || text.size() > kMaxLength || texts_.size() == kMaxTexts) return false;
  texts_.emplace_back(text);
  return true;
}

int AwaitedTexts::feed(std::uint8_t c) {
  window_[end_] = c;
  end_ = (end_ + 1) % kMaxLength;
  if (filled_ < kMaxLength) ++filled_;
  for (std::size_t i = 0; i < texts_.size(); ++i)
    if (endsWith(texts_[i])) return static_cast<int>(i + 1);
  return 0;
}

bool AwaitedTexts::endsWith(const std::string& text) const {
  if (text.size() > filled_) return false;
  // Backwards from the newest character: most texts differ at their last.
  std::size_t at = end_;
  for (std::size_t i = text.size(); i-- > 0;) {
    // Adding kMaxLength - 1 steps back one cell without going below zero: from 0 it gives 126.
    at = (at + kMaxLength - 1) % kMaxLength;
    if (window_[at] != static_cast<std::uint8_t>(text[i])) return false;
  }
  return true;
}

}  // namespace varlin
