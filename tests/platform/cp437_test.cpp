#include "platform/screen/cp437.h"

#include <gtest/gtest.h>

namespace varlin {
namespace {

// Bytes that are control codes elsewhere, such as 0x0D and 0x1B, are expected as the symbols the
// PC screen draws for them.
TEST(Cp437Glyph, SpotChecks) {
  const struct {
    std::uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437Glyph(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437Glyph, AsciiIsItself) {
  // The range stops before 0x7F, which is drawn as a house and not as ASCII.
  for (int b = 0x20; b < 0x7F; ++b) {
    EXPECT_EQ(cp437Glyph(static_cast<std::uint8_t>(b)), static_cast<char32_t>(b));
    EXPECT_EQ(cp437Ascii(static_cast<std::uint8_t>(b)), static_cast<char>(b));
  }
}

TEST(Cp437Ascii, StandsInForLineDrawing) {
  EXPECT_EQ(cp437Ascii(0xC4), '-');
  EXPECT_EQ(cp437Ascii(0xB3), '|');
  EXPECT_EQ(cp437Ascii(0xC9), '+');
  EXPECT_EQ(cp437Ascii(0xDB), '#');
  EXPECT_EQ(cp437Ascii(0x00), ' ');
  EXPECT_EQ(cp437Ascii(0x01), '?');
}

TEST(Cp437UpperByte, IsTheWayBackForTheUpperHalf) {
  // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and never end the loop.
  for (int b = 0x80; b <= 0xFF; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(cp437UpperByte(cp437Glyph(byte)), byte) << b;
  }
  EXPECT_EQ(cp437UpperByte(U'A'), std::nullopt);
  EXPECT_EQ(cp437UpperByte(U'\u263A'), std::nullopt);  // a low-half symbol
  EXPECT_EQ(cp437UpperByte(U'\u20AC'), std::nullopt);  // euro sign: not in the set
  EXPECT_EQ(cp437UpperByte(U'\U0001F600'), std::nullopt);
}

TEST(Cp437ByteForGlyph, IsTheWayBackForEveryByteButNul) {
  // Byte 0x00 is left out because it shows the same blank as 0x20, and the way back can give just
  // one of them.
  for (int b = 0x01; b <= 0xFF; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(cp437ByteForGlyph(cp437Glyph(byte)), byte) << b;
  }
  // U+0000 and the controls are not glyphs; the space is 0x20, not 0x00.
  EXPECT_EQ(cp437ByteForGlyph(U' '), 0x20);
  EXPECT_EQ(cp437ByteForGlyph(U'\0'), std::nullopt);
  EXPECT_EQ(cp437ByteForGlyph(U'\x1B'), std::nullopt);
  EXPECT_EQ(cp437ByteForGlyph(U'\x7F'), std::nullopt);
  EXPECT_EQ(cp437ByteForGlyph(U'\u20AC'), std::nullopt);
  // Cut to 16 bits this would be U+263A, the glyph of byte 0x01, so the lookup must compare the
  // full code.
  EXPECT_EQ(cp437ByteForGlyph(U'\U0001263A'), std::nullopt);  // a low symbol's code + 0x10000
}

}  // namespace
}  // namespace varlin
