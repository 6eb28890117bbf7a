/*
 * Sends each byte to the video screen and to the frontend, after turning tabs into spaces.
 */
#include "platform/screen/console.h"

namespace varlin {

void Console::emit(std::uint8_t ch) {
  video_.teletype(ch);
  const char c = static_cast<char>(ch);
  frontend_.consoleText(std::string_view(&c, 1));
}

void Console::putChar(std::uint8_t ch) {
  if (ch == '\t') {
    // Emitting before the test makes a tab at column 8 write eight spaces, not none.
    do emit(' ');
    while (video_.cursorCol() % 8 != 0);
    return;
  }
  emit(ch);
}

void Console::print(std::string_view text) {
  for (char c : text) putChar(static_cast<std::uint8_t>(c));
}

}  // namespace varlin
