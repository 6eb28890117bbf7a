#include "platform/screen/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace varlin {
namespace {

constexpr std::array<char16_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr char32_t kHouse = 0x2302;

// The upper half sorted by character, for the way back.
struct Reverse {
  std::array<std::pair<char16_t, std::uint8_t>, 128> entries{};
  constexpr Reverse() {
    // Each character is paired with its byte because its position no longer tells the byte after
    // sorting: index 2 gives {0x00E9, 0x82}.
    for (int i = 0; i < 128; ++i)
      entries[i] = {kHigh[i], static_cast<std::uint8_t>(0x80 + i)};
    std::sort(entries.begin(), entries.end());
  }
};
constexpr Reverse kReverse;

// The symbols of 0x01-0x1F and the house, sorted by character.
struct ReverseLow {
  std::array<std::pair<char16_t, std::uint8_t>, 32> entries{};
  constexpr ReverseLow() {
    // Starts at 1 because byte 0x00 shares its glyph with the space, which must map back to 0x20.
    // The 31 symbols fill slots 0 to 30, leaving slot 31 for the house.
    for (int i = 1; i < 32; ++i) entries[i - 1] = {kLow[i], static_cast<std::uint8_t>(i)};
    entries[31] = {static_cast<char16_t>(kHouse), 0x7F};
    std::sort(entries.begin(), entries.end());
  }
};
constexpr ReverseLow kReverseLow;

template <typename Entries>
std::optional<std::uint8_t> lookUp(const Entries& entries, char32_t character) {
  // Without this test the cast would drop the high bits, and 0x100E9 would match 0x00E9 and give
  // 0x82.
  if (character > 0xFFFF) return std::nullopt;
  const auto key = static_cast<char16_t>(character);
  // Zero is the smallest byte, so the search lands on the entry for key if there is one.
  const auto it = std::lower_bound(entries.begin(), entries.end(), std::pair{key, std::uint8_t{0}});
  if (it == entries.end() || it->first != key) return std::nullopt;
  return it->second;
}

}  // namespace

char32_t cp437Glyph(std::uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return kHouse;
  return kHigh[byte - 0x80];
}

char cp437Ascii(std::uint8_t byte) {
  if (byte == 0) return ' ';
  if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
  const char32_t glyph = cp437Glyph(byte);
  // Box drawing U+2500..U+256C: horizontals, verticals, and the rest corners.
  switch (glyph) {
    // These four lie inside the corner range below, so they are tested first: 0xC4 is 0x2500 and
    // gives '-', while 0xC9 is 0x2554 and gives '+'.
    case 0x2500: case 0x2550: return '-';
    case 0x2502: case 0x2551: return '|';
    default: break;
  }
  if (glyph >= 0x2500 && glyph <= 0x256C) return '+';
  if (glyph >= 0x2580 && glyph <= 0x2593) return '#';
  if (glyph == 0x25A0) return '#';
  if (glyph == 0x00A0) return ' ';
  return '?';
}

std::optional<std::uint8_t> cp437UpperByte(char32_t character) {
  return lookUp(kReverse.entries, character);
}

std::optional<std::uint8_t> cp437ByteForGlyph(char32_t character) {
  // Settled first, so a space gives 0x20. Control characters and 0x7F fall through to the tables,
  // match no entry and give nothing.
  if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
  if (const auto upper = lookUp(kReverse.entries, character)) return upper;
  return lookUp(kReverseLow.entries, character);
}

}  // namespace varlin
