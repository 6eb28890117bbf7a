#pragma once
// How the PC's screen shows a character from the host: the code page 437
// byte that has its glyph; for a few characters the set lacks (rounded and
// heavy box drawing, curly quotes, dashes, a tick) the byte of the nearest
// glyph; otherwise the replacement glyph. And how many cells it takes as the
// host counts them: wide East Asian characters and emoji two (the glyph and
// a blank), combining marks and other zero-width characters none (they are
// not shown), so that what follows lands where the host put it.

#include <cstdint>

namespace varlin {

// The small black square: what a character the PC cannot show looks like.
inline constexpr std::uint8_t kReplacementGlyph = 0xFE;

struct ScreenGlyph {
  std::uint8_t byte = kReplacementGlyph;
  std::uint8_t width = 1;  // 0, 1 or 2 cells
  bool operator==(const ScreenGlyph&) const = default;
};

ScreenGlyph screenGlyph(char32_t codePoint);

}  // namespace varlin
