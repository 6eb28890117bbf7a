#include "terminal/key_definitions.h"

#include <algorithm>
#include <string>

namespace varlin {

namespace {

// A backslash and up to three octal digits are one byte (kept to 8 bits);
// a backslash without a digit after it is a NUL.
std::string decodeDefinition(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(text[i]);
      continue;
    }
    unsigned value = 0;
    for (int digits = 0; digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7';
         ++digits)
      value = (value * 8 + static_cast<unsigned>(text[++i] - '0')) & 0xFF;
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

}  // namespace

KeyDefinitions::Result KeyDefinitions::defineKey(std::uint16_t keyCode, std::string_view text) {
  const std::string bytes = decodeDefinition(text);
  const auto known = std::find(codes_.begin(), codes_.begin() + count_, keyCode);
  const bool isNew = known == codes_.begin() + count_;
  if (isNew && count_ == kMaxKeys) return Result::TooManyKeys;
  // A length byte, then the bytes; the store is never compacted, so a
  // redefinition takes fresh space too.
  if (bytes.size() > 0xFF || 1 + bytes.size() > kSpace - free_) return Result::NoRoom;

  const auto offset = static_cast<std::uint16_t>(free_);
  space_[free_] = static_cast<std::uint8_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), space_.begin() + free_ + 1);
  free_ += 1 + bytes.size();
  if (isNew) {
    codes_[count_] = keyCode;
    offsets_[count_] = offset;
    ++count_;
  } else {
    offsets_[static_cast<std::size_t>(known - codes_.begin())] = offset;
  }
  return Result::Stored;
}

std::optional<std::span<const std::uint8_t>> KeyDefinitions::find(std::uint16_t keyCode) const {
  const auto known = std::find(codes_.begin(), codes_.begin() + count_, keyCode);
  if (known == codes_.begin() + count_) return std::nullopt;
  const std::size_t offset = offsets_[static_cast<std::size_t>(known - codes_.begin())];
  return std::span<const std::uint8_t>(space_.data() + offset + 1, space_[offset]);
}

}  // namespace varlin
