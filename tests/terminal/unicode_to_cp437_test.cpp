// Characters from the host as the PC's screen shows them: the code page 437
// byte, the nearest glyph, or the replacement; and the cells each takes.

#include "terminal/unicode_to_cp437.h"

#include <gtest/gtest.h>

#include "platform/screen/cp437.h"

namespace varlin {
namespace {

// Holds screenGlyph to its results from two sides. The first test walks the PC's own bytes through
// cp437Glyph and back, so the two mappings must undo each other. The second gives characters
// outside that round trip, each with the byte and the number of cells expected: 1 for an ordinary
// glyph, 2 for a wide character, and byte 0 with 0 cells for one that shows nothing.
TEST(ScreenGlyph, EveryGlyphOfThePcIsItsOwnByte) {
  // The counter is an int because a std::uint8_t would wrap from 0xFF to 0 and the loop would
  // never end. Byte 0 stays out, since {0, 0} means "shows nothing" in the table below.
  for (int b = 0x01; b <= 0xFF; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(screenGlyph(cp437Glyph(byte)), (ScreenGlyph{byte, 1})) << b;
  }
}

// Neighbouring codes pin the edge of a range: U+1100 takes two cells and U+1160 one, so a wide
// block stretched by one code too many fails here. U+0007 gives nothing, though U+25CF gives the
// byte 0x07: a control is not the glyph that shares its number.
TEST(ScreenGlyph, CharactersTheSetLacks) {
  const struct {
    const char* name;
    char32_t character;
    ScreenGlyph expected;
  } cases[] = {
      {"rounded corner", U'\u256D', {0xDA, 1}},
      {"rounded corner, bottom right", U'\u256F', {0xD9, 1}},
      {"heavy horizontal", U'\u2501', {0xC4, 1}},
      {"heavy vertical", U'\u2503', {0xB3, 1}},
      {"heavy down and right", U'\u250F', {0xDA, 1}},
      {"mixed tee", U'\u2520', {0xC3, 1}},
      {"heavy cross", U'\u254B', {0xC5, 1}},
      {"dashed horizontal", U'\u2504', {0xC4, 1}},
      {"light left half line", U'\u2574', {0xC4, 1}},
      {"light up half line", U'\u2575', {0xB3, 1}},
      {"scan line 1", U'\u23BA', {0xC4, 1}},
      {"lower one eighth block", U'\u2581', {0xDC, 1}},
      {"left one eighth block", U'\u258F', {0xDD, 1}},
      {"curly quote", U'\u2019', {'\'', 1}},
      {"curly double quote", U'\u201C', {'"', 1}},
      {"em dash", U'\u2014', {'-', 1}},
      {"tick", U'\u2713', {0xFB, 1}},
      {"black circle", U'\u25CF', {0x07, 1}},
      {"black diamond", U'\u25C6', {0x04, 1}},
      {"euro sign: nothing near", U'\u20AC', {kReplacementGlyph, 1}},
      {"the replacement character", U'\uFFFD', {kReplacementGlyph, 1}},
      {"the last code", U'\U0010FFFF', {kReplacementGlyph, 1}},
      {"a CJK ideograph takes two cells", U'\u4E2D', {kReplacementGlyph, 2}},
      {"a Hangul syllable takes two cells", U'\uAC00', {kReplacementGlyph, 2}},
      {"full-width A", U'\uFF21', {kReplacementGlyph, 2}},
      {"an emoji takes two cells", U'\U0001F600', {kReplacementGlyph, 2}},
      {"the first wide block's first", U'\u1100', {kReplacementGlyph, 2}},
      {"just past it", U'\u1160', {kReplacementGlyph, 1}},
      {"combining acute: nothing", U'\u0301', {0, 0}},
      {"zero-width space: nothing", U'\u200B', {0, 0}},
      {"byte order mark: nothing", U'\uFEFF', {0, 0}},
      {"variation selector: nothing", U'\uFE0F', {0, 0}},
      {"a C1 control: nothing", U'\u0085', {0, 0}},
      {"a C0 control: nothing", U'\x07', {0, 0}},
      {"DEL: nothing", U'\x7F', {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(screenGlyph(c.character), c.expected) << c.name;
}

}  // namespace
}  // namespace varlin
