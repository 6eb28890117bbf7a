#pragma once
// Small screen, text and speaker operations shared by the parser, the
// transfer screen, the server and client commands and CONNECT.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/console.h"
#include "platform/screen/video.h"

namespace varlin {

inline constexpr int kStatusRow = 24;

// Blanks the whole screen (attribute 0x07); the cursor does not move.
void clearScreen(Video& video);
void cursorHome(Video& video);
void setCursor(Video& video, int row, int col);
// Blanks from the cursor to column 79 of its row; the cursor does not move.
void clearToEol(Video& video);
// Row 24 in reverse video with the text written there through the console.
void statusLineMessage(Video& video, Console& console, std::string_view text);
// Blanks row 24 (attribute 0x07); the cursor does not move.
void clearStatusLine(Video& video);
// BS, blank, BS: removes the character left of the cursor.
void eraseLeft(Console& console);
// CR, then clearToEol.
void restartLine(Console& console, Video& video);
// Blanks rows 0..n (n = the text's lines) in reverse video, writes the text
// from the top left in teletype fashion and leaves the cursor at row 24.
void showOverlay(Video& video, std::string_view text);
// The error tone; a terminal has only its bell.
void errorBeep(Video& video);
// Appends the unsigned value in decimal, without padding ("0" for zero).
void formatDecimal(std::uint16_t value, std::string& out);
// The start-up warning when the machine reports no disk drives.
void checkEquipment(Console& console, bool hasDiskDrives);

}  // namespace varlin
