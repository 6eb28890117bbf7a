// The mode line's fixed layout and the two ways the escape character is named.

#include <gtest/gtest.h>

#include "terminal/mode_line.h"

namespace varlin {
namespace {

TermParams paramsWith(std::uint8_t escapeChar, std::uint8_t port, std::uint8_t speed,
                      std::uint8_t parity, bool localEcho) {
  TermParams params;
  params.escapeChar = escapeChar;
  params.port = port;
  params.speed = speed;
  params.parity = parity;
  params.set(TermParams::kLocalEcho, localEcho);
  return params;
}

TEST(ModeLine, ReadsEachFieldInItsPlace) {
  struct Case {
    TermParams params;
    const char* line;
  };
  const Case cases[] = {
      {paramsWith(0x1D, 1, 8, 2, false),
       "Esc chr: ^], Port: 1, Speed: 1200, Parity: None, Echo: Lcl, Type ^]? for Help"},
      {paramsWith('~', 0, 0, 3, true),
       "Esc chr:  ~, Port: 2, Speed: 45.5, Parity: Odd , Echo: Rem, Type  ~? for Help"},
      {paramsWith(0x01, 1, 13, 4, false),
       "Esc chr: ^A, Port: 1, Speed: 9600, Parity: Spc , Echo: Lcl, Type ^A? for Help"},
      {paramsWith(0x1D, 1, 1, 0, false),
       "Esc chr: ^], Port: 1, Speed:   50, Parity: Even, Echo: Lcl, Type ^]? for Help"},
      // 14 and 15 are in the speed table but have no name here; 0xFF is unknown.
      {paramsWith(0x1D, 1, 14, 1, false),
       "Esc chr: ^], Port: 1, Speed: Unk , Parity: Mark, Echo: Lcl, Type ^]? for Help"},
      {paramsWith(0x1D, 1, 0xFF, 2, false),
       "Esc chr: ^], Port: 1, Speed: Unk , Parity: None, Echo: Lcl, Type ^]? for Help"},
  };
  for (const Case& c : cases) {
    const std::string line = modeLine(c.params);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(line.size(), kModeLineLength);
  }
}

// Speeds the PC had no name for show by their number, or in Mbit/s from a
// million up, so the line never reaches the 80th column (a character there
// would scroll the screen).
TEST(ModeLine, FasterSpeedsShowTheirRateWithinTheRow) {
  struct Case {
    std::uint8_t speed;  // the baudIndex low byte
    std::uint32_t bitsPerSecond;
    const char* field;
  };
  const Case cases[] = {
      {14, 19200, "19200"},     {17, 115200, "115200"},   {0xFE, 999'999, "999999"},
      {23, 1'000'000, "1M"},    {24, 1'152'000, "1.15M"}, {0xFE, 250000, "250000"},
      {0xFE, 12'000'000, "12M"}, {0xFE, 10'500'000, "10.5M"}, {0xFE, 0, "Unk "},
  };
  for (const Case& c : cases) {
    TermParams params = paramsWith(0x1D, 1, c.speed, 2, false);
    params.bitsPerSecond = c.bitsPerSecond;
    const std::string line = modeLine(params);
    EXPECT_EQ(line, std::string("Esc chr: ^], Port: 1, Speed: ") + c.field +
                        ", Parity: None, Echo: Lcl, Type ^]? for Help");
    EXPECT_LE(line.size(), 79u) << line;
  }
}

TEST(ModeLine, EscapeCharacterNames) {
  EXPECT_EQ(escapeCharName(0x1D), "Control-]");
  EXPECT_EQ(escapeCharName(0x00), "Control-@");
  EXPECT_EQ(escapeCharName('~'), "~");
  EXPECT_EQ(escapeCharPair(0x1F), "^_");
  EXPECT_EQ(escapeCharPair(' '), "  ");
}

}  // namespace
}  // namespace varlin
