// heath19_screen: replays a recorded terminal stream (standard input, or the
// file named) through the emulator and prints the screen it leaves, in the
// fixtures' reference form. The fixture recorder compares it with tmux's.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "support/screen_dump.h"

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && std::string(argv[1]) == "--help")) {
    std::cerr << "usage: heath19_screen [STREAM]\n";
    return 2;
  }
  std::string bytes;
  if (argc == 2) {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << "heath19_screen: cannot read " << argv[1] << "\n";
      return 1;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), {});
  }
  std::cout << varlin::replayedScreen(bytes);
  return 0;
}
