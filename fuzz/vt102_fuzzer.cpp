// The VT102 emulator over any byte stream: the cursor stays on the emulated
// grid and is Video's, the mode line row is never touched, the margins stay
// on the screen, the rings stay bounded.
//
// Input: [flags] then the bytes from the host.
//   flags bit 0: showControls, bit 1: printer echo, bit 2: logging,
//   bit 3: emulation off, bit 4: a new session with the screen saved halfway,
//   bit 5: a NUL (which the line never delivers) and the three bytes after it
//          call one of the terminal loop's screen operations instead,
//   bit 6: a 7-bit line (parity in use),
//   bit 7: a smaller screen of 40 columns and 12 rows

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "terminal/vt102.h"

using namespace varlin;

namespace {

struct CountingHost : EmulatorHost {
  std::size_t calls = 0;
  void logChar(std::uint8_t) override { ++calls; }
  void printerChar(std::uint8_t) override { ++calls; }
  void typeChar(std::uint8_t) override { ++calls; }
  void replyChar(std::uint8_t) override { ++calls; }
  void bell() override { ++calls; }
  void consoleChar(std::uint8_t) override { ++calls; }
};

// The terminal loop's side: an operation and two signed arguments.
void screenOperation(Vt102& emu, std::uint8_t op, int a, int b) {
  LineRing::Line line;
  switch (op % 7) {
    case 0:
      emu.placeCursor(a, b);
      break;
    case 1:
      emu.scrollUpWithCapture();
      break;
    case 2:
      emu.eraseToEndOfLine();
      break;
    case 3:
      emu.insertLines(a, b);
      break;
    case 4:
      emu.deleteLines(a, b);
      break;
    case 5:  // looking back one line
      if (emu.linesAbove.pop(line)) {
        emu.linesBelow.push(emu.readRow(a));
        emu.insertLines(0, 1);
        emu.writeRow(b, line);
      }
      break;
    case 6:
      emu.reset();
      break;
  }
}

void checkState(const Vt102& emu, const Video& video) {
  const Vt102State& s = emu.state;
  FUZZ_CHECK(s.cursorRow >= 0 && s.cursorRow <= s.lastRow);
  FUZZ_CHECK(s.cursorCol >= 0 && s.cursorCol <= s.lastColumn);
  FUZZ_CHECK(video.cursorRow() == s.cursorRow && video.cursorCol() == s.cursorCol);
  FUZZ_CHECK(!s.pendingWrap || (s.wrapMode && s.cursorCol == s.lastColumn));
  FUZZ_CHECK(s.scrollTop >= 0 && s.scrollTop < s.scrollBottom && s.scrollBottom <= s.lastRow);
  FUZZ_CHECK(s.attribute == pcAttribute(s.rendition));
  FUZZ_CHECK(s.blank == pcBlankAttribute(s.rendition));
  FUZZ_CHECK(s.shift == 0 || s.shift == 1);
  FUZZ_CHECK(s.parser.paramCount() <= Ecma48Parser::kMaxParams);
  FUZZ_CHECK(s.printerControllerMatched >= 0 && s.printerControllerMatched < 4);
  FUZZ_CHECK(emu.linesAbove.count() <= LineRing::kSlots);
  FUZZ_CHECK(emu.linesBelow.count() <= LineRing::kSlots);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  ++data;
  --size;

  Video video;
  Video::Row modeLine;
  modeLine.fill(Cell{'=', kAttrReverse});
  video.writeRow(24, modeLine);
  CountingHost host;
  Vt102 emu(video, host);
  TermParams params;
  params.set(TermParams::kShowControls, flags & 0x01);
  params.set(TermParams::kLoggingActive, flags & 0x04);
  params.set(TermParams::kHeathMode, !(flags & 0x08));
  if (flags & 0x80) {
    params.columns = 40;
    params.rows = 12;
  }
  emu.setEightBitData(!(flags & 0x40));
  emu.beginSession(params);
  emu.state.printerEcho = flags & 0x02;

  for (std::size_t i = 0; i < size; ++i) {
    if ((flags & 0x10) && i == size / 2) {
      emu.state.screenSaved = true;
      emu.endSession();
      emu.beginSession(params);
    }
    if ((flags & 0x20) && data[i] == 0 && i + 3 < size) {
      screenOperation(emu, data[i + 1], static_cast<std::int8_t>(data[i + 2]),
                      static_cast<std::int8_t>(data[i + 3]));
      i += 3;
    } else {
      emu.processChar(data[i]);
    }
    if (!(flags & 0x08)) checkState(emu, video);
  }
  FUZZ_CHECK(video.row(24) == modeLine);
  if (flags & 0x80) {
    // Nothing is written past the smaller screen's last column or row.
    for (int r = 0; r < 24; ++r)
      for (int c = 0; c < Video::kCols; ++c)
        if (r >= 12 || c >= 40) FUZZ_CHECK(video.cell(r, c) == Cell{});
  }
  return 0;
}
