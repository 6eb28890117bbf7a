#pragma once
// The VT102 emulator, with the colours of ECMA-48: turns the host's output
// into changes of the 24-row terminal screen held in Video, as DEC's VT102
// does (row 24 is the mode line and is never written or scrolled here).
// Like the Heath-19 it does no I/O of its own: the log, the printer, its
// reports to the host, the bell and the console (emulation off) go through
// the EmulatorHost, and its screen operations for the terminal loop are
// the Heath-19's.
//
// Beyond the VT102 it takes what today's hosts send: the colours of SGR
// held in the PC's attribute byte (see sgr_rendition.h); UTF-8 shown with
// the code page 437 glyphs (unicode_to_cp437.h) or, after SGR 11, bytes
// 0x80-0xFF and the controls the terminal does not act on shown as the
// PC's glyphs themselves (the ansi type's line drawing); a few ECMA-48
// editing functions (CHA, HPA, VPA, CNL, CPL, ECH, SU, SD, CHT, CBT, REP);
// and the ANSI.SYS cursor save and restore (CSI s, CSI u).

#include <array>
#include <cstdint>

#include "platform/screen/video.h"
#include "terminal/ecma48_parser.h"
#include "terminal/emulator_host.h"
#include "terminal/line_ring.h"
#include "terminal/sgr_rendition.h"
#include "terminal/term_params.h"
#include "terminal/utf8_decoder.h"

namespace varlin {

// What G0 and G1 hold.
enum class Vt102Charset : std::uint8_t { Ascii, UnitedKingdom, DecGraphics };

// What DECSC keeps and DECRC brings back (not a pending wrap: the cursor
// comes back onto its cell).
struct Vt102SavedCursor {
  int row = 0;
  int col = 0;
  Rendition rendition;
  std::array<Vt102Charset, 2> charsets{Vt102Charset::Ascii, Vt102Charset::Ascii};
  int shift = 0;  // 0: G0 in use (SI), 1: G1 (SO)
  bool originMode = false;
};

// The screen model; persists between CONNECT sessions.
struct Vt102State {
  int cursorRow = 0;
  int cursorCol = 0;
  // A character was written in the last column with auto-wrap on: the next
  // one goes to the start of the next line. The cursor stays on the last
  // column meanwhile.
  bool pendingWrap = false;
  Rendition rendition;
  // The last character written and its cells, for REP; width 0 for none.
  std::uint8_t lastGlyph = 0;
  std::uint8_t lastGlyphWidth = 0;
  std::uint8_t attribute = kAttrNormal;  // of characters written (from rendition)
  std::uint8_t blank = kAttrNormal;      // of cells blanked (from rendition)
  bool insertMode = false;               // IRM
  bool wrapMode = true;                  // DECAWM
  bool originMode = false;               // DECOM
  bool newLineMode = false;              // LNM: LF, VT and FF also return
  bool cursorKeysApplication = false;    // DECCKM
  bool keypadApplication = false;        // DECKPAM
  bool cursorVisible = true;             // DECTCEM (?25)
  bool printerEcho = false;
  bool screenSaved = false;
  bool printerController = false;  // CSI 5 i .. CSI 4 i: text to the printer only
  int printerControllerMatched = 0;  // of CSI 4 i, held back from the printer
  bool autoPrint = false;            // CSI ? 5 i: lines printed as the cursor leaves them
  int scrollTop = 0;                 // DECSTBM, rows of the emulated screen
  int scrollBottom = 23;
  std::array<bool, Video::kCols> tabStops{};
  std::array<Vt102Charset, 2> charsets{Vt102Charset::Ascii, Vt102Charset::Ascii};
  int shift = 0;
  Vt102SavedCursor saved;
  Ecma48Parser parser;
  Utf8Decoder utf8;
  int screenColumns = 80;
  int screenRows = 24;
  int lastColumn = 79;
  int lastRow = 23;
};

class Vt102 {
 public:
  Vt102(Video& video, EmulatorHost& host);

  // Session start: geometry from `params`, insert mode, printer echo and
  // printer controller off, the cursor shown as the host last asked. Without
  // a saved screen the parse state, rendition, margins, origin mode,
  // character sets, keypad modes and the saved cursor start afresh and the
  // cursor is taken from Video's, clamped to the emulated screen; auto-wrap,
  // new-line mode and the tab stops are kept, as set-up keeps them.
  void beginSession(const TermParams& params);
  // Session end: Video's cursor shown again, whatever the host asked (the
  // state keeps it for the next session).
  void endSession();
  // New flags (logging suspended or resumed, say) without starting a session.
  void setParams(const TermParams& params) { params_ = params; }
  // 8 data bits (parity NONE): UTF-8 is decoded. Otherwise the line is
  // 7 bits and bit 7 is dropped. 8 until said otherwise.
  void setEightBitData(bool on) { eightBit_ = on; }

  // Displays one byte from the host as it came from the line, or an echoed
  // key.
  void processChar(std::uint8_t c) {
    // Plain text is by far the most of what comes: a character written where
    // the cursor is, the cursor one on, with nothing else to look at.
    if (c >= 0x20 && c < 0x7F && state.cursorCol < state.lastColumn && !state.pendingWrap &&
        !state.insertMode && !state.printerEcho && !state.printerController &&
        (params_.flags & (TermParams::kHeathMode | TermParams::kLoggingActive)) == TermParams::kHeathMode &&
        state.parser.inGround() && !state.utf8.pending() && state.charsets[state.shift] == Vt102Charset::Ascii) {
      video_.putCellCursorAfter(state.cursorRow, state.cursorCol++, Cell{c, state.attribute});
      state.lastGlyph = c;
      state.lastGlyphWidth = 1;
      return;
    }
    processOther(c);
  }

  // Screen operations the terminal loop uses, as the Heath-19's: on the
  // whole emulated screen, whatever the scrolling region.
  void placeCursor(int row, int col);
  void scrollUpWithCapture();
  void eraseToEndOfLine();
  void insertLines(int row, int count);
  void deleteLines(int row, int count);
  const LineRing::Line& readRow(int row) const;
  void writeRow(int row, const LineRing::Line& cells);
  void showCursor();

  // RIS: the terminal as at power-up (the scroll-back is the program's and
  // is kept).
  void reset();

  Vt102State state;
  LineRing linesAbove;
  LineRing linesBelow;

 private:
  // All but the plain text processChar takes itself.
  void processOther(std::uint8_t c);
  // A byte above 0x7F, or one while a UTF-8 sequence is open.
  void hostByte(std::uint8_t c);
  // A 7-bit byte with no UTF-8 sequence open.
  void decodedByte(std::uint8_t c);
  void printerControllerByte(std::uint8_t c);
  void printCodePoint(char32_t codePoint);
  void printGlyph(std::uint8_t glyph, int width);
  void writeCell(std::uint8_t glyph);
  void controlChar(std::uint8_t c);
  void escDispatch();
  void csiDispatch();
  void privateCsiDispatch();
  void setMode(int mode, bool on);
  void setPrivateMode(int mode, bool on);
  void mediaCopy(int mode, bool isPrivate);
  void deviceStatus(int request);
  void reply(const char* text);
  void replyNumber(int value);

  // Movements. moveTo clears the pending wrap; the others go through it.
  void moveTo(int row, int col);
  void moveToOrigin(int row, int col);  // CUP: origin mode counts from the margin
  void cursorUp(int n);
  void cursorDown(int n);
  void lineFeed();  // IND
  void reverseIndex();
  void tabForward(int n);
  void tabBackward(int n);
  void carriageReturn() { moveTo(state.cursorRow, 0); }

  // Editing.
  void scrollRegionUp(int n);
  void scrollRegionDown(int n);
  void eraseInLine(int mode);
  void eraseInDisplay(int mode);
  void eraseCells(int row, int from, int to);
  void insertBlanks(int n);
  void deleteChars(int n);
  void eraseChars(int n);
  void insertLinesAtCursor(int n);
  void deleteLinesAtCursor(int n);
  void setMargins(int top, int bottom);
  void alignmentPattern();
  void saveCursor();
  void restoreCursor();
  void renditionChanged();
  void printRow(int row);
  void defaultTabStops();
  // The parts of the state a new host starts without.
  void freshHostState();

  Video& video_;
  EmulatorHost& host_;
  TermParams params_;
  bool eightBit_ = true;
};

}  // namespace varlin
