/*
 * Runs the host's characters through a small parse state and applies the result to Video, keeping
 * its own cursor and copying it to Video's. beginSession() must come first, since it sets the
 * geometry that the clamps and scrolls rely on. processChar() then logs and echoes each byte
 * before interpreting it, and passes it to the handler for the current parse state. Some handlers
 * call processChar() again to show characters, so those are logged and echoed as well. Lines
 * scrolled off the top by cursor movement are kept in linesAbove.
 */
#include "terminal/heath19.h"

#include <algorithm>

#include "platform/screen/ascii.h"

namespace varlin {

namespace {

// What ESC Z answers: the terminal's identification.
constexpr std::uint8_t kIdentify[] = {ascii::kEsc, '/', 'K'};

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

void Heath19::beginSession(const TermParams& params) {
  params_ = params;
  // The lower limit of 1 keeps lastRow and lastColumn from going negative, which the later clamps
  // need. The upper limit on rows leaves Video's last row to the mode line.
  state.screenColumns = std::clamp<int>(params.columns, 1, Video::kCols);
  state.screenRows = std::clamp<int>(params.rows, 1, Video::kRows - 1);
  state.lastColumn = state.screenColumns - 1;
  state.lastRow = state.screenRows - 1;
  state.insertMode = false;
  state.printerEcho = false;
  // With a saved screen a half-read sequence, the attribute and the cursor carry on. wrapMode is
  // kept in either case.
  if (!state.screenSaved) {
    state.attribute = kAttrNormal;
    state.parse = ParseState::Normal;
    state.countdown = 0;
    state.parameter = 0;
    state.cursorRow = video_.cursorRow();
    state.cursorCol = video_.cursorCol();
  }
  // A saved cursor carries on, but never off a screen that became smaller.
  state.cursorRow = std::clamp(state.cursorRow, 0, state.lastRow);
  state.cursorCol = std::clamp(state.cursorCol, 0, state.lastColumn);
  showCursor();
}

void Heath19::processChar(std::uint8_t c) {
  // Log and printer come before any parsing, so they receive the raw stream, escape sequences
  // included.
  if (params_.has(TermParams::kLoggingActive)) host_.logChar(c);
  if (state.printerEcho) host_.printerChar(c);
  if (!params_.has(TermParams::kHeathMode)) {
    host_.consoleChar(c);
    return;
  }
  switch (state.parse) {
    case ParseState::Normal:
      if (c >= 0x20)
        writeAtCursor(c);
      else
        controlChar(c);
      return;
    case ParseState::AfterEscape:
      // Reset before the call, not after: ESC Y and ESC [ set a new state there, and an unknown
      // letter goes back through processChar(), which would otherwise land here again without end.
      state.parse = ParseState::Normal;
      escapeLetter(c);
      return;
    case ParseState::CursorAddress:
      if (state.countdown == 2) {
        // Coordinates arrive with 32 added, row first: '%' (37) then '*' (42) means row 5, column
        // 10, both counted from 0.
        state.addressRow = static_cast<std::uint8_t>(c - 32);
        state.countdown = 1;
      } else {
        state.countdown = 0;
        state.parse = ParseState::Normal;
        placeCursor(state.addressRow, static_cast<std::uint8_t>(c - 32));
      }
      return;
    case ParseState::Bracket:
      bracketChar(c);
      return;
    case ParseState::Skip:
      // A private-mode sequence: its parameters, then the final character.
      if (!isDigit(c) && c != ';') state.parse = ParseState::Normal;
      return;
  }
}

void Heath19::controlChar(std::uint8_t c) {
  switch (c) {
    case ascii::kEsc:
      state.parse = ParseState::AfterEscape;
      return;
    case '\r':
      moveTo(state.cursorRow, 0);
      return;
    case '\n':
      placeCursor(state.cursorRow + 1, state.cursorCol);
      return;
    case '\b':
      if (state.cursorCol > 0) moveTo(state.cursorRow, state.cursorCol - 1);
      return;
    case '\t':
      // Spaces through processChar, so the log and the printer get them too.
      for (;;) {
        const int before = state.cursorCol;
        processChar(' ');
        // From column 5 this writes three spaces and stops at 8. An unchanged column means the
        // cursor is held at the right edge, where the loop would never end; a wrap to column 0
        // also stops it.
        if (state.cursorCol == before || state.cursorCol % 8 == 0) return;
      }
    case ascii::kBel:
      host_.bell();
      return;
    default:
      if (params_.has(TermParams::kShowControls)) {
        // Control 0x01 shows as ^A. The parse state is Normal here, so both characters are taken
        // as text.
        processChar('^');
        processChar(static_cast<std::uint8_t>(c + 0x40));
      }
      return;
  }
}

void Heath19::escapeLetter(std::uint8_t c) {
  switch (c) {
    case 'Y':
      state.parse = ParseState::CursorAddress;
      state.countdown = 2;
      return;
    case 'A':
      if (state.cursorRow > 0) moveTo(state.cursorRow - 1, state.cursorCol);
      return;
    case 'B':
      // Unlike ESC A, which stops at the top row, this scrolls when the cursor is on the last row.
      placeCursor(state.cursorRow + 1, state.cursorCol);
      return;
    case 'C':
      advance();
      return;
    case 'D':
      if (state.cursorCol > 0) moveTo(state.cursorRow, state.cursorCol - 1);
      return;
    case 'E':
      moveTo(0, 0);
      // The cursor must be home first, because the erase starts from it.
      eraseToEndOfScreen();
      return;
    case 'F':
    case 'G':
    case '<':
      return;
    case 'H':
      moveTo(0, 0);
      return;
    case 'I':
      reverseIndex();
      return;
    case 'J':
      eraseToEndOfScreen();
      return;
    case 'K':
      eraseToEndOfLine();
      return;
    case 'L':
      insertLines(state.cursorRow, 1);
      return;
    case 'M':
      deleteLines(state.cursorRow, 1);
      return;
    case 'N':
      deleteChar();
      return;
    case 'O':
      state.insertMode = false;
      return;
    case '@':
      state.insertMode = true;
      return;
    case 'Z':
      for (std::uint8_t b : kIdentify) host_.typeChar(b);
      return;
    case '[':
      state.parse = ParseState::Bracket;
      state.parameter = 0;
      return;
    case 'p':
      state.attribute = kAttrReverse;
      return;
    case 'q':
      state.attribute = kAttrNormal;
      return;
    case 'v':
      state.wrapMode = true;
      return;
    case 'w':
      state.wrapMode = false;
      return;
    default:
      // Not a sequence: the character is shown (and logged again) as itself.
      processChar(c);
      return;
  }
}

// Digits build the count, '?' hands the rest to Skip, and any other character ends the sequence,
// though only L and M act.
void Heath19::bracketChar(std::uint8_t c) {
  if (isDigit(c)) {
    state.parameter = static_cast<std::uint8_t>(state.parameter * 10 + (c - '0'));
    return;
  }
  if (c == '?') {
    state.parse = ParseState::Skip;
    return;
  }
  state.parse = ParseState::Normal;
  if (c == 'L') insertLines(state.cursorRow, state.parameter);
  if (c == 'M') deleteLines(state.cursorRow, state.parameter);
}

void Heath19::writeAtCursor(std::uint8_t c) {
  if (state.insertMode && state.cursorCol < state.lastColumn) {
    LineRing::Line cells = video_.row(state.cursorRow);
    // Works on a copy of the row, and backwards because the ranges overlap. With the cursor at 77
    // and lastColumn 79, cells 77 and 78 move to 78 and 79, and the old cell 79 is lost.
    std::copy_backward(cells.begin() + state.cursorCol, cells.begin() + state.lastColumn,
                       cells.begin() + state.lastColumn + 1);
    video_.writeRow(state.cursorRow, cells);
  }
  video_.putCell(state.cursorRow, state.cursorCol, Cell{c, state.attribute});
  // Wrapping happens as soon as the last column is written, not when the next character comes, so
  // filling the bottom row scrolls at once.
  if (state.cursorCol + 1 < state.screenColumns)
    video_.setCursor(state.cursorRow, ++state.cursorCol);
  else if (state.wrapMode)
    placeCursor(state.cursorRow + 1, 0);
  else
    showCursor();  // held in the last column, wherever Video's cursor went
}

void Heath19::advance() {
  if (state.cursorCol + 1 < state.screenColumns)
    moveTo(state.cursorRow, state.cursorCol + 1);
  else if (state.wrapMode)
    placeCursor(state.cursorRow + 1, 0);
}

// Sets both cursors together without any clamping, so callers must pass a position on the screen.
void Heath19::moveTo(int row, int col) {
  state.cursorRow = row;
  state.cursorCol = col;
  video_.setCursor(row, col);
}

void Heath19::placeCursor(int row, int col) {
  // A column past the last is held on the line's last cell.
  col = std::clamp(col, 0, state.lastColumn);
  // However far past the end the row is, only one line scrolls: row 30 on a 24-row screen lands on
  // row 23.
  if (row >= state.screenRows) {
    scrollUpWithCapture();
    row = state.lastRow;
  }
  moveTo(std::max(row, 0), col);
}

void Heath19::scrollUpWithCapture() {
  // The top row must be saved before deleteLines() overwrites it.
  linesAbove.push(video_.row(0));
  deleteLines(0, 1);
}

void Heath19::eraseToEndOfLine() {
  // writeCharAttr() is given no position, so Video's cursor has to be set first. From column 70
  // with lastColumn 79 it fills 10 cells.
  showCursor();
  video_.writeCharAttr(' ', state.attribute, state.lastColumn - state.cursorCol + 1);
}

void Heath19::eraseToEndOfScreen() {
  int from = state.cursorRow;
  // A partly kept line is cleared from the cursor on and the block starts a row lower; at column 0
  // the block takes the whole line. On the last row nothing may be left, hence the check before
  // scrolling.
  if (state.cursorCol != 0) {
    eraseToEndOfLine();
    ++from;
  }
  if (from <= state.lastRow) video_.scrollUp(0, from, 0, state.lastRow, state.lastColumn, state.attribute);
}

void Heath19::reverseIndex() {
  if (state.cursorRow > 0)
    moveTo(state.cursorRow - 1, state.cursorCol);
  else
    insertLines(0, 1);
}

void Heath19::deleteChar() {
  if (state.cursorCol >= state.lastColumn) return;
  LineRing::Line cells = video_.row(state.cursorRow);
  std::copy(cells.begin() + state.cursorCol + 1, cells.begin() + state.lastColumn + 1,
            cells.begin() + state.cursorCol);
  // Only the character is blanked; the last cell keeps its attribute.
  cells[state.lastColumn].ch = ' ';
  video_.writeRow(state.cursorRow, cells);
}

void Heath19::insertLines(int row, int count) {
  if (row < 0 || row > state.lastRow) return;
  video_.scrollDown(count, row, 0, state.lastRow, state.lastColumn, state.attribute);
}

void Heath19::deleteLines(int row, int count) {
  if (row < 0 || row > state.lastRow) return;
  video_.scrollUp(count, row, 0, state.lastRow, state.lastColumn, state.attribute);
}

const LineRing::Line& Heath19::readRow(int row) const {
  return video_.row(std::clamp(row, 0, state.lastRow));
}

void Heath19::writeRow(int row, const LineRing::Line& cells) {
  if (row >= 0 && row <= state.lastRow) video_.writeRow(row, cells);
}

void Heath19::showCursor() { video_.setCursor(state.cursorRow, state.cursorCol); }

}  // namespace varlin
