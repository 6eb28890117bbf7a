/*
 * Turns a received name into an 8.3 name or judges whether it may be kept as sent, and gives 8.3
 * names their text and 11-character forms. Base and extension are fixed fields padded with blanks,
 * so the text form trims trailing blanks while the 11-character form copies them.
 */
#include "protocol/incoming_name.h"

#include <cstring>

namespace varlin {

std::uint8_t convertNameChar(std::uint8_t c, TransferFlags& flags) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return c;
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
  // strchr also matches the terminating NUL, so 0 is ruled out first.
  if (c != 0 && std::strchr(legalNameCharsDos2, c) != nullptr) return c;
  flags.nameGiven = 1;
  return 'X';
}

void settleIncomingName(std::span<const std::uint8_t> receivedName, TransferFlags& flags, ShortFileName& working) {
  // Tested only on entry, since convertNameChar may set the same flag in the loops below.
  if (flags.nameGiven) return;
  ShortFileName name;
  name.drive = flags.driveGiven ? working.drive : 0;

  std::size_t i = 0;
  std::size_t stored = 0;
  // Base characters past the eighth are skipped unconverted, so they cannot set nameGiven.
  for (; i < receivedName.size() && receivedName[i] != '.'; ++i) {
    if (stored < name.base.size()) name.base[stored++] = convertNameChar(receivedName[i], flags);
  }
  if (i < receivedName.size()) {
    ++i;  // the first '.'
    // Only the first dot divides: "a.b.c" gives base A and extension BXC, the second dot becoming
    // X and setting nameGiven.
    for (stored = 0; i < receivedName.size() && stored < name.ext.size(); ++i) {
      name.ext[stored++] = convertNameChar(receivedName[i], flags);
    }
  }
  working = name;
}

bool isSafeReceivedName(std::span<const std::uint8_t> name) {
  if (name.empty() || name.size() > 255 || name[0] == '-' || name[0] == '.') return false;
  for (const std::uint8_t c : name)
    if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
  return true;  // "." and ".." begin with '.'
}

std::size_t baseLength(const ShortFileName& name) {
  std::size_t n = name.base.size();
  while (n > 0 && name.base[n - 1] == ' ') --n;
  return n;
}

std::string dosName(const ShortFileName& name) {
  std::string text(name.base.begin(), name.base.begin() + baseLength(name));
  std::size_t extLength = name.ext.size();
  while (extLength > 0 && name.ext[extLength - 1] == ' ') --extLength;
  if (extLength > 0) {
    text += '.';
    text.append(name.ext.begin(), name.ext.begin() + extLength);
  }
  return text;
}

std::array<std::uint8_t, 11> elevenCharForm(const ShortFileName& name) {
  std::array<std::uint8_t, 11> form{};
  std::copy(name.base.begin(), name.base.end(), form.begin());
  std::copy(name.ext.begin(), name.ext.end(), form.begin() + 8);
  return form;
}

}  // namespace varlin
