/*
 * Checks the pure calculations behind the curses display, without opening a terminal: which rows
 * of the PC screen fit, and how an attribute byte becomes a monochrome style or a pair of colours.
 * In that byte the low three bits are the foreground, bit 3 makes it bright, bits 4 to 6 are the
 * background and bit 7 is blink.
 */
#include "platform/screen/curses_frontend.h"

#include <gtest/gtest.h>

namespace varlin {
namespace {

// The PC screen is 25 by 80. A terminal of 24 rows is accepted with one row hidden: rows 0 to 23
// show until the cursor reaches row 24, then the window starts at row 1. With fewer than 24 rows
// or 80 columns nothing is shown.
TEST(CursesScreenWindow, WhichRowsTheTerminalShows) {
  const struct {
    int rows, cols, cursorRow;
    ScreenWindow expected;
  } cases[] = {
      {25, 80, 0, {true, 0, 25}},
      {25, 80, 24, {true, 0, 25}},
      {50, 132, 24, {true, 0, 25}},
      {24, 80, 0, {true, 0, 24}},
      {24, 80, 23, {true, 0, 24}},
      {24, 80, 24, {true, 1, 24}},
      {24, 200, 24, {true, 1, 24}},
      {23, 80, 0, {false, 0, 0}},
      {25, 79, 0, {false, 0, 0}},
      {0, 0, 0, {false, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(screenWindow(c.rows, c.cols, c.cursorRow), c.expected)
        << c.rows << "x" << c.cols << " cursor on row " << c.cursorRow;
}

// Blink is ignored, so 0xF0 reads like 0x70. Foreground 1 means underline, and black on black
// hides the text even with the bright bit, as in 0x08. A coloured background, as in 0x1F, becomes
// reverse.
TEST(CursesCellStyle, MonochromeReadingOfAttributes) {
  const struct {
    std::uint8_t attr;
    CellStyle expected;
  } cases[] = {
      {0x07, {}},
      {0x70, {.reverse = true}},
      {0xF0, {.reverse = true}},
      {0x0F, {.bold = true}},
      {0x87, {}},
      {0x01, {.underline = true}},
      {0x09, {.bold = true, .underline = true}},
      {0x00, {.hidden = true}},
      {0x08, {.hidden = true}},
      {0x1F, {.reverse = true, .bold = true}},
  };
  for (const auto& c : cases) EXPECT_EQ(cellStyle(c.attr), c.expected) << int(c.attr);
}

// The PC has blue in bit 0 and red in bit 2, ECMA-48 the other way round, so those bits are
// swapped. For 0x4E the background 4 becomes 1, and the foreground 6 becomes 3 plus 8 for bright,
// giving 11. A terminal with 8 colours has no 11, so it gets 3 and bold.
TEST(CursesCellColours, ThePcsColoursOnAColourTerminal) {
  const struct {
    std::uint8_t attr;
    int colours;
    CellColours expected;
  } cases[] = {
      // The program's own screens keep the terminal's colours.
      {0x07, 256, {}},
      {0x70, 256, {.reverse = true}},
      {0x0F, 256, {.bold = true}},
      {0x78, 8, {.bold = true, .reverse = true}},
      {0x87, 16, {}},
      {0xF0, 16, {.reverse = true}},
      // Colours, in ECMA-48's numbering.
      {0x04, 16, {.foreground = 1}},
      {0x01, 16, {.foreground = 4}},
      {0x06, 16, {.foreground = 3}},
      {0x03, 16, {.foreground = 6}},
      {0x17, 16, {.background = 4}},  // grey on blue: the terminal's own foreground
      {0x1F, 16, {.foreground = 15, .background = 4}},
      {0x1F, 8, {.background = 4, .bold = true}},
      {0x4E, 16, {.foreground = 11, .background = 1}},
      {0x4E, 8, {.foreground = 3, .background = 1, .bold = true}},
      {0x0C, 256, {.foreground = 9}},
      {0x08, 16, {.foreground = 8}},
      {0x08, 8, {.foreground = 0, .bold = true}},
      {0x27, 16, {.background = 2}},
      {0x65, 16, {.foreground = 5, .background = 3}},
      {0xC9, 16, {.foreground = 12, .background = 1}},  // blink is not shown
      // The same colour in front and behind hides the character.
      {0x00, 16, {.hidden = true}},
      {0x11, 16, {.background = 4, .hidden = true}},
      {0x77, 8, {.background = 7, .hidden = true}},
      {0x19, 16, {.foreground = 12, .background = 4}},  // bright on the normal colour shows
  };
  for (const auto& c : cases)
    EXPECT_EQ(cellColours(c.attr, c.colours), c.expected) << std::hex << int(c.attr) << " on " << std::dec << c.colours;
}

}  // namespace
}  // namespace varlin
