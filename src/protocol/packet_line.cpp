#include "protocol/packet_line.h"

#include <cstring>

namespace varlin {

PacketLineCollector::Fed PacketLineCollector::feed(std::uint8_t c) {
  if (c == eol_) {
    if (length_ == 0 && skipped_ == 0) return Fed::Pending;  // an end of line alone is no line
    buf_[length_++] = c;
    return Fed::LineComplete;
  }
  if (length_ == 0 && c != soh_) {
    if (skipped_ != UINT32_MAX) ++skipped_;
    return Fed::Pending;
  }
  // One place is always left for the end of line: a character past the
  // limit drops the line.
  if (length_ == limit_ - 1) {
    reset();
    return Fed::Pending;
  }
  buf_[length_++] = c;
  return Fed::Pending;
}

std::size_t PacketLineCollector::charactersToComplete() const {
  if (length_ < 2) return 0;
  std::size_t total = 0;
  const std::size_t len = unchar(buf_[1]);
  if (len >= 3 && len <= kMaxLenField) {
    total = 3 + len;  // MARK, LEN, what LEN counts, EOL
  } else if (len == 0 && length_ >= 6 && unchar(buf_[4]) <= 94 && unchar(buf_[5]) <= 94) {
    total = kLongHeaderChars + unchar(buf_[4]) * 95u + unchar(buf_[5]) + 1;
  }
  if (total > limit_ || total <= length_) return 0;
  return total - length_;
}

PacketLineCollector::FedRun PacketLineCollector::feed(std::span<const std::uint8_t> run, std::uint8_t mask) {
  std::size_t i = 0;
  while (i < run.size()) {
    if (length_ > 0 && mask == 0xFF) {
      // Inside a line every character up to its end of line is kept as it
      // is, as far as the limit allows: copied at once, not judged one by one.
      const std::uint8_t* from = run.data() + i;
      const std::size_t span = std::min(run.size() - i, limit_ - 1 - length_);
      const void* eol = std::memchr(from, eol_, span);
      const std::size_t plain = eol ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(eol) - from) : span;
      std::memcpy(buf_.data() + length_, from, plain);
      length_ += plain;
      i += plain;
      if (i == run.size()) break;
    }
    // The end of line, a character at the limit, or one outside a line.
    if (feed(static_cast<std::uint8_t>(run[i] & mask)) == Fed::LineComplete) return {i + 1, Fed::LineComplete};
    ++i;
  }
  return {run.size(), Fed::Pending};
}

}  // namespace varlin
