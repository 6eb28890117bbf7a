/*
 * Carries out the host's byte stream as terminal output on the PC screen. processOther sends each
 * byte to the log and then to the printer, the console, the UTF-8 decoder or the escape parser,
 * whose actions lead to the control, escape and CSI handlers. Text ends in printGlyph, and cursor
 * moves go through moveTo, which also drops a pending wrap. All of them share `state`, which can
 * carry on from one session to the next, so beginSession sets the screen's limits first and then
 * fits the rest to them. Rows and columns count from 0 here but from 1 in the host's parameters.
 */
#include "terminal/vt102.h"

#include <algorithm>

#include "platform/screen/ascii.h"
#include "terminal/unicode_to_cp437.h"

namespace varlin {

namespace {

using ascii::kEsc;
constexpr int kTabWidth = 8;

// DEC special graphics for 0x5F..0x7E, as the characters they look like.
// The control-picture letters (HT, FF, CR, LF, NL, VT) and "not equal" have
// no glyph on the PC and show the replacement glyph.
constexpr char32_t kDecGraphics[32] = {
    U' ',      U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
    U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
    U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
    U'\u252C', U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
};

// What DA and DECID answer: a VT102.
constexpr const char* kDeviceAttributes = "\x1b[?6c";
// What ends printer controller mode.
constexpr char kPrinterControllerOff[] = "\x1b[4i";
// Given by itself because the array also holds the closing zero byte.
constexpr int kPrinterControllerOffLength = 4;

}  // namespace

// Tab stops are set here and in reset, not in beginSession, so stops the host has set last from
// session to session.
Vt102::Vt102(Video& video, EmulatorHost& host) : video_(video), host_(host) {
  defaultTabStops();
  renditionChanged();
}

void Vt102::defaultTabStops() {
  // Stops fall at columns 8, 16, 24 and so on. Column 0 needs none, as tabBackward halts there
  // anyway.
  for (int c = 0; c < Video::kCols; ++c) state.tabStops[c] = c > 0 && c % kTabWidth == 0;
}

// Takes the bottom margin from `lastRow`, which must be set before the call. Insert, wrap and
// new-line modes and the tab stops are not touched; reset sets those itself.
void Vt102::freshHostState() {
  state.parser.reset();
  state.lastGlyphWidth = 0;
  state.utf8.reset();
  state.rendition = Rendition{};
  renditionChanged();
  state.pendingWrap = false;
  state.scrollTop = 0;
  state.scrollBottom = state.lastRow;
  state.originMode = false;
  state.charsets = {Vt102Charset::Ascii, Vt102Charset::Ascii};
  state.shift = 0;
  state.saved = Vt102SavedCursor{};
  state.cursorKeysApplication = false;
  state.keypadApplication = false;
  state.cursorVisible = true;
  state.autoPrint = false;
}

void Vt102::beginSession(const TermParams& params) {
  params_ = params;
  state.screenColumns = std::clamp<int>(params.columns, 1, Video::kCols);
  // At least one row, and at most one fewer than the screen has: the last row is left to the
  // status line.
  state.screenRows = std::clamp<int>(params.rows, 1, Video::kRows - 1);
  state.lastColumn = state.screenColumns - 1;
  state.lastRow = state.screenRows - 1;
  // Cleared for every session, even one that carries on: with printer controller mode left on, the
  // new session's text would go to the printer and not to the screen.
  state.insertMode = false;
  state.printerEcho = false;
  state.printerController = false;
  state.printerControllerMatched = 0;
  // With no saved screen the emulator starts afresh, its cursor where the screen's cursor already
  // stands.
  if (!state.screenSaved) {
    freshHostState();
    state.cursorRow = video_.cursorRow();
    state.cursorCol = video_.cursorCol();
  }
  // What carries on must fit a screen that became smaller.
  if (state.scrollBottom > state.lastRow || state.scrollTop >= state.scrollBottom) {
    // A region of rows 0..23 kept from a 24-row session does not fit 20 rows, where `lastRow` is
    // 19, so it becomes 0..19.
    state.scrollTop = 0;
    state.scrollBottom = state.lastRow;
  }
  state.cursorRow = std::clamp(state.cursorRow, 0, state.lastRow);
  state.cursorCol = std::clamp(state.cursorCol, 0, state.lastColumn);
  state.saved.row = std::clamp(state.saved.row, 0, state.lastRow);
  state.saved.col = std::clamp(state.saved.col, 0, state.lastColumn);
  // A pending wrap means that the last column has just been filled; anywhere else it would break
  // the line at the wrong place.
  if (state.cursorCol != state.lastColumn) state.pendingWrap = false;
  video_.setCursorVisible(state.cursorVisible);
  showCursor();
}

// Shows the cursor even if the host hid it. `state.cursorVisible` keeps the host's choice, and the
// next beginSession applies it.
void Vt102::endSession() { video_.setCursorVisible(true); }

void Vt102::reset() {
  freshHostState();
  state.insertMode = false;
  state.wrapMode = true;
  state.newLineMode = false;
  state.printerController = false;
  state.printerControllerMatched = 0;
  defaultTabStops();
  // A count of 0 blanks the whole rectangle, as the PC BIOS scroll call does; eraseInDisplay
  // relies on it too.
  video_.scrollUp(0, 0, 0, state.lastRow, state.lastColumn, kAttrNormal);
  video_.setCursorVisible(true);
  moveTo(0, 0);
}

void Vt102::processOther(std::uint8_t c) {
  // Done before anything else sees the byte, so the log and the printer get the 7-bit form as
  // well: 0xC1 becomes 0x41, 'A'.
  if (!eightBit_) c &= 0x7F;
  if (params_.has(TermParams::kLoggingActive)) host_.logChar(c);
  // Tested before the echo, so a byte meant for the printer is not printed twice, and it never
  // reaches the screen or the parser.
  if (state.printerController) {
    printerControllerByte(c);
    return;
  }
  if (state.printerEcho) host_.printerChar(c);
  if (!params_.has(TermParams::kHeathMode)) {
    host_.consoleChar(c);
    return;
  }
  // An ASCII byte that arrives while a UTF-8 sequence is unfinished must go through hostByte, or
  // the broken sequence would never be shown as malformed.
  if (c < 0x80 && !state.utf8.pending())
    decodedByte(c);
  else
    hostByte(c);
}

void Vt102::hostByte(std::uint8_t c) {
  // Bytes above 0x7F are only text; inside a sequence they are dropped.
  if (!state.parser.inGround()) return;
  // The PC's own characters: the byte is the glyph.
  if (state.rendition.pcCharacters && !state.utf8.pending()) {
    printGlyph(c, 1);
    return;
  }
  // Two passes are enough: a malformed step empties the decoder, and an empty decoder never hands
  // a byte back. After E2 82, a 41 prints the replacement glyph and then goes to decodedByte as
  // 'A'; a C3 prints it too and begins a new sequence on the second pass.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Utf8Decoder::Step step = state.utf8.feed(c);
    if (step.kind == Utf8Decoder::Step::Malformed) printGlyph(kReplacementGlyph, 1);
    if (step.kind == Utf8Decoder::Step::Complete) printCodePoint(step.codePoint);
    if (!step.again) return;
    // The byte that cut a sequence short is taken afresh.
    if (c < 0x80) {
      decodedByte(c);
      return;
    }
  }
}

void Vt102::decodedByte(std::uint8_t c) {
  switch (state.parser.feed(c)) {
    case Ecma48Parser::Action::Print:
      // SI and SO set `shift` to 0 or 1, which picks one of the two sets. Text decoded from UTF-8
      // does not pass here, so the sets do not change it.
      switch (state.charsets[state.shift]) {
        case Vt102Charset::Ascii:
          printGlyph(c, 1);
          return;
        case Vt102Charset::UnitedKingdom:
          if (c == '#')
            printCodePoint(U'\u00A3');
          else
            printGlyph(c, 1);
          return;
        case Vt102Charset::DecGraphics:
          // The table begins at 0x5F: 'q' is 0x71, entry 18, the horizontal line U+2500. Lower
          // characters stay as they are.
          if (c >= 0x5F)
            printCodePoint(kDecGraphics[c - 0x5F]);
          else
            printGlyph(c, 1);
          return;
      }
      return;
    // REP repeats the character just before it: anything else between
    // leaves it nothing to repeat.
    case Ecma48Parser::Action::Execute:
      state.lastGlyphWidth = 0;
      controlChar(c);
      return;
    case Ecma48Parser::Action::EscDispatch:
      state.lastGlyphWidth = 0;
      escDispatch();
      return;
    case Ecma48Parser::Action::CsiDispatch:
      if (state.parser.finalByte() != 'b') state.lastGlyphWidth = 0;
      csiDispatch();
      return;
    // `lastGlyphWidth` stays, so bytes that only build up a sequence do not rob a REP of its
    // character.
    case Ecma48Parser::Action::None:
      return;
  }
}

// `matched` counts the held-back bytes and lives in `state`, since the sequence may arrive spread
// over many calls.
void Vt102::printerControllerByte(std::uint8_t c) {
  // CSI 4 i is held back until it is whole or shown to be something else.
  int& matched = state.printerControllerMatched;
  if (c == static_cast<std::uint8_t>(kPrinterControllerOff[matched])) {
    if (++matched == kPrinterControllerOffLength) {
      matched = 0;
      state.printerController = false;
      host_.printerJobEnded();
    }
    return;
  }
  // It was something else, so the held bytes are printed first, in order: after ESC [ 4 an 'h'
  // sends all four bytes to the printer.
  for (int i = 0; i < matched; ++i) host_.printerChar(static_cast<std::uint8_t>(kPrinterControllerOff[i]));
  matched = 0;
  // The byte that broke one match may begin the next. ESC is the only byte to look for, as it
  // stands nowhere but at the start of the sequence.
  if (c == kEsc) {
    matched = 1;
    return;
  }
  host_.printerChar(c);
}

// Zero-width characters stop here, so they neither carry out a pending wrap nor replace the
// character REP would repeat.
void Vt102::printCodePoint(char32_t codePoint) {
  const ScreenGlyph glyph = screenGlyph(codePoint);
  if (glyph.width != 0) printGlyph(glyph.byte, glyph.width);
}

void Vt102::printGlyph(std::uint8_t glyph, int width) {
  // Filling the last column does not move the cursor on; the wrap waits for the next glyph. A line
  // that exactly fills the width and ends in CR LF therefore takes one row and leaves no empty one
  // after it.
  if (state.pendingWrap) {
    state.pendingWrap = false;
    // The row is printed before the line feed, which may scroll it away.
    if (state.autoPrint) printRow(state.cursorRow);
    state.cursorCol = 0;
    lineFeed();
  }
  if (width == 2 && state.cursorCol == state.lastColumn) {
    // A wide character does not fit in the last column: it goes on the next
    // line, or with no auto-wrap shows in half.
    if (state.wrapMode && state.lastColumn > 0) {
      if (state.autoPrint) printRow(state.cursorRow);
      state.cursorCol = 0;
      lineFeed();
    } else {
      width = 1;
    }
  }
  state.lastGlyph = glyph;
  state.lastGlyphWidth = static_cast<std::uint8_t>(width);
  writeCell(glyph);
  if (width == 2) {
    // This cannot pass the last column: a wide glyph that would have started there was moved to
    // the next line or cut to one cell above.
    ++state.cursorCol;
    writeCell(' ');
  }
  // With `lastColumn` 79, a wide glyph begun at 78 has left the cursor at 79 by now, so it sets
  // the pending wrap just as a narrow one at 79 does.
  if (state.cursorCol < state.lastColumn) {
    video_.setCursor(state.cursorRow, ++state.cursorCol);
  } else {
    // Without auto-wrap nothing is pending, and the next glyph overwrites the last cell.
    state.pendingWrap = state.wrapMode;
    showCursor();
  }
}

void Vt102::writeCell(std::uint8_t glyph) {
  const int row = state.cursorRow;
  const int col = state.cursorCol;
  if (state.insertMode && col < state.lastColumn) {
    // Works on a copy of the row: the cells from the cursor on move right by one and the one in
    // the last column is lost. copy_backward is needed because source and target overlap. A wide
    // glyph comes here twice and so shifts the row by two.
    LineRing::Line cells = video_.row(row);
    std::copy_backward(cells.begin() + col, cells.begin() + state.lastColumn,
                       cells.begin() + state.lastColumn + 1);
    video_.writeRow(row, cells);
  }
  video_.putCell(row, col, Cell{glyph, state.attribute});
}

void Vt102::controlChar(std::uint8_t c) {
  switch (c) {
    case ascii::kBel:
      host_.bell();
      return;
    case ascii::kBs:
      // Stops at column 0 and does not go back to the line above.
      moveTo(state.cursorRow, std::max(state.cursorCol - 1, 0));
      return;
    case ascii::kTab:
      tabForward(1);
      return;
    case ascii::kLf:
    case ascii::kVt:
    case ascii::kFf:
      // Before lineFeed, while `cursorRow` still names the finished line.
      if (state.autoPrint) printRow(state.cursorRow);
      lineFeed();
      if (state.newLineMode) carriageReturn();
      return;
    case ascii::kCr:
      carriageReturn();
      return;
    case ascii::kSo:
      state.shift = 1;
      return;
    case ascii::kSi:
      state.shift = 0;
      return;
    // NUL is fill; CAN and SUB have ended a sequence already.
    case ascii::kNul:
    case ascii::kCan:
    case ascii::kSub:
    case ascii::kEsc:
      return;
    default:
      // With the PC's own characters the other controls are glyphs too.
      if (state.rendition.pcCharacters) {
        printGlyph(c, 1);
        return;
      }
      // ENQ's answerback message is empty; XON and XOFF belong to the line.
      if (c == ascii::kEnq || c == ascii::kXon || c == ascii::kXoff) return;
      if (params_.has(TermParams::kShowControls)) {
        printGlyph('^', 1);
        // Adding 0x40 gives the control's letter: 0x01 shows as ^A.
        printGlyph(static_cast<std::uint8_t>(c + 0x40), 1);
      }
      return;
  }
}

void Vt102::escDispatch() {
  const Ecma48Parser& p = state.parser;
  const std::uint8_t final = p.finalByte();
  if (p.intermediateCount() > 1) return;
  switch (p.intermediate()) {
    case 0:
      break;
    case '(':
    case ')': {
      // Only the choice of set is stored; it changes the text once `shift` selects that set.
      Vt102Charset& set = state.charsets[p.intermediate() == '(' ? 0 : 1];
      switch (final) {
        case 'A':
          set = Vt102Charset::UnitedKingdom;
          return;
        case '0':
        case '2':  // the alternate character ROM's graphics: the standard ones
          set = Vt102Charset::DecGraphics;
          return;
        case 'B':
        case '1':
          set = Vt102Charset::Ascii;
          return;
        default:
          return;
      }
    }
    case '#':
      if (final == '8') alignmentPattern();
      return;  // double-height and double-width lines are not shown
    default:
      return;
  }
  switch (final) {
    case '7':
      saveCursor();
      return;
    case '8':
      restoreCursor();
      return;
    case 'D':
      if (state.autoPrint) printRow(state.cursorRow);
      lineFeed();
      return;
    case 'E':
      if (state.autoPrint) printRow(state.cursorRow);
      lineFeed();
      carriageReturn();
      return;
    case 'H':
      state.tabStops[state.cursorCol] = true;
      return;
    case 'M':
      reverseIndex();
      return;
    case 'Z':
      reply(kDeviceAttributes);
      return;
    case 'c':
      // This also resets the parser whose sequence is being carried out, so nothing may be read
      // from `p` afterwards.
      reset();
      return;
    case '=':
      state.keypadApplication = true;
      return;
    case '>':
      state.keypadApplication = false;
      return;
    default:
      return;
  }
}

void Vt102::csiDispatch() {
  const Ecma48Parser& p = state.parser;
  // The same final byte with an intermediate or another private marker is a different command, so
  // it is ignored and not taken for the plain one.
  if (p.intermediateCount() != 0) return;
  if (p.privateMarker() == '?') {
    privateCsiDispatch();
    return;
  }
  if (p.privateMarker() != 0) return;
  // A missing count means 1. Commands whose parameter is a selector, such as 'J', 'K' and 'm',
  // read it again with their own default.
  const int n = p.param(0, 1);
  switch (p.finalByte()) {
    case '@':
      insertBlanks(n);
      return;
    case 'A':
      cursorUp(n);
      return;
    case 'B':
    case 'e':
      cursorDown(n);
      return;
    case 'C':
    case 'a':
      moveTo(state.cursorRow, std::min(state.cursorCol + n, state.lastColumn));
      return;
    case 'b':
      // REP: no more than a screenful, whatever the count.
      if (state.lastGlyphWidth != 0)
        for (int i = std::min(n, state.screenRows * state.screenColumns); i > 0; --i)
          printGlyph(state.lastGlyph, state.lastGlyphWidth);
      return;
    case 'D':
      moveTo(state.cursorRow, std::max(state.cursorCol - n, 0));
      return;
    case 'E':
      cursorDown(n);
      carriageReturn();
      return;
    case 'F':
      cursorUp(n);
      carriageReturn();
      return;
    case 'G':
    case '`':
      moveTo(state.cursorRow, std::clamp(n - 1, 0, state.lastColumn));
      return;
    case 'H':
    case 'f':
      moveToOrigin(n - 1, p.param(1, 1) - 1);
      return;
    case 'J':
      eraseInDisplay(p.param(0, 0));
      return;
    case 'K':
      eraseInLine(p.param(0, 0));
      return;
    case 'L':
      insertLinesAtCursor(n);
      return;
    case 'M':
      deleteLinesAtCursor(n);
      return;
    case 'P':
      deleteChars(n);
      return;
    case 'S':
      scrollRegionUp(n);
      return;
    case 'T':
      // With more parameters it is a mouse-tracking request.
      if (p.paramCount() <= 1) scrollRegionDown(n);
      return;
    case 'X':
      eraseChars(n);
      return;
    case 'I':
      tabForward(n);
      return;
    case 'Z':
      tabBackward(n);
      return;
    case 'c':
      if (p.param(0, 0) == 0) reply(kDeviceAttributes);
      return;
    case 'd':
      moveToOrigin(n - 1, state.cursorCol);
      return;
    case 'g':
      if (p.param(0, 0) == 0) state.tabStops[state.cursorCol] = false;
      if (p.param(0, 0) == 3) state.tabStops.fill(false);
      return;
    case 'h':
    case 'l':
      // One sequence may name several modes: CSI 4;20h sets both. With no parameters the loop runs
      // once with mode 0, which setMode ignores.
      for (int i = 0; i < std::max(p.paramCount(), 1); ++i) setMode(p.param(i, 0), p.finalByte() == 'h');
      return;
    case 'i':
      mediaCopy(p.param(0, 0), false);
      return;
    case 'm':
      applySgr(state.rendition, p.params(), p.paramCount());
      // The screen attributes are worked out from the rendition, so they must follow each change
      // to it.
      renditionChanged();
      return;
    case 'n':
      deviceStatus(p.param(0, 0));
      return;
    case 'r':
      // With no parameters the margins become 1 and the last row, which gives the whole screen
      // back.
      setMargins(p.param(0, 1), p.param(1, state.screenRows));
      return;
    case 's':
      if (p.paramCount() == 0) saveCursor();
      return;
    case 'u':
      if (p.paramCount() == 0) restoreCursor();
      return;
    default:
      return;
  }
}

void Vt102::privateCsiDispatch() {
  const Ecma48Parser& p = state.parser;
  switch (p.finalByte()) {
    case 'h':
    case 'l':
      for (int i = 0; i < std::max(p.paramCount(), 1); ++i)
        setPrivateMode(p.param(i, 0), p.finalByte() == 'h');
      return;
    case 'i':
      mediaCopy(p.param(0, 0), true);
      return;
    default:
      return;
  }
}

void Vt102::setMode(int mode, bool on) {
  switch (mode) {
    case 4:
      state.insertMode = on;
      return;
    case 20:
      state.newLineMode = on;
      return;
    default:
      return;
  }
}

void Vt102::setPrivateMode(int mode, bool on) {
  switch (mode) {
    case 1:
      state.cursorKeysApplication = on;
      return;
    case 6:
      // Set before the move, because moveToOrigin reads it: home is the region's top row with the
      // mode on and the screen's with it off.
      state.originMode = on;
      moveToOrigin(0, 0);
      return;
    case 7:
      state.wrapMode = on;
      // Otherwise the next glyph would still wrap although the mode is now off.
      if (!on) state.pendingWrap = false;
      return;
    case 25:
      state.cursorVisible = on;
      video_.setCursorVisible(on);
      return;
    default:
      return;
  }
}

void Vt102::mediaCopy(int mode, bool isPrivate) {
  if (isPrivate) {
    if (mode == 1) printRow(state.cursorRow);
    if (mode == 4) state.autoPrint = false;
    if (mode == 5) state.autoPrint = true;
    return;
  }
  // Mode 4 needs no case here: while the printer controller is on, its bytes do not reach the
  // parser, and printerControllerByte finds the end itself.
  if (mode == 0) {
    for (int row = 0; row <= state.lastRow; ++row) printRow(row);
  } else if (mode == 5) {
    state.printerController = true;
    state.printerControllerMatched = 0;
  }
}

void Vt102::printRow(int row) {
  const Video::Row& cells = video_.row(row);
  // Trailing blanks are left off, so an empty row prints as CR LF alone.
  int end = state.lastColumn + 1;
  while (end > 0 && cells[end - 1].ch == ' ') --end;
  for (int c = 0; c < end; ++c) host_.printerChar(cells[c].ch);
  host_.printerChar('\r');
  host_.printerChar('\n');
}

void Vt102::deviceStatus(int request) {
  if (request == 5) {
    reply("\x1b[0n");
  } else if (request == 6) {
    // In origin mode the row is reported relative to the region: with `scrollTop` 4 and the cursor
    // in row 6, the host is told row 3.
    const int row = state.cursorRow - (state.originMode ? state.scrollTop : 0);
    reply("\x1b[");
    replyNumber(row + 1);
    reply(";");
    replyNumber(state.cursorCol + 1);
    reply("R");
  }
}

void Vt102::reply(const char* text) {
  for (; *text; ++text) host_.replyChar(static_cast<std::uint8_t>(*text));
}

void Vt102::replyNumber(int value) {
  char digits[12];
  int n = 0;
  // Digits come out lowest first and are sent in reverse: 120 is stored as 0, 2, 1. The loop body
  // runs at least once, so 0 is sent as a digit too.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 11);
  while (n > 0) host_.replyChar(static_cast<std::uint8_t>(digits[--n]));
}

// Does not check its arguments: callers must keep them on the emulated screen. Even a move to the
// same place drops the pending wrap.
void Vt102::moveTo(int row, int col) {
  state.pendingWrap = false;
  state.cursorRow = row;
  state.cursorCol = col;
  video_.setCursor(row, col);
}

void Vt102::moveToOrigin(int row, int col) {
  // With a region of rows 4..9, a request for row 3 arrives as 2 and lands on row 6; one for row
  // 20 stops at 9.
  if (state.originMode)
    row = std::clamp(row + state.scrollTop, state.scrollTop, state.scrollBottom);
  else
    row = std::clamp(row, 0, state.lastRow);
  moveTo(row, std::clamp(col, 0, state.lastColumn));
}

void Vt102::cursorUp(int n) {
  // Inside the scrolling region the cursor stops at its top margin.
  const int top = state.cursorRow >= state.scrollTop ? state.scrollTop : 0;
  moveTo(std::max(state.cursorRow - n, top), state.cursorCol);
}

void Vt102::cursorDown(int n) {
  // From below the region the cursor may go on to the last row of the screen; from above or inside
  // it stops at the bottom margin.
  const int bottom = state.cursorRow <= state.scrollBottom ? state.scrollBottom : state.lastRow;
  moveTo(std::min(state.cursorRow + n, bottom), state.cursorCol);
}

void Vt102::lineFeed() {
  // Only the bottom margin scrolls. On the screen's last row below a region, the cursor just stays
  // where it is.
  if (state.cursorRow == state.scrollBottom)
    scrollRegionUp(1);
  else if (state.cursorRow < state.lastRow)
    ++state.cursorRow;
  moveTo(state.cursorRow, state.cursorCol);
}

void Vt102::reverseIndex() {
  if (state.cursorRow == state.scrollTop)
    scrollRegionDown(1);
  else if (state.cursorRow > 0)
    --state.cursorRow;
  moveTo(state.cursorRow, state.cursorCol);
}

void Vt102::tabForward(int n) {
  int col = state.cursorCol;
  // Each count steps off the current column first, so a stop under the cursor is not found again.
  // With no stop left, the tab ends in the last column.
  while (n-- > 0 && col < state.lastColumn) {
    ++col;
    while (col < state.lastColumn && !state.tabStops[col]) ++col;
  }
  // No move when the column is unchanged, so a tab in the last column keeps a pending wrap.
  if (col != state.cursorCol) moveTo(state.cursorRow, col);
}

void Vt102::tabBackward(int n) {
  int col = state.cursorCol;
  while (n-- > 0 && col > 0) {
    --col;
    while (col > 0 && !state.tabStops[col]) --col;
  }
  moveTo(state.cursorRow, col);
}

void Vt102::scrollRegionUp(int n) {
  const int height = state.scrollBottom - state.scrollTop + 1;
  // The lower limit matters as well: a count of 0 would blank the region and not scroll it.
  n = std::clamp(n, 1, height);
  // Only lines leaving the top of the whole screen go to the scroll-back;
  // a region's lines are the host's to redraw.
  if (state.scrollTop == 0 && state.scrollBottom == state.lastRow)
    for (int r = 0; r < n; ++r) linesAbove.push(video_.row(r));
  // The lines leaving must be in `linesAbove` before this, as it overwrites them.
  video_.scrollUp(n, state.scrollTop, 0, state.scrollBottom, state.lastColumn, state.blank);
}

void Vt102::scrollRegionDown(int n) {
  const int height = state.scrollBottom - state.scrollTop + 1;
  n = std::clamp(n, 1, height);
  video_.scrollDown(n, state.scrollTop, 0, state.scrollBottom, state.lastColumn, state.blank);
}

void Vt102::eraseCells(int row, int from, int to) {
  // Both ends are included and cut to the screen, so callers may pass an end past the last column;
  // an empty span does nothing.
  from = std::max(from, 0);
  to = std::min(to, state.lastColumn);
  if (from > to) return;
  LineRing::Line cells = video_.row(row);
  std::fill(cells.begin() + from, cells.begin() + to + 1, Cell{' ', state.blank});
  video_.writeRow(row, cells);
}

void Vt102::eraseInLine(int mode) {
  const int row = state.cursorRow;
  if (mode == 0) eraseCells(row, state.cursorCol, state.lastColumn);
  if (mode == 1) eraseCells(row, 0, state.cursorCol);
  if (mode == 2) eraseCells(row, 0, state.lastColumn);
}

void Vt102::eraseInDisplay(int mode) {
  const int row = state.cursorRow;
  switch (mode) {
    case 0:
      eraseCells(row, state.cursorCol, state.lastColumn);
      // The cursor's own row is erased cell by cell, and the full rows below it, if there are any,
      // as one rectangle.
      if (row < state.lastRow)
        video_.scrollUp(0, row + 1, 0, state.lastRow, state.lastColumn, state.blank);
      return;
    case 1:
      if (row > 0) video_.scrollUp(0, 0, 0, row - 1, state.lastColumn, state.blank);
      eraseCells(row, 0, state.cursorCol);
      return;
    case 2:
      video_.scrollUp(0, 0, 0, state.lastRow, state.lastColumn, state.blank);
      return;
    default:
      return;
  }
}

void Vt102::insertBlanks(int n) {
  const int col = state.cursorCol;
  // No more than the cells from the cursor to the edge: at column 70 with `lastColumn` 79, a count
  // of 50 becomes 10. A larger one would put the copy below outside the row.
  n = std::min(n, state.lastColumn - col + 1);
  LineRing::Line cells = video_.row(state.cursorRow);
  std::copy_backward(cells.begin() + col, cells.begin() + state.lastColumn + 1 - n,
                     cells.begin() + state.lastColumn + 1);
  std::fill(cells.begin() + col, cells.begin() + col + n, Cell{' ', state.blank});
  video_.writeRow(state.cursorRow, cells);
}

void Vt102::deleteChars(int n) {
  const int col = state.cursorCol;
  n = std::min(n, state.lastColumn - col + 1);
  LineRing::Line cells = video_.row(state.cursorRow);
  // With the cursor at 70 and n 3, cells 73..79 move to 70..76 and 77..79 become blank. Copying
  // forwards is right here because the target lies to the left.
  std::copy(cells.begin() + col + n, cells.begin() + state.lastColumn + 1, cells.begin() + col);
  std::fill(cells.begin() + state.lastColumn + 1 - n, cells.begin() + state.lastColumn + 1,
            Cell{' ', state.blank});
  video_.writeRow(state.cursorRow, cells);
}

void Vt102::eraseChars(int n) {
  eraseCells(state.cursorRow, state.cursorCol, state.cursorCol + n - 1);
}

void Vt102::insertLinesAtCursor(int n) {
  const int row = state.cursorRow;
  // Outside the region the command does nothing. Inside it, lines move only between the cursor's
  // row and the bottom margin.
  if (row < state.scrollTop || row > state.scrollBottom) return;
  n = std::min(n, state.scrollBottom - row + 1);
  video_.scrollDown(n, row, 0, state.scrollBottom, state.lastColumn, state.blank);
}

void Vt102::deleteLinesAtCursor(int n) {
  const int row = state.cursorRow;
  if (row < state.scrollTop || row > state.scrollBottom) return;
  n = std::min(n, state.scrollBottom - row + 1);
  // Deleted lines do not go to the scroll-back.
  video_.scrollUp(n, row, 0, state.scrollBottom, state.lastColumn, state.blank);
}

void Vt102::setMargins(int top, int bottom) {
  // Cut before the comparison, so on 24 rows a request for 5 to 99 gives rows 4..23.
  bottom = std::min(bottom, state.screenRows);
  // The region must hold two lines at least; anything else is ignored.
  if (top >= bottom) return;
  state.scrollTop = top - 1;
  state.scrollBottom = bottom - 1;
  moveToOrigin(0, 0);
}

void Vt102::alignmentPattern() {
  state.scrollTop = 0;
  state.scrollBottom = state.lastRow;
  LineRing::Line row;
  row.fill(Cell{'E', kAttrNormal});
  for (int r = 0; r <= state.lastRow; ++r) {
    // Starts from the row as it is, so that cells to the right of the emulated screen are kept.
    LineRing::Line cells = video_.row(r);
    std::copy(row.begin(), row.begin() + state.lastColumn + 1, cells.begin());
    video_.writeRow(r, cells);
  }
  moveTo(0, 0);
}

void Vt102::saveCursor() {
  // The position is saved as it stands on the screen, not relative to the region. A pending wrap
  // is not saved.
  state.saved = {state.cursorRow, state.cursorCol, state.rendition, state.charsets, state.shift,
                 state.originMode};
}

void Vt102::restoreCursor() {
  const Vt102SavedCursor& s = state.saved;
  state.rendition = s.rendition;
  renditionChanged();
  state.charsets = s.charsets;
  state.shift = s.shift;
  state.originMode = s.originMode;
  // Uses moveTo, not moveToOrigin, because the saved row already counts from the top of the
  // screen; the latter would add the margin a second time.
  moveTo(std::clamp(s.row, 0, state.lastRow), std::clamp(s.col, 0, state.lastColumn));
}

// Must follow every change of `state.rendition`: writing and erasing use only these two stored
// values.
void Vt102::renditionChanged() {
  state.attribute = pcAttribute(state.rendition);
  state.blank = pcBlankAttribute(state.rendition);
}

// The terminal loop's operations, on the whole emulated screen.

void Vt102::placeCursor(int row, int col) {
  col = std::clamp(col, 0, state.lastColumn);
  if (row >= state.screenRows) {
    // Scrolls by one line however far past the bottom `row` is.
    scrollUpWithCapture();
    row = state.lastRow;
  }
  moveTo(std::max(row, 0), col);
}

// Moves the whole emulated screen whatever the margins are, and saves the top row first.
void Vt102::scrollUpWithCapture() {
  linesAbove.push(video_.row(0));
  video_.scrollUp(1, 0, 0, state.lastRow, state.lastColumn, state.blank);
}

void Vt102::eraseToEndOfLine() { eraseCells(state.cursorRow, state.cursorCol, state.lastColumn); }

// Unlike insertLinesAtCursor, this ignores the margins and passes `count` on unchanged.
void Vt102::insertLines(int row, int count) {
  if (row < 0 || row > state.lastRow) return;
  video_.scrollDown(count, row, 0, state.lastRow, state.lastColumn, state.blank);
}

void Vt102::deleteLines(int row, int count) {
  if (row < 0 || row > state.lastRow) return;
  video_.scrollUp(count, row, 0, state.lastRow, state.lastColumn, state.blank);
}

// A row off the screen gives the nearest one, whereas writeRow ignores such a row.
const LineRing::Line& Vt102::readRow(int row) const {
  return video_.row(std::clamp(row, 0, state.lastRow));
}

void Vt102::writeRow(int row, const LineRing::Line& cells) {
  if (row >= 0 && row <= state.lastRow) video_.writeRow(row, cells);
}

// Puts the screen's cursor back where `state` has it, without touching a pending wrap as moveTo
// would.
void Vt102::showCursor() { video_.setCursor(state.cursorRow, state.cursorCol); }

}  // namespace varlin
