#pragma once
// A recorded stream replayed through the emulator, and the emulated screen
// written in the form the fixtures keep their reference screens:
//
//   cursor ROW COL
//   text
//   24 lines: each row's characters, trailing blanks removed
//   reverse
//   24 lines of 80: '#' for a reverse-video cell, '.' for any other

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/heath19.h"

namespace varlin {

// The host calls a replay has no use for.
struct SilentHost : EmulatorHost {
  void logChar(std::uint8_t) override {}
  void printerChar(std::uint8_t) override {}
  void typeChar(std::uint8_t) override {}
  void bell() override {}
  void consoleChar(std::uint8_t) override {}
};

// Bytes as the terminal loop hands them over: reduced to 7 bits.
inline void replayStream(Heath19& emulator, std::string_view bytes) {
  for (char c : bytes) emulator.processChar(static_cast<std::uint8_t>(c) & 0x7F);
}

inline std::string dumpScreen(const Video& video, int rows = 24) {
  std::string out = "cursor " + std::to_string(video.cursorRow()) + " " +
                    std::to_string(video.cursorCol()) + "\ntext\n";
  for (int r = 0; r < rows; ++r) out += video.rowText(r) + "\n";
  out += "reverse\n";
  for (int r = 0; r < rows; ++r) {
    for (const Cell& cell : video.row(r)) out += cell.attr == kAttrReverse ? '#' : '.';
    out += "\n";
  }
  return out;
}

// The screen a fresh emulator shows after `bytes`.
inline std::string replayedScreen(std::string_view bytes) {
  Video video;
  SilentHost host;
  Heath19 emulator(video, host);
  TermParams params;
  params.flags = TermParams::kHeathMode;
  emulator.beginSession(params);
  replayStream(emulator, bytes);
  return dumpScreen(video);
}

}  // namespace varlin
