#pragma once
// The full-screen frontend: shows the 80x25 screen at the top left of the
// user's terminal through ncursesw and takes the terminal's keys.
//
// Cells are drawn in the terminal's own colours, with the PC attributes
// read the way a monochrome adapter shows them (see cellStyle). Only cells
// that changed since the last present are redrawn, with one terminal update
// per present. Keys are read from standard input as raw bytes and decoded
// through the key table (ncurses' own key decoding is not used, so that
// modified keys and a lone ESC are handled alike on every terminal).

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/screen/frontend.h"
#include "platform/screen/key_reader.h"

struct screen;  // ncurses' SCREEN

namespace varlin {

// Which rows of the PC screen the terminal shows.
struct ScreenWindow {
  bool fits = false;  // false: the terminal is too small to show the screen
  int firstRow = 0;   // the PC row shown on the terminal's top row
  int rows = 0;       // how many PC rows are shown
  bool operator==(const ScreenWindow&) const = default;
};

inline constexpr int kMinTerminalRows = 24;
inline constexpr int kMinTerminalCols = 80;
inline constexpr const char* kTooSmallMessage = "Terminal too small: need 80x24";

// A terminal of 25 rows or more shows all of them; one of 24 rows shows the
// 24 rows that hold the cursor (0-23, or 1-24 with the cursor on row 24);
// anything smaller than 80x24 shows none.
ScreenWindow screenWindow(int terminalRows, int terminalCols, int cursorRow);

// How a PC attribute byte is shown on a terminal, after the monochrome
// adapter: 0x70 (any background) is reverse video, foreground 1 on black
// is underlined, bit 3 is bold, black on black (0x00, 0x08) hides the
// character. Blinking (bit 7) is not shown.
struct CellStyle {
  bool reverse = false;
  bool bold = false;
  bool underline = false;
  bool hidden = false;
  bool operator==(const CellStyle&) const = default;
};
CellStyle cellStyle(std::uint8_t attr);

class CursesFrontend final : public Frontend {
 public:
  // Takes over the terminal on standard input and output. Nothing, with the
  // reason in `error`, when the terminal cannot be used. Only one may exist.
  static std::unique_ptr<CursesFrontend> open(std::string& error);
  ~CursesFrontend() override;
  CursesFrontend(const CursesFrontend&) = delete;
  CursesFrontend& operator=(const CursesFrontend&) = delete;

  bool fullScreen() const override { return true; }
  int inputFd() const override { return reader_.fd(); }
  void pumpInput(Keyboard& keyboard) override;
  void present(const Video& video) override;
  void resized() override;
  void suspend() override;
  void resume() override;
  void restore() override;

  // For a fatal-signal handler: puts the terminal modes back and leaves the
  // full-screen mode without ncurses, using only async-signal-safe calls.
  static void restoreAfterCrash() noexcept;

 private:
  CursesFrontend(::screen* screen, bool utf8);
  void drawCell(int terminalRow, int col, const Cell& cell);
  void ringBells(const Video& video);
  void querySize();

  ::screen* screen_;
  KeyReader reader_;
  // What each byte is shown as.
  std::array<wchar_t, 256> glyphs_{};
  // The PC rows as last drawn, valid only while shadowValid_.
  std::array<Video::Row, Video::kRows> shadow_{};
  bool shadowValid_ = false;
  int shownFirstRow_ = 0;
  std::uint64_t drawnGeneration_ = 0;
  bool tooSmallShown_ = false;
  std::uint64_t bellsRung_ = 0;
  bool suspended_ = false;
  bool restored_ = false;
};

}  // namespace varlin
