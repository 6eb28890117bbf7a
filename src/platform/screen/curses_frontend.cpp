#include "platform/screen/curses_frontend.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/screen/cp437.h"

namespace varlin {
namespace {

// A burst of bells (a transfer's end rings twice) sounds as at most this
// many: the terminal would run them together anyway.
constexpr std::uint64_t kMaxBellsPerPresent = 2;

CursesFrontend* active = nullptr;

// The terminal as it was before we took it, and the control strings that
// leave full-screen mode, kept ready for restoreAfterCrash.
struct termios savedModes;
bool haveSavedModes = false;
char resetSequence[256];
std::size_t resetLength = 0;

int collectReset(int ch) {
  if (resetLength < sizeof resetSequence) resetSequence[resetLength++] = static_cast<char>(ch);
  return ch;
}

void prepareCrashReset() {
  resetLength = 0;
  for (const char* name : {"rmkx", "sgr0", "cnorm", "rmcup"}) {
    char* sequence = tigetstr(name);
    if (sequence != nullptr && sequence != reinterpret_cast<char*>(-1))
      tputs(sequence, 1, collectReset);
  }
}

void restoreAtExit() {
  if (active) active->restore();
}

bool localeIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The PC's glyphs need a UTF-8 terminal. With no locale set at all the
// terminal is still most likely UTF-8, so C.UTF-8 is tried before falling
// back to plain ASCII stand-ins.
bool chooseLocale() {
  std::setlocale(LC_CTYPE, "");
  if (localeIsUtf8()) return true;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && localeIsUtf8()) return true;
  std::setlocale(LC_CTYPE, "");
  return false;
}

}  // namespace

ScreenWindow screenWindow(int terminalRows, int terminalCols, int cursorRow) {
  if (terminalRows < kMinTerminalRows || terminalCols < kMinTerminalCols) return {};
  const int rows = std::min(terminalRows, Video::kRows);
  const int row = std::clamp(cursorRow, 0, Video::kRows - 1);
  const int firstRow = row >= rows ? row - rows + 1 : 0;
  return {true, firstRow, rows};
}

CellStyle cellStyle(std::uint8_t attr) {
  const int foreground = attr & 0x07;
  const int background = (attr >> 4) & 0x07;
  CellStyle style;
  if (foreground == 0 && background == 0) {
    style.hidden = true;
    return style;
  }
  style.reverse = background != 0;
  style.underline = foreground == 1 && background == 0;
  style.bold = (attr & 0x08) != 0;
  return style;
}

CellColours cellColours(std::uint8_t attr, int terminalColours) {
  CellColours shown;
  if ((attr & 0x77) == 0x07 || (attr & 0x77) == 0x70) {
    const CellStyle style = cellStyle(attr);
    shown.reverse = style.reverse;
    shown.bold = style.bold;
    return shown;
  }
  // The PC orders its colours blue, green, cyan, red, magenta, brown/yellow;
  // ECMA-48 red, green, yellow, blue, magenta, cyan.
  static constexpr short kEcmaColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  if (foreground == background) {
    shown.hidden = true;
    shown.background = background == 0 ? -1 : kEcmaColour[background];
    return shown;
  }
  const bool bright = (foreground & 0x08) != 0;
  short colour = kEcmaColour[foreground & 0x07];
  if (bright && terminalColours >= 16) {
    colour = static_cast<short>(colour + 8);
  } else if (bright) {
    shown.bold = true;
  }
  shown.foreground = colour == 7 ? -1 : colour;
  shown.background = background == 0 ? -1 : kEcmaColour[background];
  return shown;
}

std::unique_ptr<CursesFrontend> CursesFrontend::open(std::string& error) {
  if (active) {
    error = "the terminal is already in use";
    return nullptr;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  const bool utf8 = chooseLocale();
  haveSavedModes = tcgetattr(STDIN_FILENO, &savedModes) == 0;
  ::screen* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot use the terminal type \"") + (term ? term : "") + "\"";
    return nullptr;
  }
  set_term(screen);
  // Raw: Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z and Ctrl-\ are keys for the
  // program, not signals or flow control for the tty driver.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Keypad transmit mode, so keypad keys report themselves; Meta off, so
  // Alt comes as an ESC prefix rather than as an eighth bit.
  keypad(stdscr, TRUE);
  meta(stdscr, FALSE);
  nodelay(stdscr, TRUE);
  set_escdelay(KeyDecoder::kLoneEscWaitMs);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  curs_set(1);
  def_prog_mode();
  prepareCrashReset();

  std::unique_ptr<CursesFrontend> frontend(new CursesFrontend(screen, utf8));
  active = frontend.get();
  static bool atExitRegistered = false;
  if (!atExitRegistered) atExitRegistered = std::atexit(restoreAtExit) == 0;
  return frontend;
}

CursesFrontend::CursesFrontend(::screen* screen, bool utf8)
    : screen_(screen), reader_(STDIN_FILENO, utf8) {
  startColours();
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    wchar_t glyph = static_cast<wchar_t>(cp437Glyph(byte));
    // Anything the terminal would not show in exactly one column would
    // push the rest of the row out of place.
    if (!utf8 || wcwidth(glyph) != 1) glyph = static_cast<wchar_t>(cp437Ascii(byte));
    glyphs_[b] = glyph;
  }
}

CursesFrontend::~CursesFrontend() {
  restore();
  delscreen(screen_);
  if (active == this) active = nullptr;
}

void CursesFrontend::pumpInput(Keyboard& keyboard) { reader_.pump(keyboard); }

void CursesFrontend::ringBells(const Video& video) {
  const std::uint64_t rung = video.bells();
  if (rung == bellsRung_) return;
  const std::uint64_t count = std::min(rung - bellsRung_, kMaxBellsPerPresent);
  for (std::uint64_t i = 0; i < count; ++i) beep();
  bellsRung_ = rung;
}

void CursesFrontend::startColours() {
  // NO_COLOR (set to anything but nothing) asks for no colours.
  const char* noColour = std::getenv("NO_COLOR");
  if ((noColour != nullptr && *noColour != '\0') || !has_colors() || start_color() != OK || COLORS < 8 ||
      COLOR_PAIRS < 2)
    return;
  colours_ = COLORS;
  defaultColours_ = use_default_colors() == OK;
}

short CursesFrontend::colourPair(short foreground, short background) {
  if (foreground < 0 && background < 0) return 0;
  short& pair = pairs_[foreground + 1][background + 1];
  if (pair != 0 || nextPair_ >= COLOR_PAIRS) return pair;
  // Without the terminal's own colours, they are light grey on black.
  const short fg = foreground < 0 && !defaultColours_ ? COLOR_WHITE : foreground;
  const short bg = background < 0 && !defaultColours_ ? COLOR_BLACK : background;
  if (init_pair(nextPair_, fg, bg) == OK) pair = nextPair_++;
  return pair;
}

void CursesFrontend::drawCell(int terminalRow, int col, const Cell& cell) {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool hidden = false;
  if (colours_ > 0) {
    const CellColours shown = cellColours(cell.attr, colours_);
    if (shown.reverse) attrs |= A_REVERSE;
    if (shown.bold) attrs |= A_BOLD;
    hidden = shown.hidden;
    pair = colourPair(shown.foreground, shown.background);
  } else {
    const CellStyle style = cellStyle(cell.attr);
    if (style.reverse) attrs |= A_REVERSE;
    if (style.bold) attrs |= A_BOLD;
    if (style.underline) attrs |= A_UNDERLINE;
    hidden = style.hidden;
  }
  const wchar_t text[2] = {hidden ? L' ' : glyphs_[cell.ch], L'\0'};
  cchar_t shown;
  setcchar(&shown, text, attrs, pair, nullptr);
  // The bottom right cell reports an error (the cursor cannot move past it)
  // but is drawn all the same.
  mvadd_wch(terminalRow, col, &shown);
}

void CursesFrontend::present(const Video& video) {
  if (suspended_ || restored_) return;
  ringBells(video);
  const ScreenWindow window = screenWindow(LINES, COLS, video.cursorRow());
  if (!window.fits) {
    if (!tooSmallShown_) {
      erase();
      mvaddnstr(0, 0, kTooSmallMessage, COLS);
      refresh();
      tooSmallShown_ = true;
      shadowValid_ = false;
    }
    return;
  }
  tooSmallShown_ = false;
  const bool full = !shadowValid_ || window.firstRow != shownFirstRow_;
  if (!full && video.generation() == drawnGeneration_) return;
  if (full) erase();
  for (int i = 0; i < window.rows; ++i) {
    const int r = window.firstRow + i;
    const Video::Row& row = video.row(r);
    if (!full && row == shadow_[r]) continue;
    for (int c = 0; c < Video::kCols; ++c)
      if (full || row[c] != shadow_[r][c]) drawCell(i, c, row[c]);
    shadow_[r] = row;
  }
  // Rows outside the window are not on the terminal; they are drawn when
  // the window moves, which redraws everything.
  move(video.cursorRow() - window.firstRow, video.cursorCol());
  if (video.cursorVisible() != cursorShown_) {
    cursorShown_ = video.cursorVisible();
    curs_set(cursorShown_ ? 1 : 0);
  }
  refresh();
  shadowValid_ = true;
  shownFirstRow_ = window.firstRow;
  drawnGeneration_ = video.generation();
}

void CursesFrontend::querySize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
}

void CursesFrontend::resized() {
  if (restored_) return;
  // While a child has the terminal the size is taken on resume.
  if (suspended_) return;
  querySize();
  clearok(curscr, TRUE);
  shadowValid_ = false;
  tooSmallShown_ = false;
}

void CursesFrontend::suspend() {
  if (suspended_ || restored_) return;
  endwin();
  suspended_ = true;
}

void CursesFrontend::resume() {
  if (!suspended_ || restored_) return;
  suspended_ = false;
  // The first refresh after endwin puts the terminal back into the program's
  // modes; the screen is repainted whole since the child drew over it.
  refresh();
  querySize();
  clearok(curscr, TRUE);
  shadowValid_ = false;
  tooSmallShown_ = false;
  reader_.reset();
}

void CursesFrontend::restore() {
  if (restored_) return;
  restored_ = true;
  if (!cursorShown_ && !suspended_) curs_set(1);
  if (!suspended_) endwin();
  std::fflush(stdout);
}

void CursesFrontend::restoreAfterCrash() noexcept {
  if (!active) return;
  if (resetLength > 0) {
    [[maybe_unused]] ssize_t ignored = write(STDOUT_FILENO, resetSequence, resetLength);
  }
  if (haveSavedModes) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
}

}  // namespace varlin
