#include "platform/screen/curses_frontend.h"

#include <gtest/gtest.h>

namespace varlin {
namespace {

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

}  // namespace
}  // namespace varlin
