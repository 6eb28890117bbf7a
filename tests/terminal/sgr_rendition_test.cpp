// SGR into the rendition, and the rendition into the PC attribute byte.

#include "terminal/sgr_rendition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varlin {
namespace {

// The parameters of "CSI text m": numbers between semicolons, empty as 0.
std::vector<std::uint16_t> paramsOf(const std::string& text) {
  std::vector<std::uint16_t> params;
  if (text.empty()) return params;
  params.push_back(0);
  for (const char c : text) {
    if (c == ';')
      params.push_back(0);
    else
      params.back() = static_cast<std::uint16_t>(params.back() * 10 + (c - '0'));
  }
  return params;
}

std::uint8_t attributeAfter(const std::string& sgr, Rendition start = {}) {
  const std::vector<std::uint16_t> params = paramsOf(sgr);
  applySgr(start, params.data(), static_cast<int>(params.size()));
  return pcAttribute(start);
}

TEST(SgrRendition, AttributeBytes) {
  const struct {
    std::string sgr;
    std::uint8_t attribute;
  } cases[] = {
      {"", 0x07},
      {"0", 0x07},
      {"1", 0x0F},                 // bold is bright
      {"31", 0x04},                // red is the PC's 4
      {"32", 0x02}, {"33", 0x06}, {"34", 0x01}, {"35", 0x05}, {"36", 0x03}, {"37", 0x07}, {"30", 0x00},
      {"1;31", 0x0C},
      {"91", 0x0C},                // bright foreground
      {"91;1", 0x0C},
      {"44", 0x17},
      {"104", 0x17},               // bright backgrounds are the normal ones
      {"41;33", 0x46},
      {"4", 0x01},                 // underline: blue, as the monochrome attribute
      {"1;4", 0x09},
      {"4;31", 0x01},              // underline wins over the colour
      {"4;91", 0x09},              // keeping its brightness
      {"4;44", 0x11},
      {"7", 0x70},
      {"7;31", 0x40},
      {"7;1", 0x78},               // the brightness stays in front
      {"7;31;42", 0x42},
      {"7;4", 0x10},
      {"5", 0x87},
      {"5;7", 0xF0},
      {"1;4;5;7;31;44", 0x99},     // underline first, then the swap
      {"1;22", 0x07}, {"4;24", 0x07}, {"5;25", 0x07}, {"7;27", 0x07},
      {"31;39", 0x07}, {"44;49", 0x07},
      {"2;3;8;9;21;53", 0x07},     // not shown
      {"1;;31", 0x04},             // an empty parameter is 0: a reset
      {";", 0x07},
      {"38;5;1", 0x04},
      {"38;5;9", 0x0C},
      {"38;5;196", 0x0C},          // the nearest of the 16: bright red
      {"38;5;21", 0x01},           // blue
      {"38;5;244", 0x08},          // a grey: dark grey
      {"38;5;231", 0x0F},          // white
      {"48;5;2", 0x27},
      {"38;2;0;255;0", 0x0A},
      {"48;2;205;0;0", 0x47},
      {"38;5;196;4", 0x09},        // what follows an extended colour still counts
      {"38;5;300;1", 0x0F},        // out of range: the colour is left
      {"38;5", 0x07},              // cut short
      {"38;2;1;2", 0x07},
      {"38;9;1", 0x0F},            // an unknown kind takes one parameter
      {"58;5;3;4", 0x01},          // the underline colour's parameters skipped
      {"58;2;9;9;9;31", 0x04},
  };
  for (const auto& c : cases) EXPECT_EQ(attributeAfter(c.sgr), c.attribute) << "SGR " << c.sgr;
}

TEST(SgrRendition, ParametersApplyInOrderOnTheRenditionInForce) {
  Rendition r;
  r.bold = true;
  r.foreground = 2;
  EXPECT_EQ(attributeAfter("44", r), 0x1A);
  EXPECT_EQ(attributeAfter("0;44", r), 0x17);
  EXPECT_EQ(attributeAfter("", r), 0x07);
}

TEST(SgrRendition, ThePcsOwnCharacters) {
  Rendition r;
  const std::uint16_t on[] = {11}, off[] = {10}, colour[] = {38, 5, 11}, reset[] = {0};
  applySgr(r, on, 1);
  EXPECT_TRUE(r.pcCharacters);
  EXPECT_EQ(pcAttribute(r), 0x07);  // not an attribute
  applySgr(r, off, 1);
  EXPECT_FALSE(r.pcCharacters);
  applySgr(r, colour, 3);
  EXPECT_FALSE(r.pcCharacters);
  applySgr(r, on, 1);
  applySgr(r, reset, 1);
  EXPECT_FALSE(r.pcCharacters);
}

TEST(SgrRendition, BlanksTakeTheBackgroundAlone) {
  const struct {
    std::string sgr;
    std::uint8_t blank;
  } cases[] = {
      {"", 0x07}, {"1;4;5;7;31", 0x07}, {"44", 0x17}, {"104", 0x17}, {"7;31;42", 0x27}, {"48;5;3", 0x67},
  };
  for (const auto& c : cases) {
    Rendition r;
    const std::vector<std::uint16_t> params = paramsOf(c.sgr);
    applySgr(r, params.data(), static_cast<int>(params.size()));
    EXPECT_EQ(pcBlankAttribute(r), c.blank) << "SGR " << c.sgr;
  }
}

TEST(SgrRendition, NearestColours) {
  EXPECT_EQ(colourOf256(0), 0);
  EXPECT_EQ(colourOf256(15), 15);
  EXPECT_EQ(colourOf256(16), 0);     // the cube's black
  EXPECT_EQ(colourOf256(231), 15);   // and white
  EXPECT_EQ(colourOf256(232), 0);    // the darkest grey
  EXPECT_EQ(colourOf256(255), 7);    // the lightest: light grey, not white
  EXPECT_EQ(nearestColour(250, 250, 250), 15);
  EXPECT_EQ(nearestColour(200, 0, 200), 5);
  EXPECT_EQ(nearestColour(100, 100, 255), 12);
}

}  // namespace
}  // namespace varlin
