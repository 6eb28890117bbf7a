// colour_cells: draws a row of cells in chosen PC attributes through the
// full-screen frontend and waits for a key, so that a test can read off
// the user's terminal (tmux) how each attribute is shown.
//
//   colour_cells [--hide-cursor] ATTR...    each ATTR in hex; the cells are
//                                           'a', 'b', ... on row 0, columns
//                                           0, 2, 4, ...; row 1 says "ready";
//                                           q ends it (or a minute)

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/screen/curses_frontend.h"

int main(int argc, char** argv) {
  varlin::Video video;
  int next = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--hide-cursor") {
      video.setCursorVisible(false);
      continue;
    }
    char* end = nullptr;
    const unsigned long attr = std::strtoul(arg.c_str(), &end, 16);
    if (*end != '\0' || attr > 0xFF || next >= varlin::Video::kCols / 2) {
      std::cerr << "usage: colour_cells [--hide-cursor] ATTR...\n";
      return 2;
    }
    video.putCell(0, 2 * next, varlin::Cell{static_cast<std::uint8_t>('a' + next % 26), static_cast<std::uint8_t>(attr)});
    ++next;
  }
  video.setCursor(1, 0);
  for (const char c : std::string("ready")) video.teletype(static_cast<std::uint8_t>(c));

  std::string error;
  auto frontend = varlin::CursesFrontend::open(error);
  if (!frontend) {
    std::cerr << "colour_cells: " << error << "\n";
    return 1;
  }
  frontend->present(video);
  varlin::Keyboard keyboard;
  bool quit = false;
  for (int waited = 0; waited < 600 && !quit && !keyboard.endOfInput(); ++waited) {
    pollfd in{frontend->inputFd(), POLLIN, 0};
    poll(&in, 1, 100);
    frontend->pumpInput(keyboard);
    while (const auto key = keyboard.pop()) quit = quit || key->charCode == 'q';
  }
  frontend->restore();
  return 0;
}
