#pragma once
// A recorded stream replayed through the VT102 emulator, and its screen
// written in the form the VT102 fixtures keep their reference screens:
//
//   cursor ROW COL shown|hidden
//   text
//   24 lines: each row's glyphs in UTF-8, trailing blanks removed
//   attributes
//   24 lines: each row's attribute bytes, in hex, as runs "07*80"; a blank
//   cell's as its background alone (foreground 7, no blink), since nothing
//   else of it shows

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/screen/cp437.h"
#include "support/screen_dump.h"
#include "terminal/vt102.h"

namespace varlin {

inline void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A row's glyphs, trailing blanks removed.
inline std::string glyphRow(const Video::Row& row) {
  int end = Video::kCols;
  while (end > 0 && (row[end - 1].ch == ' ' || row[end - 1].ch == 0)) --end;
  std::string out;
  for (int c = 0; c < end; ++c) appendUtf8(out, cp437Glyph(row[c].ch));
  return out;
}

// The attribute as it shows: a cell with no glyph shows only its background.
inline std::uint8_t shownAttribute(const Cell& cell) {
  const bool blank = cell.ch == ' ' || cell.ch == 0x00 || cell.ch == 0xFF;
  return blank ? static_cast<std::uint8_t>((cell.attr & 0x70) | 0x07) : cell.attr;
}

inline std::string attributeRuns(const Video::Row& row) {
  std::string out;
  for (int c = 0; c < Video::kCols;) {
    const std::uint8_t attr = shownAttribute(row[c]);
    int end = c;
    while (end < Video::kCols && shownAttribute(row[end]) == attr) ++end;
    char run[16];
    std::snprintf(run, sizeof run, "%s%02X*%d", out.empty() ? "" : " ", attr, end - c);
    out += run;
    c = end;
  }
  return out;
}

inline std::string dumpColourScreen(const Video& video, int rows = 24) {
  std::string out = "cursor " + std::to_string(video.cursorRow()) + " " +
                    std::to_string(video.cursorCol()) +
                    (video.cursorVisible() ? " shown" : " hidden") + "\ntext\n";
  for (int r = 0; r < rows; ++r) out += glyphRow(video.row(r)) + "\n";
  out += "attributes\n";
  for (int r = 0; r < rows; ++r) out += attributeRuns(video.row(r)) + "\n";
  return out;
}

// The screen a fresh VT102 emulator shows after `bytes` from an 8-bit line.
inline std::string replayedVt102Screen(std::string_view bytes) {
  Video video;
  SilentHost host;
  Vt102 emulator(video, host);
  TermParams params;
  params.flags = TermParams::kHeathMode;
  emulator.beginSession(params);
  for (char c : bytes) emulator.processChar(static_cast<std::uint8_t>(c));
  return dumpColourScreen(video);
}

}  // namespace varlin
