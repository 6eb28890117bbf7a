/*
 * Builds the command's data field in place, the letter first and each argument appended at
 * length_.
 */
#include "protocol/generic_command.h"

#include <algorithm>

#include "protocol/wire.h"

namespace varlin {

GenericCommand::GenericCommand(std::uint8_t letter) { bytes_[0] = letter; }

std::size_t GenericCommand::roomForArgument() const {
  // The one taken off is the argument's length character: after the letter alone, 131 - 1 - 1
  // leaves 129.
  return length_ < kBufferSize ? kBufferSize - length_ - 1 : 0;
}

bool GenericCommand::addArgument(std::string_view text) {
  if (text.size() > roomForArgument()) return false;
  bytes_[length_++] = tochar(static_cast<std::uint8_t>(text.size()));
  std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(length_));
  length_ += text.size();
  return true;
}

}  // namespace varlin
