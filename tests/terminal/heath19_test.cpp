// The emulator's screen model: bytes from the host in, rows, cursor, rings
// and host calls out.

#include "terminal/heath19.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varlin {
namespace {

// Keeps each host channel in a string of its own, so a test can tell a byte that was logged from
// one that was printed, typed back or passed to the console. Nothing is cleared between feeds; a
// test that wants a fresh log clears it itself.
struct RecordingHost : EmulatorHost {
  std::string log, printer, typed, console;
  int bells = 0;
  void logChar(std::uint8_t c) override { log.push_back(static_cast<char>(c)); }
  void printerChar(std::uint8_t c) override { printer.push_back(static_cast<char>(c)); }
  void typeChar(std::uint8_t c) override { typed.push_back(static_cast<char>(c)); }
  void bell() override { ++bells; }
  void consoleChar(std::uint8_t c) override { console.push_back(static_cast<char>(c)); }
};

// The members are built in the order they are declared, so video and host must stay above emu,
// which is constructed from them.
struct Terminal {
  Video video;
  RecordingHost host;
  Heath19 emu{video, host};

  // Begins a session at once, so a test can feed bytes straight away. Passing 0 leaves out
  // kHeathMode and turns the emulation off.
  explicit Terminal(std::uint8_t flags = TermParams::kHeathMode) {
    TermParams params;
    params.flags = flags;
    emu.beginSession(params);
  }
  // A string literal converts to a view that stops at its first NUL, so a NUL byte can't be fed
  // that way.
  void feed(std::string_view bytes) {
    for (char c : bytes) emu.processChar(static_cast<std::uint8_t>(c));
  }
  std::string row(int r) const { return video.rowText(r); }
};

// Builds the cursor address ESC Y, row, column, each offset by 32: at(5, 2) sends 37 and 34, the
// characters % and ". Values outside the screen are passed on unchecked, which some tests use on
// purpose.
std::string at(int row, int col) {
  return std::string{'\x1b', 'Y', static_cast<char>(32 + row), static_cast<char>(32 + col)};
}

// Every emulated row holds "row NN"; the cursor ends at (23, 6).
std::string numberedScreen() {
  // Each row is addressed directly instead of being reached by a line end, so filling row 23
  // scrolls nothing and linesAbove stays empty.
  std::string bytes;
  for (int r = 0; r < 24; ++r) {
    bytes += at(r, 0) + "row ";
    bytes += static_cast<char>('0' + r / 10);
    bytes += static_cast<char>('0' + r % 10);
  }
  return bytes;
}

// The text numberedScreen leaves on row r, with two digits: rowName(7) is "row 07". The two must
// change together.
std::string rowName(int r) { return "row " + std::string{char('0' + r / 10), char('0' + r % 10)}; }

// Repeats the alphabet, so a cell's letter tells its index. Of 85 letters the last has index 84,
// and 84 % 26 = 6 gives g; with wrap on, indexes 80 to 84 land on the second row as "cdefg".
std::string letters(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// One input and the screen it must leave. Only the rows listed are compared, but the cursor and
// the count of lines above are checked for each case, so leaving out linesAbove asserts that
// nothing was captured.
struct ScreenCase {
  const char* name;
  std::string input;
  std::vector<std::pair<int, std::string>> rows;
  int cursorRow, cursorCol;
  std::size_t linesAbove = 0;
  std::string newestLineAbove = "";
};

// Drops trailing blanks so that a captured line compares with short text. For a blank line
// find_last_not_of gives npos, and adding 1 wraps to 0, which leaves an empty string.
std::string lineText(const LineRing::Line& line) {
  std::string text;
  for (const Cell& cell : line) text += static_cast<char>(cell.ch);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(Heath19, Screens) {
  const std::string numbered = numberedScreen();
  const std::vector<ScreenCase> cases = {
      {"ESC Y to row 24 scrolls and lands on the last row", numbered + "\x1bY8%",
       {{0, rowName(1)}, {22, rowName(23)}, {23, ""}}, 23, 5, 1, rowName(0)},
      {"ESC B on the last row scrolls", numbered + "\x1b" "B", {{0, rowName(1)}, {23, ""}}, 23, 6, 1, rowName(0)},
      {"LF on the last row scrolls", numbered + "\n", {{0, rowName(1)}, {23, ""}}, 23, 6, 1, rowName(0)},
      {"ESC I on row 0 scrolls down, the bottom row lost", numbered + "\x1bH\x1bI",
       {{0, ""}, {1, rowName(0)}, {23, rowName(22)}}, 0, 0, 0},
      {"ESC I below row 0 moves up", at(5, 2) + "\x1bI", {}, 4, 2},
      {"ESC Y column past the last is held on the line", at(3, 94) + "XY", {{3, std::string(79, ' ') + "Y"}}, 3, 79},
      {"85 characters, wrap off", letters(85), {{0, letters(79) + "g"}, {1, ""}}, 0, 79},
      {"85 characters, wrap on", "\x1bv" + letters(85), {{0, letters(80)}, {1, "cdefg"}}, 1, 5},
      {"wrap on the last row scrolls", "\x1bv" + at(23, 78) + "abc", {{22, std::string(78, ' ') + "ab"}, {23, "c"}}, 23, 1, 1, ""},
      {"ESC [ 3 M deletes three lines", numbered + at(5, 1) + "\x1b[3M",
       {{4, rowName(4)}, {5, rowName(8)}, {20, rowName(23)}, {21, ""}, {23, ""}}, 5, 1},
      {"ESC [ M blanks from the cursor row down", numbered + at(5, 1) + "\x1b[M", {{4, rowName(4)}, {5, ""}, {23, ""}}, 5, 1},
      {"ESC [ 2 L inserts two lines", numbered + at(5, 1) + "\x1b[2L",
       {{4, rowName(4)}, {5, ""}, {6, ""}, {7, rowName(5)}, {23, rowName(21)}}, 5, 1},
      {"ESC [ 30 L is more than the window", numbered + at(20, 0) + "\x1b[30L", {{19, rowName(19)}, {20, ""}, {23, ""}}, 20, 0},
      {"ESC L and ESC M", numbered + at(2, 4) + "\x1bL" + at(10, 0) + "\x1bM",
       {{2, ""}, {3, rowName(2)}, {9, rowName(8)}, {10, rowName(10)}, {23, ""}}, 10, 0},
      {"ESC [ ? 7 h swallows 7 and h", "a\x1b[?7hb", {{0, "ab"}}, 0, 2},
      {"ESC [ ? 2004 h leaves nothing", "a\x1b[?2004hb\x1b[?1;25lc", {{0, "abc"}}, 0, 3},
      {"ESC N deletes the cursor's character", "abcd\b\b\b\x1bN", {{0, "acd"}}, 0, 1},
      {"ESC N in the last column changes nothing", at(0, 79) + "Z\x1bN", {{0, std::string(79, ' ') + "Z"}}, 0, 79},
      {"insert mode opens a gap", "abc\r\x1b@X\x1bOY", {{0, "XYbc"}}, 0, 2},
      {"insert mode pushes the last cell out", letters(80) + "\r\x1b@-", {{0, "-" + letters(79)}}, 0, 1},
      {"insert mode at the last column overwrites", letters(80) + "\x1b@Q", {{0, letters(79) + "Q"}}, 0, 79},
      {"TAB from column 0", "\tx", {{0, "        x"}}, 0, 9},
      {"TAB from column 3", "abc\tx", {{0, "abc     x"}}, 0, 9},
      {"TAB in the last column, wrap off", at(0, 79) + "\t", {}, 0, 79},
      {"TAB in insert mode inserts", "ab\r\x1b@\t", {{0, "        ab"}}, 0, 8},
      {"unknown escape shows its letter", "\x1bx", {{0, "x"}}, 0, 1},
      {"ESC after ESC starts a sequence", "ab\x1b\x1b" "E", {{0, ""}}, 0, 0},
      {"ESC J from mid-row", numbered + at(2, 3) + "\x1bJ", {{1, rowName(1)}, {2, "row"}, {3, ""}, {23, ""}}, 2, 3},
      {"ESC J from column 0", numbered + at(2, 0) + "\x1bJ", {{1, rowName(1)}, {2, ""}}, 2, 0},
      {"ESC E clears and homes", numbered + "\x1b" "E", {{0, ""}, {23, ""}}, 0, 0},
      {"ESC K", numbered + at(2, 3) + "\x1bK", {{2, "row"}, {3, rowName(3)}}, 2, 3},
      {"movements stop at the edges", "\b\x1b" "A\x1b" "D" + at(0, 79) + "\x1b" "C", {}, 0, 79},
      {"ESC C moves right, ESC B and LF keep the column", "ab\x1b" "C\x1b" "Bc\nd", {{0, "ab"}, {1, "   c"}, {2, "    d"}}, 2, 5},
      {"CR, BS and ignored controls", "abc\rX\b\x01\x0eY", {{0, "Ybc"}}, 0, 1},
      {"ignored escapes", "a\x1b" "F\x1bG\x1b<b", {{0, "ab"}}, 0, 2},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new terminal for each case, since modes such as wrap and insert would otherwise carry
    // over.
    Terminal t;
    t.feed(c.input);
    for (const auto& [r, text] : c.rows) EXPECT_EQ(t.row(r), text) << "row " << r;
    EXPECT_EQ(t.emu.state.cursorRow, c.cursorRow);
    EXPECT_EQ(t.emu.state.cursorCol, c.cursorCol);
    // The emulator keeps a cursor of its own beside the one in Video; after any input the two must
    // agree.
    EXPECT_EQ(t.video.cursorRow(), c.cursorRow);
    EXPECT_EQ(t.video.cursorCol(), c.cursorCol);
    // Counted before the pop below, which takes a line out.
    EXPECT_EQ(t.emu.linesAbove.count(), c.linesAbove);
    LineRing::Line newest;
    // Pop fails on an empty ring, and then there is no line to compare; the count above has
    // already settled that case.
    if (t.emu.linesAbove.pop(newest)) {
      EXPECT_EQ(lineText(newest), c.newestLineAbove);
    }
    // Each input ends with its sequences complete. A swallowed CSI that left the parser waiting
    // would show up here even if the screen looked right.
    EXPECT_EQ(t.emu.state.parse, ParseState::Normal);
  }
}

TEST(Heath19, ScrolledLinesGoToLinesAboveAndTheOldestIsDropped) {
  Terminal t;
  // 144 lines: the last 23 stay on the screen, 121 scroll off.
  for (int i = 0; i < 144; ++i) t.feed("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(t.row(0), "line 121");
  ASSERT_EQ(t.emu.linesAbove.count(), LineRing::kSlots);
  LineRing::Line line;
  std::vector<std::string> popped;
  while (t.emu.linesAbove.pop(line)) popped.push_back(lineText(line));
  ASSERT_EQ(popped.size(), 120u);
  EXPECT_EQ(popped.front(), "line 120");
  EXPECT_EQ(popped.back(), "line 1");
}

TEST(Heath19, ReverseVideoColoursWrittenAndBlankedCells) {
  Terminal t;
  // Reverse goes on for b and c, off for d, and on again before ESC K, which therefore blanks
  // columns 4 to 79 in reverse.
  t.feed("a\x1bpbc\x1bqd\x1bp\x1bK");
  EXPECT_EQ(t.row(0), "abcd");
  EXPECT_EQ(t.video.cell(0, 0).attr, kAttrNormal);
  EXPECT_EQ(t.video.cell(0, 1).attr, kAttrReverse);
  EXPECT_EQ(t.video.cell(0, 2).attr, kAttrReverse);
  EXPECT_EQ(t.video.cell(0, 3).attr, kAttrNormal);
  EXPECT_EQ(t.video.cell(0, 4).attr, kAttrReverse);  // erased in reverse
  EXPECT_EQ(t.video.cell(0, 79).attr, kAttrReverse);
  // Two lines inserted at row 0 push the text down to row 2. The new rows take the current
  // attribute, still reverse, and the LF only moves the cursor.
  t.feed("\x1b[2L\n");
  EXPECT_EQ(t.video.cell(1, 0).attr, kAttrReverse);
  EXPECT_EQ(t.row(2), "abcd");
  // ESC N keeps the last cell's attribute while blanking its character.
  t.feed("\x1bq" + at(5, 78) + "xy" + at(5, 0) + "\x1bN");
  // The delete at column 0 moves the whole row one to the left: y goes from column 79 to 78, and a
  // blank fills 79.
  EXPECT_EQ(t.video.cell(5, 79), (Cell{' ', kAttrNormal}));
  EXPECT_EQ(t.video.cell(5, 78), (Cell{'y', kAttrNormal}));
}

TEST(Heath19, LogAndPrinterSeeEveryCharacterGiven) {
  Terminal t(TermParams::kHeathMode | TermParams::kLoggingActive);
  // Set after the constructor has begun the session, because a session start without a saved
  // screen turns the echo off.
  t.emu.state.printerEcho = true;
  t.feed("\tx\x1bw\x1bq");
  // The TAB is logged as received and then again as the 8 blanks it writes, whereas ESC w and ESC
  // q change modes and are logged once.
  EXPECT_EQ(t.host.log, "\t        x\x1bw\x1bq");
  EXPECT_EQ(t.host.printer, t.host.log);
  // Only the log is cleared; the printer string still holds the earlier bytes, so the two can't be
  // compared from here on.
  t.host.log.clear();
  t.feed("\x1bz");  // unknown: logged twice
  EXPECT_EQ(t.host.log, "\x1bzz");
  EXPECT_EQ(t.row(0), "        xz");
}

TEST(Heath19, ShowControls) {
  Terminal shown(TermParams::kHeathMode | TermParams::kShowControls | TermParams::kLoggingActive);
  // A control is shown as a caret and its code plus 64: 01 gives ^A and 1F gives ^_. The log
  // receives the raw byte first and then the two characters shown, while BEL and CR are logged
  // once and not drawn.
  shown.feed("\x01" "a\x1f\x07\r");
  EXPECT_EQ(shown.row(0), "^Aa^_");
  EXPECT_EQ(shown.host.log, "\x01^Aa\x1f^_\x07\r");
  EXPECT_EQ(shown.host.bells, 1);  // the six handled controls act as always
  Terminal hidden;
  hidden.feed("\x01" "a\x1f");
  EXPECT_EQ(hidden.row(0), "a");
}

TEST(Heath19, IdentifyBellAndEmulationOff) {
  Terminal t;
  t.feed("\x1bZ\a");
  // The answer to ESC Z goes out through typeChar, as if typed, and must not appear on the screen.
  EXPECT_EQ(t.host.typed, "\x1b/K");
  EXPECT_EQ(t.host.bells, 1);
  EXPECT_EQ(t.row(0), "");

  Terminal off(0);
  off.feed("\x1b" "E\tx\r\n");
  // With the flag off, bytes go to the console unparsed, ESC included, so neither the screen nor
  // the parse state may change.
  EXPECT_EQ(off.host.console, "\x1b" "E\tx\r\n");
  EXPECT_EQ(off.row(0), "");
  EXPECT_EQ(off.emu.state.parse, ParseState::Normal);
}

TEST(Heath19, ModeLineRowIsNeverTouched) {
  Terminal t;
  Video::Row modeLine;
  // A filled row in reverse, so that a blank, a shifted cell or a changed attribute would break
  // the comparison below.
  modeLine.fill(Cell{'#', kAttrReverse});
  // Written through Video because the emulator's own writeRow ignores row 24.
  t.video.writeRow(24, modeLine);
  // With wrap on, 3000 characters fill 37 rows and a half, so the text scrolls many times. The
  // erases, inserts and deletes that follow start at the last row or ask for more lines than
  // remain, where an end bound off by one would reach row 24.
  t.feed("\x1bp\x1bv" + letters(3000) + "\x1b" "E" + at(23, 0) + "\x1bJ\x1b[M\x1b[9L\x1bL\x1bM\x1bH\x1bI" +
         at(60, 200) + "x\n\x1b" "B");
  EXPECT_EQ(t.video.row(24), modeLine);
  // Each call is past the last row, so it scrolls once and leaves the cursor on row 23.
  for (int i = 0; i < 30; ++i) t.emu.placeCursor(40, 0);
  EXPECT_EQ(t.video.row(24), modeLine);
  EXPECT_EQ(t.emu.state.cursorRow, 23);
}

TEST(Heath19, SessionStartWithoutSavedScreenResets) {
  Terminal t;
  t.feed("\x1bp\x1b@\x1bv\x1b");  // reverse, insert, wrap, an open escape
  t.emu.state.printerEcho = true;
  t.video.setCursor(24, 5);  // the mode line was drawn last
  TermParams params;
  params.flags = TermParams::kHeathMode;
  t.emu.beginSession(params);
  // Without a saved screen the cursor is taken from Video, and its row 24 is brought back to 23
  // while the column is kept.
  EXPECT_EQ(t.emu.state.cursorRow, 23);
  EXPECT_EQ(t.emu.state.cursorCol, 5);
  EXPECT_EQ(t.emu.state.attribute, kAttrNormal);
  EXPECT_EQ(t.emu.state.parse, ParseState::Normal);
  EXPECT_FALSE(t.emu.state.insertMode);
  EXPECT_FALSE(t.emu.state.printerEcho);
  EXPECT_TRUE(t.emu.state.wrapMode);  // never reset
}

TEST(Heath19, SessionStartWithSavedScreenCarriesOn) {
  Terminal t;
  t.feed(at(7, 9) + "\x1bp\x1b@\x1bY");  // cut inside a cursor address
  // Marks the screen as saved, which makes the session start keep the attribute, the cursor and
  // the half-read escape instead of resetting them.
  t.emu.state.screenSaved = true;
  t.video.setCursor(24, 0);
  TermParams params;
  params.flags = TermParams::kHeathMode;
  t.emu.beginSession(params);
  // Here the emulator's own cursor wins, and Video's is moved back from the mode line to it.
  EXPECT_EQ(t.video.cursorRow(), 7);
  EXPECT_EQ(t.video.cursorCol(), 9);
  // Insert mode is switched off even when the rest carries on.
  EXPECT_FALSE(t.emu.state.insertMode);
  // The two bytes are 34 and 35; less 32 they give row 2 and column 3, and x is then written
  // there.
  t.feed("\"#x");  // the address continues: row 2, column 3
  EXPECT_EQ(t.row(2), "   x");
  EXPECT_EQ(t.video.cell(2, 3).attr, kAttrReverse);
}

TEST(Heath19, ScreenOperations) {
  Terminal t;
  t.feed(numberedScreen());
  t.emu.placeCursor(24, 100);  // past the last row: one scroll, held on the line
  EXPECT_EQ(t.emu.state.cursorRow, 23);
  EXPECT_EQ(t.emu.state.cursorCol, 79);
  EXPECT_EQ(t.row(0), rowName(1));
  // Captures the top row as it scrolls off. With the scroll from placeCursor, linesAbove now holds
  // rows 00 and 01.
  t.emu.scrollUpWithCapture();
  EXPECT_EQ(t.row(0), rowName(2));
  ASSERT_EQ(t.emu.linesAbove.count(), 2u);
  LineRing::Line line;
  ASSERT_TRUE(t.emu.linesAbove.pop(line));
  // The newest line is popped first, so this is "row 01", and cells 4 and 5 hold its digits.
  EXPECT_EQ(line[4].ch, '0');
  EXPECT_EQ(line[5].ch, '1');
  // Looking back one line, the way the terminal loop does it.
  t.emu.linesBelow.push(t.emu.readRow(23));
  // Inserting at row 0 pushes the bottom row off the screen, so that row has to be in linesBelow
  // before this call. The popped line then goes into the gap.
  t.emu.insertLines(0, 1);
  t.emu.writeRow(0, line);
  EXPECT_EQ(t.row(0), rowName(1));
  EXPECT_EQ(t.row(1), rowName(2));
  t.emu.writeRow(24, line);  // not an emulated row
  EXPECT_EQ(t.row(24), "");
  t.emu.placeCursor(3, 3);
  t.emu.eraseToEndOfLine();
  EXPECT_EQ(t.row(3), "row");
  // Removes rows 0 and 1, so the row just cut to "row" moves from 3 to 1. The cursor stays where
  // it was.
  t.emu.deleteLines(0, 2);
  EXPECT_EQ(t.row(1), "row");
  EXPECT_EQ(t.video.cursorRow(), 3);
}

TEST(LineRing, PopsNewestFirstAcrossPushes) {
  LineRing ring;
  LineRing::Line a, b, c, d, out;
  // One marked cell is enough to tell the lines apart, since whole lines are compared.
  a[0].ch = 'a';
  b[0].ch = 'b';
  c[0].ch = 'c';
  d[0].ch = 'd';
  EXPECT_FALSE(ring.pop(out));
  ring.push(a);
  ring.push(b);
  ring.push(c);
  ASSERT_TRUE(ring.pop(out));
  EXPECT_EQ(out, c);
  // Pushed after a pop: d must come out next and b after it, so c's removal neither leaves a gap
  // nor brings c back.
  ring.push(d);
  ASSERT_TRUE(ring.pop(out));
  EXPECT_EQ(out, d);
  ASSERT_TRUE(ring.pop(out));
  EXPECT_EQ(out, b);
  ASSERT_TRUE(ring.pop(out));
  EXPECT_EQ(out, a);
  EXPECT_FALSE(ring.pop(out));
  EXPECT_EQ(ring.count(), 0u);
}

}  // namespace
}  // namespace varlin
