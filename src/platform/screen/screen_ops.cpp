/*
 * Composes screen operations from Video's scrolling, cursor and teletype calls, with text going
 * through Console in some of them. Blanking is a scroll by 0 lines, which Video takes as the whole
 * region and which leaves the cursor alone.
 */
#include "platform/screen/screen_ops.h"

#include <algorithm>

namespace varlin {

void clearScreen(Video& video) {
  video.scrollUp(0, 0, 0, Video::kRows - 1, Video::kCols - 1, kAttrNormal);
}

void cursorHome(Video& video) { video.setCursor(0, 0); }

void setCursor(Video& video, int row, int col) { video.setCursor(row, col); }

void clearToEol(Video& video) {
  const int row = video.cursorRow();
  video.scrollUp(0, row, video.cursorCol(), row, Video::kCols - 1, kAttrNormal);
}

void statusLineMessage(Video& video, Console& console, std::string_view text) {
  video.scrollUp(0, kStatusRow, 0, kStatusRow, Video::kCols - 1, kAttrReverse);
  video.setCursor(kStatusRow, 0);
  console.print(text);
}

void clearStatusLine(Video& video) {
  video.scrollUp(0, kStatusRow, 0, kStatusRow, Video::kCols - 1, kAttrNormal);
}

// BS only moves the cursor: the blank does the erasing and the second BS steps back over it.
void eraseLeft(Console& console) { console.print("\b \b"); }

void restartLine(Console& console, Video& video) {
  // CR goes first, since the clearing starts at the cursor's column.
  console.putChar('\r');
  clearToEol(video);
}

void showOverlay(Video& video, std::string_view text) {
  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  // The last row blanked is the line count itself, so two lines of text blank rows 0 to 2.
  video.scrollUp(0, 0, 0, std::min(lines, Video::kRows - 1), Video::kCols - 1, kAttrReverse);
  video.setCursor(0, 0);
  for (char c : text) {
    if (c == '\0') break;
    // This sets only the character, so the text shows in the reverse attribute laid down above.
    video.teletype(static_cast<std::uint8_t>(c));
  }
  video.setCursor(kStatusRow, 0);
}

void errorBeep(Video& video) { video.ringBell(); }

void formatDecimal(std::uint16_t value, std::string& out) { out += std::to_string(value); }

void checkEquipment(Console& console, bool hasDiskDrives) {
  if (!hasDiskDrives) console.print("\r\n?Warning: System has no disk drives");
}

}  // namespace varlin
