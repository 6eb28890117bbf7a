#pragma once
// The 8.3 name of a file in transfer, and the settling of the local name of
// an incoming file from the name the other side sent.
//
// A received name never carries a drive, a directory or a path: ':', '/'
// and '\' are illegal characters like any other and become 'X', and '.'
// only divides base from extension, so no name made here can leave the
// drive's directory.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "protocol/transfer_flags.h"

namespace varlin {

struct ShortFileName {
  std::uint8_t drive = 0;  // 0 the default drive, 1 A:, 2 B:, ...
  std::array<std::uint8_t, 8> base = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::array<std::uint8_t, 3> ext = {' ', ' ', ' '};

  bool operator==(const ShortFileName&) const = default;
};

// Legal in a name besides letters and digits.
inline constexpr char legalNameCharsDos2[] = "$&#@!%'()-{}_^~`";

// Digits and upper-case letters stay, lower case is raised, the legal
// punctuation stays; anything else becomes 'X' and sets nameGiven, so that
// the name is shown in its AS form.
std::uint8_t convertNameChar(std::uint8_t c, TransferFlags& flags);

// Builds the working name from the received one unless the user gave a name
// (nameGiven); keeps the working drive only when driveGiven. The caller then
// shows the name (its AS form when nameGiven is now set) and clears
// driveGiven and nameGiven.
void settleIncomingName(std::span<const std::uint8_t> receivedName, TransferFlags& flags, ShortFileName& working);

// Under SET NAMES LITERAL a received name is kept as the sender gave it
// when it is safe to store: no '/', '\', NUL or control character, not
// "." or "..", not beginning with '-' or '.', at most 255 bytes. Any other
// is converted as settleIncomingName converts it.
bool isSafeReceivedName(std::span<const std::uint8_t> name);

// The SET WARNING rename of a name kept as it came, after the 8.3 one:
// '&' over the last character of the part before the last '.' (the whole
// name when it has none), then over the one before it, until
// `exists(candidate)` is false. Nothing when every candidate exists.
template <typename Exists>
std::optional<std::string> findLiteralWarningRename(const std::string& name, Exists&& exists) {
  const std::size_t dot = name.rfind('.');
  const std::size_t baseLength = dot == std::string::npos || dot == 0 ? name.size() : dot;
  std::string candidate = name;
  for (std::size_t k = baseLength; k >= 1; --k) {
    candidate[k - 1] = '&';
    // A name that ends in '&' already is no new name.
    if (candidate != name && !exists(candidate)) return candidate;
  }
  return std::nullopt;
}

// Characters of the base before its trailing blanks.
std::size_t baseLength(const ShortFileName& name);

// "BASE.EXT", or "BASE" with an empty extension; without the drive.
std::string dosName(const ShortFileName& name);

// The 8 base positions followed directly by the 3 of the extension.
std::array<std::uint8_t, 11> elevenCharForm(const ShortFileName& name);

// The SET WARNING rename: '&' into the last base position, then the one
// before it, keeping those already placed, until `exists(candidate)` is
// false. Answers true with `name` renamed, or false (name unchanged) when
// every candidate exists or the base is empty.
template <typename Exists>
bool findWarningRename(ShortFileName& name, Exists&& exists) {
  ShortFileName candidate = name;
  for (std::size_t k = baseLength(name); k >= 1; --k) {
    candidate.base[k - 1] = '&';
    if (!exists(candidate)) {
      name = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace varlin
