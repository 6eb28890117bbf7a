// The shared screen operations on the 80x25 screen.

#include <gtest/gtest.h>

#include "platform/screen/screen_ops.h"
#include "platform/screen/scripted_frontend.h"

namespace varlin {
namespace {

// Drives the screen operations and the console's text output on an in-memory screen, then reads
// back row text, cell attributes and the cursor. Each test that needs a screen builds its own, so
// nothing carries over. The console holds on to the video and frontend it is built from, so it is
// declared after them. Rows run from 0 to 24 and columns from 0 to 79.
struct Screen {
  ScriptedFrontend frontend;
  Video video;
  Console console{video, frontend};
};

TEST(ScreenOps, ClearToEolFromColumnZeroBlanksTheRow) {
  Screen s;
  s.console.print("hello world");
  s.video.setCursor(0, 0);
  clearToEol(s.video);
  EXPECT_EQ(s.video.rowText(0), "");
  EXPECT_EQ(s.video.cursorCol(), 0);
  s.console.print("abcdef");
  s.video.setCursor(0, 3);
  clearToEol(s.video);
  EXPECT_EQ(s.video.rowText(0), "abc");
  EXPECT_EQ(s.video.cursorCol(), 3);
}

TEST(ScreenOps, OverlayOfThreeLinesUsesFourReverseRows) {
  Screen s;
  showOverlay(s.video, "one\r\ntwo\r\nthree");
  // Three lines of text fill rows 0 to 2; row 3 is reversed as well, and row 4 is the first left
  // normal.
  for (int r = 0; r <= 3; ++r) {
    for (int c = 0; c < Video::kCols; ++c) ASSERT_EQ(s.video.cell(r, c).attr, kAttrReverse) << r;
  }
  EXPECT_EQ(s.video.cell(4, 0).attr, kAttrNormal);
  EXPECT_EQ(s.video.rowText(0), "one");
  EXPECT_EQ(s.video.rowText(2), "three");
  EXPECT_EQ(s.video.cursorRow(), 24);
  EXPECT_EQ(s.video.cursorCol(), 0);
}

TEST(ScreenOps, StatusLineMessageIsReverseOnRow24) {
  Screen s;
  s.video.setCursor(5, 5);
  statusLineMessage(s.video, s.console, "Help line");
  EXPECT_EQ(s.video.rowText(24), "Help line");
  EXPECT_EQ(s.video.cell(24, 79).attr, kAttrReverse);
  clearStatusLine(s.video);
  EXPECT_EQ(s.video.rowText(24), "");
  EXPECT_EQ(s.video.cell(24, 0).attr, kAttrNormal);
}

TEST(ScreenOps, FormatDecimal) {
  for (auto [value, text] : {std::pair<std::uint16_t, const char*>{65535, "65535"}, {0, "0"}, {10, "10"}}) {
    // Starting from "x" shows that the digits are appended: 10 gives "x10".
    std::string out = "x";
    formatDecimal(value, out);
    EXPECT_EQ(out, std::string("x") + text);
  }
}

TEST(ScreenOps, TeletypeWrapsAndScrollsAllRows) {
  Screen s;
  s.console.print("top");
  // 24 line feeds take the cursor from row 0 to row 24 without scrolling; the next one pushes
  // "top" off.
  for (int i = 0; i < 24; ++i) s.console.print("\r\n");
  EXPECT_EQ(s.video.rowText(0), "top");
  s.console.print("\r\nlast");
  EXPECT_EQ(s.video.rowText(0), "");
  EXPECT_EQ(s.video.rowText(24), "last");
  // Columns 78 and 79 take "a" and "b", so "c" wraps to row 4.
  s.video.setCursor(3, 78);
  s.console.print("abc");
  EXPECT_EQ(s.video.rowText(4), "c");
  s.video.setCursor(5, 0);
  s.console.print("a\tb");
  EXPECT_EQ(s.video.rowText(5), "a       b");
}

TEST(ScreenOps, NoDiskDrivesWarning) {
  Screen s;
  checkEquipment(s.console, true);
  EXPECT_EQ(s.frontend.consoleOutput(), "");
  checkEquipment(s.console, false);
  EXPECT_EQ(s.frontend.consoleOutput(), "\r\n?Warning: System has no disk drives");
}

}  // namespace
}  // namespace varlin
