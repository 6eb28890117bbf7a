#pragma once
// The PC's character set (code page 437): what each screen byte looks like,
// as a Unicode character a terminal can show, and the way back for typed
// characters.

#include <cstdint>
#include <optional>

namespace varlin {

// The glyph the PC shows for a screen byte. 0x00 shows blank, 0x01-0x1F and
// 0x7F show the PC's symbols (smileys, arrows, the house), since the screen
// holds bytes, not control codes.
char32_t cp437Glyph(std::uint8_t byte);

// A plain ASCII stand-in for the glyph, for terminals that cannot show
// Unicode: line drawing as - | + and blocks as #, other symbols as '?'.
char cp437Ascii(std::uint8_t byte);

// The byte 0x80..0xFF whose glyph is this character; nothing for characters
// outside the upper half (typed text above ASCII arrives as Unicode).
std::optional<std::uint8_t> cp437UpperByte(char32_t character);

// The screen byte whose glyph is this character over the whole set: ASCII
// 0x20-0x7E as themselves, the symbols of 0x01-0x1F, the house (0x7F) and
// the upper half. Nothing for a character the PC cannot show.
std::optional<std::uint8_t> cp437ByteForGlyph(char32_t character);

}  // namespace varlin
