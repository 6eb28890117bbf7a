// vt102_screen: replays a recorded terminal stream (standard input, or the
// file named) through the VT102 emulator and prints the screen it leaves, in
// the VT102 fixtures' reference form. The fixture recorder compares it with
// tmux's.
//
//   vt102_screen --glyphs   reads UTF-8 lines and writes each with every
//                           character as the PC's screen shows it (the
//                           recorder's reading of tmux's text)

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "support/vt102_screen_dump.h"
#include "terminal/unicode_to_cp437.h"
#include "terminal/utf8_decoder.h"

namespace {

std::string shownAsOnThePc(const std::string& line) {
  std::string out;
  varlin::Utf8Decoder decoder;
  auto show = [&out](varlin::ScreenGlyph glyph) {
    for (int i = 0; i < glyph.width; ++i)
      varlin::appendUtf8(out, varlin::cp437Glyph(i == 0 ? glyph.byte : ' '));
  };
  for (unsigned char byte : line) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const auto step = decoder.feed(byte);
      if (step.kind == varlin::Utf8Decoder::Step::Complete) show(varlin::screenGlyph(step.codePoint));
      if (step.kind == varlin::Utf8Decoder::Step::Malformed) show({varlin::kReplacementGlyph, 1});
      if (!step.again) break;
    }
  }
  if (decoder.pending()) show({varlin::kReplacementGlyph, 1});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && std::string(argv[1]) == "--help")) {
    std::cerr << "usage: vt102_screen [STREAM | --glyphs]\n";
    return 2;
  }
  if (argc == 2 && std::string(argv[1]) == "--glyphs") {
    for (std::string line; std::getline(std::cin, line);) std::cout << shownAsOnThePc(line) << "\n";
    return 0;
  }
  std::string bytes;
  if (argc == 2) {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << "vt102_screen: cannot read " << argv[1] << "\n";
      return 1;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), {});
  }
  std::cout << varlin::replayedVt102Screen(bytes);
  return 0;
}
