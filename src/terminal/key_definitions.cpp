/*
 * Stores each key's string in one byte array, found through two parallel arrays of key codes and
 * offsets. Every check in defineKey() comes before the first write, so a refusal leaves the store
 * as it was.
 */
#include "terminal/key_definitions.h"

#include <algorithm>
#include <string>

#include "terminal/backslash_escapes.h"

namespace varlin {

KeyDefinitions::Result KeyDefinitions::defineKey(std::uint16_t keyCode, std::string_view text) {
  const std::string bytes = decodeBackslashes(text, Escapes::KeyDefinition);
  const auto known = std::find(codes_.begin(), codes_.begin() + count_, keyCode);
  const bool isNew = known == codes_.begin() + count_;
  // A full table still accepts a new string for a key it already holds.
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

// A key defined as empty gives an empty span, not nullopt. The span points into space_, so it must
// not outlive this object.
std::optional<std::span<const std::uint8_t>> KeyDefinitions::find(std::uint16_t keyCode) const {
  const auto known = std::find(codes_.begin(), codes_.begin() + count_, keyCode);
  if (known == codes_.begin() + count_) return std::nullopt;
  const std::size_t offset = offsets_[static_cast<std::size_t>(known - codes_.begin())];
  return std::span<const std::uint8_t>(space_.data() + offset + 1, space_[offset]);
}

}  // namespace varlin
