#pragma once
// The Heath-19 emulator: turns the host's output into changes of the 24-row
// terminal screen held in Video (row 24 is the mode line and is never
// scrolled here). It does no I/O of its own: the log, the printer echo, the
// identify reply, the bell and the console (emulation off) go through the
// EmulatorHost the terminal loop gives it.

#include <cstdint>

#include "platform/screen/video.h"
#include "terminal/emulator_host.h"
#include "terminal/line_ring.h"
#include "terminal/term_params.h"

namespace varlin {

// Skip: inside ESC [ ?, up to and including the character after its digits
// and semicolons.
enum class ParseState : std::uint8_t { Normal, AfterEscape, CursorAddress, Bracket, Skip };

// The screen model; persists between CONNECT sessions.
struct EmulatorState {
  int cursorRow = 0;
  int cursorCol = 0;
  std::uint8_t attribute = kAttrNormal;
  bool insertMode = false;
  bool wrapMode = false;
  bool printerEcho = false;
  bool screenSaved = false;
  ParseState parse = ParseState::Normal;
  int countdown = 0;              // CursorAddress: coordinate bytes still to come
  std::uint8_t parameter = 0;     // Bracket
  std::uint8_t addressRow = 0;    // CursorAddress: the row byte once read
  int screenColumns = 80;
  int screenRows = 24;
  int lastColumn = 79;
  int lastRow = 23;
};

class Heath19 {
 public:
  Heath19(Video& video, EmulatorHost& host) : video_(video), host_(host) {}

  // Session start: geometry from `params`, insert mode and printer echo off;
  // without a saved screen the attribute and parse state are reset and the
  // cursor taken from Video's cursor, clamped to the emulated screen.
  void beginSession(const TermParams& params);
  // New flags (logging suspended or resumed, say) without starting a session.
  void setParams(const TermParams& params) { params_ = params; }
  // Displays one character (the host's, already 7 bits, or an echoed key).
  // Reads heathMode, loggingActive and showControls from the params given to
  // beginSession.
  void processChar(std::uint8_t c);

  // Screen operations the terminal loop uses.
  // Places the cursor; a row past the last scrolls one line and lands on it.
  void placeCursor(int row, int col);
  // Row 0 onto linesAbove, then the emulated rows up one, bottom blanked.
  void scrollUpWithCapture();
  void eraseToEndOfLine();
  // The rows from `row` to the last move down (insert) or up (delete) by
  // `count`, the rows opened blanked with the attribute; a count of 0 or one
  // past the bottom blanks them all. The cursor does not move.
  void insertLines(int row, int count);
  void deleteLines(int row, int count);
  // Whole emulated rows, as the rings keep them; a row outside 0..lastRow
  // reads as the nearest one and is not written.
  const LineRing::Line& readRow(int row) const;
  void writeRow(int row, const LineRing::Line& cells);
  // Puts Video's cursor where the emulator's is (after drawing elsewhere).
  void showCursor();

  EmulatorState state;
  LineRing linesAbove;
  LineRing linesBelow;

 private:
  void controlChar(std::uint8_t c);
  void escapeLetter(std::uint8_t c);
  void bracketChar(std::uint8_t c);
  void writeAtCursor(std::uint8_t c);
  void advance();
  void moveTo(int row, int col);
  void eraseToEndOfScreen();
  void reverseIndex();
  void deleteChar();

  Video& video_;
  EmulatorHost& host_;
  TermParams params_;
};

}  // namespace varlin
