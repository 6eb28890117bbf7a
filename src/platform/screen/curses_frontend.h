#pragma once
// The full-screen frontend: shows the 80x25 screen at the top left of the
// user's terminal through ncursesw and takes the terminal's keys.
//
// On a terminal with colours, cells are drawn in the PC's 16 foreground and
// 8 background colours (see cellColours), except that the two attributes the
// program's own screens use, normal and reverse, keep the terminal's own
// colours; on one without (or with NO_COLOR set), in the terminal's own
// colours with the attributes read the way a monochrome adapter shows them
// (see cellStyle). Only cells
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

// How a PC attribute byte is shown on a terminal with `terminalColours`
// colours (8 or more): the PC's colours as the terminal's colour numbers
// (ECMA-48 order), the PC's light grey foreground and black background as
// the terminal's own (-1), so that text in the normal attribute looks as the
// terminal's text does. Grey on black and black on grey (0x07, 0x70, with
// their bright and blink bits) are read as on a monochrome adapter. With
// only 8 colours a bright foreground is the colour in bold. A foreground
// the same as its background hides the character, as on the PC. Blinking
// is not shown.
struct CellColours {
  short foreground = -1;  // -1: the terminal's own
  short background = -1;
  bool bold = false;
  bool reverse = false;
  bool hidden = false;
  bool operator==(const CellColours&) const = default;
};
CellColours cellColours(std::uint8_t attr, int terminalColours);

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
  void startColours();
  // The colour pair of a foreground and background (-1 each for the
  // terminal's own), made when first needed; 0 when there are no more.
  short colourPair(short foreground, short background);
  void drawCell(int terminalRow, int col, const Cell& cell);
  void ringBells(const Video& video);
  void querySize();

  ::screen* screen_;
  KeyReader reader_;
  // What each byte is shown as.
  std::array<wchar_t, 256> glyphs_{};
  // The terminal's colours, 0 when drawing in monochrome.
  int colours_ = 0;
  // Whether -1 (the terminal's own colour) can be used in a pair.
  bool defaultColours_ = false;
  // Pairs made so far, by foreground + 1 (0..16) and background + 1 (0..8);
  // 0 for none yet.
  std::array<std::array<short, 9>, 17> pairs_{};
  short nextPair_ = 1;
  bool cursorShown_ = true;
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
