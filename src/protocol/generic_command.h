#pragma once
// The data field of a generic-command packet (type G), before encoding: a
// subcommand letter, then each argument as a length character (its length
// + 32) followed by its characters. Assembled in the 131-byte command
// buffer of REMOTE; what does not fit there is refused, and what the packet
// cannot hold is cut when the field is encoded.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace varlin {

class GenericCommand {
 public:
  static constexpr std::size_t kBufferSize = 131;

  explicit GenericCommand(std::uint8_t letter);
  ~GenericCommand() { bytes_.fill(0); }  // a password may have been in it

  // False, with nothing added, when the argument would not fit.
  bool addArgument(std::string_view text);
  // The room an argument added now may have.
  std::size_t roomForArgument() const;

  std::uint8_t letter() const { return bytes_[0]; }
  std::span<const std::uint8_t> field() const { return {bytes_.data(), length_}; }

 private:
  std::array<std::uint8_t, kBufferSize> bytes_{};
  std::size_t length_ = 1;
};

}  // namespace varlin
