// Settling the local name of an incoming file from the name the other side
// sent, and the forms that name is then used in.
//
// Input: [flags][working drive][exists mask] then the received name.
//   flags bit 0: driveGiven, bit 1: nameGiven
//   exists mask: bit i answers the i-th question of the SET WARNING rename

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "platform/files/name_pattern.h"
#include "protocol/incoming_name.h"
#include "protocol/transfer_flags.h"

using namespace varlin;

namespace {

bool isLegal(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c != 0 && std::strchr(legalNameCharsDos2, c) != nullptr);
}

// Legal characters, then blanks to the end.
template <std::size_t N>
void checkField(const std::array<std::uint8_t, N>& field) {
  std::size_t i = 0;
  while (i < N && field[i] != ' ') FUZZ_CHECK(isLegal(field[i++]));
  while (i < N) FUZZ_CHECK(field[i++] == ' ');
}

void checkName(const ShortFileName& name) {
  checkField(name.base);
  checkField(name.ext);
  FUZZ_CHECK(baseLength(name) <= name.base.size());

  const std::string text = dosName(name);
  FUZZ_CHECK(text.size() <= 12);
  FUZZ_CHECK(text != "." && text != "..");
  FUZZ_CHECK(std::count(text.begin(), text.end(), '.') <= 1);
  for (const char c : text) FUZZ_CHECK(c != '/' && c != '\\' && c != ':' && c != '\0');

  const std::array<std::uint8_t, 11> form = elevenCharForm(name);
  FUZZ_CHECK(std::equal(name.base.begin(), name.base.end(), form.begin()));
  FUZZ_CHECK(std::equal(name.ext.begin(), name.ext.end(), form.begin() + 8));
  for (const std::uint8_t c : form) FUZZ_CHECK(c != '/' && c != '\\' && c != ':' && c != 0 && c != '.');
}

std::uint8_t upper(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c; }

// A name that already fits 8.3 in legal characters comes through as itself,
// raised to upper case, and is not flagged.
bool fitsAsIs(std::span<const std::uint8_t> received, std::string& expected) {
  const auto dot = std::find(received.begin(), received.end(), std::uint8_t{'.'});
  const std::size_t baseLen = static_cast<std::size_t>(dot - received.begin());
  const std::size_t extLen = dot == received.end() ? 0 : received.size() - baseLen - 1;
  if (baseLen == 0 || baseLen > 8 || extLen > 3) return false;
  expected.clear();
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (i == baseLen) {
      if (extLen > 0) expected += '.';
      continue;
    }
    const std::uint8_t c = upper(received[i]);
    if (!isLegal(c)) return false;
    expected += static_cast<char>(c);
  }
  return true;
}

// Under SET NAMES LITERAL: a name kept as it came is one plain entry of the
// drive's directory, and so is every name the WARNING rename tries.
void checkKeptName(std::span<const std::uint8_t> received, std::uint8_t existsMask) {
  if (!isSafeReceivedName(received)) return;
  const std::string name(received.begin(), received.end());
  FUZZ_CHECK(isPlainEntryName(name));
  FUZZ_CHECK(name.front() != '-' && name.front() != '.');
  FUZZ_CHECK(name.find('\\') == std::string::npos);
  for (const char c : name) FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127);
  unsigned asked = 0;
  const auto renamed = findLiteralWarningRename(name, [&](const std::string& candidate) {
    FUZZ_CHECK(isPlainEntryName(candidate) && candidate.size() == name.size());
    const bool exists = asked < 8 && ((existsMask >> asked) & 1);
    ++asked;
    return exists;
  });
  if (renamed) FUZZ_CHECK(*renamed != name && renamed->front() != '.' && renamed->front() != '-');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 3) return 0;
  const std::span<const std::uint8_t> received(bytes + 3, size - 3);
  checkKeptName(received, bytes[2]);

  for (const std::uint8_t c : received) {
    TransferFlags flags;
    const std::uint8_t converted = convertNameChar(c, flags);
    FUZZ_CHECK(isLegal(converted));
    FUZZ_CHECK(flags.nameGiven == (converted != upper(c) ? 1 : 0));
  }

  TransferFlags flags;
  flags.driveGiven = bytes[0] & 1;
  flags.nameGiven = (bytes[0] >> 1) & 1;
  ShortFileName working;
  working.drive = bytes[1];
  const TransferFlags flagsBefore = flags;
  const ShortFileName workingBefore = working;

  settleIncomingName(received, flags, working);
  FUZZ_CHECK(flags.driveGiven == flagsBefore.driveGiven);
  if (flagsBefore.nameGiven) {
    // The user's name stands.
    FUZZ_CHECK(flags.nameGiven == 1 && working == workingBefore);
    return 0;
  }
  FUZZ_CHECK(working.drive == (flagsBefore.driveGiven ? workingBefore.drive : 0));
  checkName(working);
  std::string expected;
  if (fitsAsIs(received, expected)) {
    FUZZ_CHECK(flags.nameGiven == 0);
    FUZZ_CHECK(dosName(working) == expected);
  }

  const ShortFileName settled = working;
  unsigned asked = 0;
  const bool renamed = findWarningRename(working, [&](const ShortFileName& candidate) {
    checkName(candidate);
    const bool exists = asked < 8 && ((bytes[2] >> asked) & 1);
    ++asked;
    return exists;
  });
  FUZZ_CHECK(asked <= baseLength(settled));
  if (!renamed) {
    FUZZ_CHECK(working == settled);
    return 0;
  }
  checkName(working);
  FUZZ_CHECK(working.drive == settled.drive && working.ext == settled.ext);
  FUZZ_CHECK(baseLength(working) == baseLength(settled));
  // '&' from the last character of the base back, the rest as it was.
  const std::size_t from = baseLength(settled) - asked;
  for (std::size_t i = 0; i < working.base.size(); ++i) {
    FUZZ_CHECK(working.base[i] == (i >= from && i < baseLength(settled) ? '&' : settled.base[i]));
  }
  return 0;
}
