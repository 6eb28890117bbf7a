// The Heath-19 emulator over any byte stream: the cursor stays on the
// emulated grid, the mode line row is never touched, the rings stay bounded.
//
// Input: [flags] then the bytes from the host.
//   flags bit 0: showControls, bit 1: printer echo, bit 2: logging,
//   bit 3: emulation off, bit 4: a new session with the screen saved halfway,
//   bit 5: a NUL (which the line never delivers) and the three bytes after it
//          call one of the terminal loop's screen operations instead

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "terminal/heath19.h"

using namespace varlin;

namespace {

struct CountingHost : EmulatorHost {
  std::size_t calls = 0;
  void logChar(std::uint8_t) override { ++calls; }
  void printerChar(std::uint8_t) override { ++calls; }
  void typeChar(std::uint8_t) override { ++calls; }
  void bell() override { ++calls; }
  void consoleChar(std::uint8_t) override { ++calls; }
};

// The terminal loop's side: an operation and two signed arguments.
void screenOperation(Heath19& emu, std::uint8_t op, int a, int b) {
  LineRing::Line line;
  switch (op % 6) {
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
  }
}

void checkState(const Heath19& emu, const Video& video) {
  const EmulatorState& s = emu.state;
  FUZZ_CHECK(s.cursorRow >= 0 && s.cursorRow <= s.lastRow);
  FUZZ_CHECK(s.cursorCol >= 0 && s.cursorCol <= s.lastColumn);
  FUZZ_CHECK(video.cursorRow() == s.cursorRow && video.cursorCol() == s.cursorCol);
  FUZZ_CHECK(s.countdown >= 0 && s.countdown <= 2);
  FUZZ_CHECK(s.attribute == kAttrNormal || s.attribute == kAttrReverse);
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
  Heath19 emu(video, host);
  TermParams params;
  params.set(TermParams::kShowControls, flags & 0x01);
  params.set(TermParams::kLoggingActive, flags & 0x04);
  params.set(TermParams::kHeathMode, !(flags & 0x08));
  emu.beginSession(params);
  emu.state.printerEcho = flags & 0x02;

  for (std::size_t i = 0; i < size; ++i) {
    if ((flags & 0x10) && i == size / 2) {
      emu.state.screenSaved = true;
      emu.beginSession(params);
    }
    if ((flags & 0x20) && data[i] == 0 && i + 3 < size) {
      screenOperation(emu, data[i + 1], static_cast<std::int8_t>(data[i + 2]),
                      static_cast<std::int8_t>(data[i + 3]));
      i += 3;
    } else {
      emu.processChar(data[i] & 0x7F);
    }
    if (!(flags & 0x08)) checkState(emu, video);
  }
  FUZZ_CHECK(video.row(24) == modeLine);
  return 0;
}
