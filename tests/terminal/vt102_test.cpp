// The VT102 emulator's screen model: bytes from the host in; rows, colours,
// cursor, rings and host calls out.

#include "terminal/vt102.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varlin {
namespace {

// Drives the VT102 emulator with byte strings and checks what they leave in Video, in the
// emulator's state and in the host calls recorded here. Terminal joins the three and begins a
// session, and small helpers build the control sequences and screens to feed. Cases that need just
// one input are ScreenCase rows, each run by expectScreen on a fresh Terminal. Tests of colours,
// sessions, printing and the loop's operations keep a Terminal and feed it in steps, so there each
// step starts from what the last one left.
struct RecordingHost : EmulatorHost {
  std::string log, printer, typed, replies, console;
  int bells = 0;
  void logChar(std::uint8_t c) override { log.push_back(static_cast<char>(c)); }
  void printerChar(std::uint8_t c) override { printer.push_back(static_cast<char>(c)); }
  void typeChar(std::uint8_t c) override { typed.push_back(static_cast<char>(c)); }
  void replyChar(std::uint8_t c) override { replies.push_back(static_cast<char>(c)); }
  void bell() override { ++bells; }
  void consoleChar(std::uint8_t c) override { console.push_back(static_cast<char>(c)); }
};

struct Terminal {
  Video video;
  RecordingHost host;
  // Must stay below video and host: members are initialised in the order of declaration, and emu
  // is built on both.
  Vt102 emu{video, host};
  TermParams params;

  // Without kHeathMode the bytes go to the host's console and not to the screen, so a test that
  // passes its own flags has to include it to see any rows.
  explicit Terminal(std::uint8_t flags = TermParams::kHeathMode) {
    params.flags = flags;
    emu.beginSession(params);
  }
  // Takes a view with a length, so a NUL inside the input is fed like any other byte as long as
  // the caller built the string with its size.
  void feed(std::string_view bytes) {
    for (char c : bytes) emu.processChar(static_cast<std::uint8_t>(c));
  }
  std::string row(int r) const { return video.rowText(r); }
  std::uint8_t attr(int r, int c) const { return video.cell(r, c).attr; }
};

std::string csi(const std::string& body) { return "\x1b[" + body; }
// Takes 0-based positions, as Video counts them, and sends the 1-based ones of CUP: at(23, 0) is
// ESC [ 24 ; 1 H. In origin mode the emulator counts from the top margin, so the row is absolute
// only while that mode is off.
std::string at(int row, int col) { return csi(std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H"); }
std::string spaces(int n) { return std::string(n, ' '); }

// The alphabet over and over, so a cell's letter tells its column. Of 80 letters, columns 78 and
// 79 hold 'a' and 'b'; the 81st is 'c' and the 85th 'g', the letters the wrapping cases look for.
std::string letters(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// Two digits keep each name six columns wide, which the column numbers in the cases rely on: in
// "row 02" the 0 stands in column 4 and the 2 in column 5.
std::string rowName(int r) { return "row " + std::string{char('0' + r / 10), char('0' + r % 10)}; }

// Every emulated row holds "row NN"; the cursor ends at (23, 6).
std::string numberedScreen() {
  std::string bytes;
  // Places each row with CUP instead of ending it with a line feed, because a line feed after row
  // 23 would scroll row 0 away.
  for (int r = 0; r < 24; ++r) bytes += at(r, 0) + rowName(r);
  return bytes;
}

std::string lineText(const LineRing::Line& line) {
  std::string text;
  for (const Cell& cell : line) text += static_cast<char>(cell.ch);
  // For a blank line find_last_not_of returns npos, and npos + 1 is 0, so the result is the empty
  // string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// One input and the screen it must leave. Just the rows listed are compared, so a case names those
// its sequence could have damaged as well as those it changes.
struct ScreenCase {
  const char* name;
  std::string input;
  std::vector<std::pair<int, std::string>> rows;
  int cursorRow, cursorCol;
  // Left at 0, it still claims something: that no line went to the scroll-back. A case that
  // scrolls the whole screen has to give its count.
  std::size_t linesAbove = 0;
};

// Checks more than the rows, so that a case can't pass with the right text and a wrong state
// behind it.
void expectScreen(const ScreenCase& c) {
  SCOPED_TRACE(c.name);
  Terminal t;
  t.feed(c.input);
  for (const auto& [r, text] : c.rows) EXPECT_EQ(t.row(r), text) << "row " << r;
  // The cursor is kept both in the emulator's state and in Video, and the two must agree after
  // every input.
  EXPECT_EQ(t.emu.state.cursorRow, c.cursorRow);
  EXPECT_EQ(t.emu.state.cursorCol, c.cursorCol);
  EXPECT_EQ(t.video.cursorRow(), c.cursorRow);
  EXPECT_EQ(t.video.cursorCol(), c.cursorCol);
  EXPECT_EQ(t.emu.linesAbove.count(), c.linesAbove);
  // The input must leave no sequence open; a parser still waiting would swallow the start of
  // whatever came next.
  EXPECT_TRUE(t.emu.state.parser.inGround());
}

// After 80 characters the cursor stays in column 79 with a wrap pending, and the next character
// decides. These cases sort what ends the pending wrap (CR, BS, LF, a cursor move, auto-wrap off)
// from what keeps it (EL, TAB): X lands in row 0 or in row 1 accordingly.
TEST(Vt102, WritingAndTheLastColumn) {
  const std::vector<ScreenCase> cases = {
      {"text", "hello", {{0, "hello"}}, 0, 5},
      {"80 characters leave the wrap pending in the last column", letters(80), {{0, letters(80)}, {1, ""}}, 0, 79},
      {"the 81st goes to the next line", letters(81), {{0, letters(80)}, {1, "c"}}, 1, 1},
      {"CR ends a pending wrap", letters(80) + "\rX", {{0, "X" + letters(80).substr(1)}, {1, ""}}, 0, 1},
      {"BS from a pending wrap goes one left", letters(80) + "\bX", {{0, letters(78) + "Xb"}}, 0, 79},
      {"LF ends a pending wrap, keeping the column", letters(80) + "\nX", {{1, spaces(79) + "X"}}, 1, 79},
      {"a move ends it", letters(80) + csi("C") + "X", {{0, letters(79) + "X"}, {1, ""}}, 0, 79},
      {"EL keeps it, erasing the last cell", letters(80) + csi("K") + "X", {{0, letters(79)}, {1, "X"}}, 1, 1},
      {"TAB keeps it", letters(80) + "\tX", {{0, letters(80)}, {1, "X"}}, 1, 1},
      {"a pending wrap on the last row scrolls", at(23, 78) + "abc", {{22, spaces(78) + "ab"}, {23, "c"}}, 23, 1, 1},
      {"auto-wrap off: the last column is overwritten", csi("?7l") + letters(85), {{0, letters(79) + "g"}, {1, ""}}, 0, 79},
      {"auto-wrap off ends a pending wrap", letters(80) + csi("?7l") + "X", {{0, letters(79) + "X"}, {1, ""}}, 0, 79},
      {"insert mode pushes the row right", "abc\r" + csi("4h") + "XY" + csi("4l") + "Z", {{0, "XYZbc"}}, 0, 3},
      {"insert mode loses the last cell", letters(80) + "\r" + csi("4h") + "-", {{0, "-" + letters(79)}}, 0, 1},
      {"DEL and NUL are fill", std::string("a\x7f\0b", 4), {{0, "ab"}}, 0, 2},
      {"unknown controls do nothing", "a\x01\x02\x05\x10\x1c" "b", {{0, "ab"}}, 0, 2},
  };
  for (const ScreenCase& c : cases) expectScreen(c);
}

// Absent and 0 counts both mean 1. From (10, 10), CUU and CUU 0 go to row 8 and CUD 2 back to row
// 10; CUF goes to column 11, CUB 0 to 10 and CUB 3 to 7, hence (10, 7).
TEST(Vt102, CursorMovement) {
  const std::vector<ScreenCase> cases = {
      {"CUP is 1-based, 0 and absent are 1", csi("5;10H") + "a" + csi(";3H") + "b" + csi("0;0H") + "c",
       {{0, "c b"}, {4, spaces(9) + "a"}}, 0, 1},
      {"CUP past the screen stops at its edge", csi("99;99H"), {}, 23, 79},
      {"HVP is CUP", csi("3;4f"), {}, 2, 3},
      {"CUU, CUD, CUF, CUB with default and 0 counts", at(10, 10) + csi("A") + csi("0A") + csi("2B") + csi("C") +
       csi("0D") + csi("3D"), {}, 10, 7},
      {"movements stop at the screen's edges", at(1, 1) + csi("5A") + csi("5D") + csi("99B") + csi("99C"), {}, 23, 79},
      {"a huge count", at(5, 5) + csi("99999999999A"), {}, 0, 5},
      {"CHA and HPA set the column, VPA the row", at(3, 3) + csi("20G") + "a" + csi("40`") + "b" + csi("7d") + "c",
       {{3, "   " + spaces(16) + "a" + spaces(19) + "b"}, {6, spaces(40) + "c"}}, 6, 41},
      {"CNL and CPL move to column 0", at(5, 5) + csi("2E") + "a" + csi("3F") + "b", {{7, "a"}, {4, "b"}}, 4, 1},
      {"IND, NEL and RI", at(5, 5) + "\x1b" "Da\x1b" "Eb\x1bMc", {{6, " c   a"}, {7, "b"}}, 6, 2},
      {"BS stops at column 0", "\b\ba", {{0, "a"}}, 0, 1},
      {"VT and FF are LF", "a\x0b" "b\x0c" "c", {{0, "a"}, {1, " b"}, {2, "  c"}}, 2, 3},
      {"LF on the last row scrolls", numberedScreen() + "\n", {{0, rowName(1)}, {23, ""}}, 23, 6, 1},
      {"RI on the top row scrolls down, the bottom row lost", numberedScreen() + csi("H") + "\x1bM",
       {{0, ""}, {1, rowName(0)}, {23, rowName(22)}}, 0, 0},
  };
  for (const ScreenCase& c : cases) expectScreen(c);
}

// A region that scrolls must leave rows 3 and 10 alone and send nothing to the scroll-back, which
// the default linesAbove of 0 checks. With SU 2, rows 6 to 9 move up to 4 to 7; SD 1 then moves
// them to 5 to 8, so rows 4 and 9 end up blank.
TEST(Vt102, ScrollingRegionsAndOriginMode) {
  const std::string region = numberedScreen() + csi("5;10r");  // rows 4..9
  const std::vector<ScreenCase> cases = {
      {"DECSTBM homes the cursor", region, {}, 0, 0},
      {"LF at the bottom margin scrolls the region alone, none to the scroll-back", region + at(9, 0) + "\nX",
       {{3, rowName(3)}, {4, rowName(5)}, {8, rowName(9)}, {9, "X"}, {10, rowName(10)}}, 9, 1},
      {"RI at the top margin scrolls it down", region + at(4, 2) + "\x1bMX",
       {{4, "  X"}, {5, rowName(4)}, {9, rowName(8)}, {10, rowName(10)}}, 4, 3},
      {"CUP outside the region without origin mode", region + at(19, 0) + "a", {{19, "aow 19"}}, 19, 1},
      {"LF below the region does not scroll at the last row", region + at(23, 0) + "\n\nX",
       {{22, rowName(22)}, {23, "Xow 23"}}, 23, 1},
      {"CUD inside the region stops at the bottom margin", region + at(6, 0) + csi("20B"), {}, 9, 0},
      {"CUU inside the region stops at the top margin", region + at(6, 0) + csi("20A"), {}, 4, 0},
      {"CUD above the region stops at its bottom margin", region + at(1, 0) + csi("20B"), {}, 9, 0},
      {"CUU below the region stops at its top margin", region + at(15, 0) + csi("20A"), {}, 4, 0},
      {"CUU above the region goes to the top of the screen", region + at(2, 0) + csi("20A"), {}, 0, 0},
      {"CUD below the region goes to the bottom of the screen", region + at(15, 0) + csi("20B"), {}, 23, 0},
      {"origin mode homes to the top margin", region + csi("?6h"), {}, 4, 0},
      {"CUP in origin mode counts from the margin", region + csi("?6h") + csi("2;3H") + "X", {{5, "roX 05"}}, 5, 3},
      {"CUP in origin mode stays in the region", region + csi("?6h") + csi("99;99H"), {}, 9, 79},
      {"VPA in origin mode too", region + csi("?6h") + csi("99d"), {}, 9, 0},
      {"origin mode off homes to the screen's top", region + csi("?6h") + at(2, 2) + csi("?6l"), {}, 0, 0},
      {"an invalid region is ignored", region + at(7, 7) + csi("10;5r") + csi("6;6r"), {}, 7, 7},
      {"a bottom past the screen is the last row", numberedScreen() + csi("20;99r") + at(23, 0) + "\nX",
       {{18, rowName(18)}, {19, rowName(20)}, {23, "X"}}, 23, 1},
      {"CSI r resets the region", region + csi("r") + at(23, 0) + "\n", {{0, rowName(1)}}, 23, 0, 1},
      {"IL inside the region pushes rows out of its bottom", region + at(5, 3) + csi("2L"),
       {{4, rowName(4)}, {5, ""}, {6, ""}, {7, rowName(5)}, {9, rowName(7)}, {10, rowName(10)}}, 5, 3},
      {"DL inside the region pulls rows up from its bottom", region + at(5, 3) + csi("2M"),
       {{5, rowName(7)}, {7, rowName(9)}, {8, ""}, {9, ""}, {10, rowName(10)}}, 5, 3},
      {"IL and DL outside the region do nothing", region + at(15, 0) + csi("L") + csi("M"), {{15, rowName(15)}}, 15, 0},
      {"SU and SD scroll the region", region + csi("2S") + csi("T"),
       {{4, ""}, {5, rowName(6)}, {8, rowName(9)}, {9, ""}, {10, rowName(10)}}, 0, 0},
      {"SU on the whole screen feeds the scroll-back", numberedScreen() + csi("3S"), {{0, rowName(3)}, {21, ""}}, 23, 6, 3},
      {"CSI T with more parameters is not SD", numberedScreen() + csi("1;2;3;4;5T"), {{0, rowName(0)}}, 23, 6},
  };
  for (const ScreenCase& c : cases) expectScreen(c);
}

// ED 1 and EL 1 erase the cursor's own cell too: at column 4 of "row 02" five cells go and the 2
// remains. In the IL and DL case, IL at row 2 moves "row 09" to row 10, where DL removes it, so
// "row 10" is back in its place and row 23 is blank.
TEST(Vt102, EditingInLineAndDisplay) {
  const std::string numbered = numberedScreen();
  const std::vector<ScreenCase> cases = {
      {"EL 0, 1, 2", numbered + at(1, 3) + csi("K") + at(2, 4) + csi("1K") + at(3, 3) + csi("2K"),
       {{1, "row"}, {2, "     2"}, {3, ""}}, 3, 3},
      {"ED 0 from mid-row", numbered + at(2, 3) + csi("J"), {{1, rowName(1)}, {2, "row"}, {3, ""}, {23, ""}}, 2, 3},
      {"ED 1 to the cursor, inclusive", numbered + at(2, 4) + csi("1J"), {{0, ""}, {1, ""}, {2, "     2"}, {3, rowName(3)}}, 2, 4},
      {"ED 2 leaves the cursor", numbered + at(2, 3) + csi("2J"), {{0, ""}, {23, ""}}, 2, 3},
      {"ED 3 is not the VT102's", numbered + csi("3J"), {{0, rowName(0)}}, 23, 6},
      {"ICH", "abcdef" + at(0, 2) + csi("2@"), {{0, "ab  cdef"}}, 0, 2},
      {"ICH past the row's end", "abcdef" + at(0, 2) + csi("200@"), {{0, "ab"}}, 0, 2},
      {"DCH", "abcdef" + at(0, 1) + csi("2P"), {{0, "adef"}}, 0, 1},
      {"DCH with 0 is one", "abcdef" + at(0, 1) + csi("0P"), {{0, "acdef"}}, 0, 1},
      {"DCH in the last column", at(0, 79) + "Z" + csi("P"), {{0, ""}}, 0, 79},
      {"ECH", "abcdef" + at(0, 1) + csi("3X"), {{0, "a   ef"}}, 0, 1},
      {"ECH past the end", "abcdef" + at(0, 4) + csi("99X"), {{0, "abcd"}}, 0, 4},
      {"IL and DL on the whole screen", numbered + at(2, 4) + csi("L") + at(10, 0) + csi("M"),
       {{2, ""}, {3, rowName(2)}, {9, rowName(8)}, {10, rowName(10)}, {23, ""}}, 10, 0},
      {"IL past the bottom blanks to it", numbered + at(20, 0) + csi("30L"), {{19, rowName(19)}, {20, ""}, {23, ""}}, 20, 0},
  };
  for (const ScreenCase& c : cases) expectScreen(c);
}

// The high digit of an attribute is the background and the low one the foreground, in the PC's
// colour order, which swaps ANSI's red and blue: SGR 44 gives background 1 and SGR 31 foreground
// 4.
TEST(Vt102, ErasingTakesTheBackgroundColour) {
  Terminal t;
  t.feed(csi("44m") + csi("2J"));
  for (int r = 0; r < 24; ++r) EXPECT_EQ(t.attr(r, 40), 0x17) << r;
  // Red is set as well, to show that blanks ignore the foreground. Column 9, left of the cursor,
  // must keep the earlier blue.
  t.feed(csi("31;42m") + at(3, 10) + csi("K"));
  EXPECT_EQ(t.attr(3, 9), 0x17);
  EXPECT_EQ(t.attr(3, 10), 0x27);  // the default foreground behind the background
  EXPECT_EQ(t.attr(3, 79), 0x27);
  t.feed(csi("0;7m") + at(4, 0) + "ab" + csi("K"));
  EXPECT_EQ(t.attr(4, 0), 0x70);
  EXPECT_EQ(t.attr(4, 2), 0x07);  // reverse is not erased into the blanks
  // IL, ICH and ECH have to fill with the current background as ED and EL do. ICH 2 pushes "abc"
  // right by two cells and ECH 2 then erases just those two, so the text stays whole.
  t.feed(csi("0;45m") + at(5, 0) + csi("L") + at(6, 0) + "abc" + at(6, 0) + csi("2@") + csi("2X"));
  EXPECT_EQ(t.attr(5, 0), 0x57);
  EXPECT_EQ(t.attr(6, 0), 0x57);
  EXPECT_EQ(t.row(6), "  abc");
  // A line feed on the last row scrolls, and the row that comes in takes the background too.
  t.feed(csi("0;46m") + at(23, 0) + "\n");
  EXPECT_EQ(t.attr(23, 0), 0x37);
  // Printed characters take the whole rendition.
  t.feed(csi("0;1;4;33;44m") + at(10, 0) + "x");
  // Background 1, foreground 1 and the bold bit 8. The underline takes the place of the yellow
  // foreground, which with bold would have given 0x1E.
  EXPECT_EQ(t.attr(10, 0), 0x19);
}

// In the CHT and CBT case, three stops forward is column 24, where X goes and leaves the cursor at
// 25. Two stops back are 24 and then 16, where Y goes. With no stops left, a tab goes to column
// 79.
TEST(Vt102, TabStops) {
  const std::vector<ScreenCase> cases = {
      {"every 8 columns", "\tx\ty", {{0, spaces(8) + "x" + spaces(7) + "y"}}, 0, 17},
      {"a tab does not write", "abcdefghij\r\tX", {{0, "abcdefghXj"}}, 0, 9},
      {"from the last stop to the last column", at(0, 75) + "\tX", {{0, spaces(79) + "X"}}, 0, 79},
      {"TBC 3 clears them all", csi("3g") + "\tX", {{0, spaces(79) + "X"}}, 0, 79},
      {"HTS sets one", csi("3g") + at(0, 5) + "\x1bH\r\tX\tY", {{0, spaces(5) + "X" + spaces(73) + "Y"}}, 0, 79},
      {"TBC 0 clears the cursor's", at(0, 8) + csi("g") + "\r\tX", {{0, spaces(16) + "X"}}, 0, 17},
      {"CHT and CBT", csi("3I") + "X" + csi("2Z") + "Y", {{0, spaces(16) + "Y" + spaces(7) + "X"}}, 0, 17},
      {"CBT stops at column 0", at(0, 3) + csi("5Z"), {}, 0, 0},
  };
  for (const ScreenCase& c : cases) expectScreen(c);
}

// The huge count is cut to 1920, the 24 x 80 cells of a screen. With the '#' written first that
// makes 1921 characters: 24 full rows, and one more that scrolls a line into the scroll-back and
// stands alone in row 23. A control function in between leaves REP nothing to repeat, but another
// REP does not.
TEST(Vt102, RepeatingTheLastCharacter) {
  const std::vector<ScreenCase> cases = {
      {"REP", "ab" + csi("3b") + "c", {{0, "abbbbc"}}, 0, 6},
      {"REP of 0 is one", "x" + csi("0b"), {{0, "xx"}}, 0, 2},
      {"REP wraps", at(0, 77) + "-" + csi("4b"), {{0, spaces(77) + "---"}, {1, "--"}}, 1, 2},
      {"REP of a line-drawing character", "\x1b(0q" + csi("2b") + "\x1b(B", {{0, "\xC4\xC4\xC4"}}, 0, 3},
      {"REP of a wide character", "\xE4\xB8\xAD" + csi("b"), {{0, "\xFE \xFE"}}, 0, 4},
      {"REP with nothing written before", csi("5b") + "a", {{0, "a"}}, 0, 1},
      {"REP after a control function: nothing", "ab\b" + csi("3b") + "x" + csi("1m") + csi("2b"), {{0, "ax"}}, 0, 2},
      {"REP after REP", "z" + csi("b") + csi("b"), {{0, "zzz"}}, 0, 3},
      {"a huge REP writes a screenful and no more", "#" + csi("65535b"),
       {{0, std::string(80, '#')}, {22, std::string(80, '#')}, {23, "#"}}, 23, 1, 1},
  };
  for (const ScreenCase& c : cases) expectScreen(c);
}

// Each sequence stands between two letters, so a byte that leaked to the screen or a cursor that
// moved would part them. The cut OSC is the exception: the CSI 5 G that ends it is obeyed and puts
// b in column 4. BEL ends an OSC but not a DCS, which runs on to its ST.
TEST(Vt102, SequencesItDoesNotKnowLeaveNothing) {
  const std::vector<ScreenCase> cases = {
      {"xterm's private modes", "a" + csi("?1049h") + csi("?2004h") + csi("?1000;1006h") + "b", {{0, "ab"}}, 0, 2},
      {"secondary DA, DECSCUSR, DECSTR", "a" + csi(">c") + csi("2 q") + csi("!p") + "b", {{0, "ab"}}, 0, 2},
      {"a long unknown one", "a" + csi("12;34;56;78;90;12;34;56;78;90;12;34$w") + "b", {{0, "ab"}}, 0, 2},
      {"sub-parameters", "a" + csi("38:2:1:2:3m") + "b", {{0, "ab"}}, 0, 2},
      {"ESC sequences", "a\x1b#3\x1b%G\x1b" "N\x1b" "O\x1b<b", {{0, "ab"}}, 0, 2},
      {"an OSC cut by BEL", "a\x1b]0;a title\x07" "b", {{0, "ab"}}, 0, 2},
      {"an OSC cut by ESC \\", "a\x1b]8;;http://x\x1b\\b", {{0, "ab"}}, 0, 2},
      {"an OSC cut by a sequence, which is carried out", "a\x1b]0;ti\x1b[5Gb", {{0, "a   b"}}, 0, 5},
      {"a DCS to its ST", "a\x1bPq#0;2;0;0;0#1~~\x07~\x1b\\b", {{0, "ab"}}, 0, 2},
      {"APC, PM, SOS", "a\x1b_x\x1b\\\x1b^y\x1b\\\x1bXz\x1b\\b", {{0, "ab"}}, 0, 2},
      {"CAN ends a sequence", "a\x1b[1;2\x18" "b", {{0, "ab"}}, 0, 2},
  };
  for (const ScreenCase& c : cases) expectScreen(c);
}

TEST(Vt102, ManyParameters) {
  std::string twenty;
  // Nineteen zeros, so the value put after them is the 20th parameter. Each 0 resets the
  // rendition, and the last value shows only if it was kept.
  for (int i = 0; i < 19; ++i) twenty += "0;";
  Terminal t;
  t.feed(csi(twenty + "31m") + "a");  // the 20th parameter counts
  EXPECT_EQ(t.attr(0, 0), 0x04);
  std::string forty;
  for (int i = 0; i < 39; ++i) forty += "0;";
  t.feed(csi(forty + "32m") + "b");  // past 32 they are dropped: a reset only
  EXPECT_EQ(t.attr(0, 1), 0x07);
  // An empty parameter counts as 0. In 1;;31;44 it cancels the bold, leaving red on blue, 0x14; in
  // ;1 the reset comes first and the bold stays, 0x0F.
  t.feed(csi("1;;31;44m") + "c" + csi(";1m") + "d" + csi("m") + "e");
  EXPECT_EQ(t.attr(0, 2), 0x14);
  EXPECT_EQ(t.attr(0, 3), 0x0F);
  EXPECT_EQ(t.attr(0, 4), 0x07);
  t.feed(csi("5;10;" + twenty + "H"));  // CUP with 22: the first two count
  EXPECT_EQ(t.emu.state.cursorRow, 4);
  EXPECT_EQ(t.emu.state.cursorCol, 9);
}

// ESC ( sets G0 and ESC ) sets G1, while SO and SI choose which is in use. The x before SO and the
// one after SI stay letters, so designating G1 alone must change nothing on the screen.
TEST(Vt102, CharacterSets) {
  Terminal t;
  t.feed("\x1b(0lqqk\x1b(B lqk");
  EXPECT_EQ(t.row(0), "\xDA\xC4\xC4\xBF lqk");
  t.feed("\r\n\x1b)0x\x0ex`afgjmntuvw~\x0fx");
  EXPECT_EQ(t.row(1), "x\xB3\x04\xB1\xF8\xF1\xD9\xC0\xC5\xC3\xB4\xC1\xC2\xFAx");
  t.feed("\r\n\x1b(0_yz{}|b\x1b(B");  // blank, the PC's signs, none for "not equal" or HT
  EXPECT_EQ(t.row(2), " \xF3\xF2\xE3\x9C\xFE\xFE");
  t.feed("\r\n\x1b(A#a\x1b(B#");
  EXPECT_EQ(t.row(3), "\x9C" "a#");
}

// A byte that cuts a character keeps its own meaning, even when it is ESC: after C3 the sequence
// ESC [ 4 G is still carried out and B goes to column 3. Inside a sequence high bytes vanish, so
// 1, C3 A9, 5 G reads as column 15, which is 14 counted from 0.
TEST(Vt102, Utf8FromAnEightBitLine) {
  const std::vector<ScreenCase> cases = {
      {"accented letters and line drawing", "caf\xC3\xA9 \xE2\x94\x8C\xE2\x94\x80\xE2\x95\x97",
       {{0, "caf\x82 \xDA\xC4\xBB"}}, 0, 8},
      {"no glyph: the replacement", "\xE2\x82\xAC" "5", {{0, "\xFE" "5"}}, 0, 2},
      {"cut in the middle: one replacement, the next byte kept", "\xE2\x94" "A\xC3" "\x1b[4GB",
       {{0, "\xFE" "A\xFE" "B"}}, 0, 4},
      {"a stray continuation byte", "a\x80\xBF" "b", {{0, "a\xFE\xFE" "b"}}, 0, 4},
      {"overlong", "\xC0\xAF" "x", {{0, "\xFE\xFEx"}}, 0, 3},
      {"wide: the glyph and a blank", "\xE4\xB8\xADx", {{0, "\xFE x"}}, 0, 3},
      {"wide in the last column goes to the next line", at(0, 79) + "\xF0\x9F\x98\x80",
       {{0, ""}, {1, "\xFE"}}, 1, 2},
      {"combining marks take no cell", "e\xCC\x81x", {{0, "ex"}}, 0, 2},
      {"a C1 control is nothing", "a\xC2\x85" "b", {{0, "ab"}}, 0, 2},
      {"bytes above 0x7F inside a sequence are dropped", "\x1b[1\xC3\xA9" "5Gx", {{0, spaces(14) + "x"}}, 0, 15},
  };
  for (const ScreenCase& c : cases) expectScreen(c);
}

// While SGR 11 is on, bytes above 0x7F skip the UTF-8 decoder. BS, CR, TAB, ESC and CAN still act:
// c replaces b, the tab leads to column 8 for d, and E and F follow it.
TEST(Vt102, ThePcsOwnCharacters) {
  // The ansi type's line drawing: SGR 11, then the PC's bytes, controls
  // included, except those the terminal acts on.
  const std::vector<ScreenCase> cases = {
      {"bytes above 0x7F are glyphs", csi("11m") + "\xDA\xC4\xBF" + csi("10m") + "\xC3\xA9",
       {{0, "\xDA\xC4\xBF\x82"}}, 0, 4},
      {"the controls it does not act on are glyphs", csi("0;11m") + "\x10\x11\x04\x13\x19\x05" + csi("m") + "\x10x",
       {{0, "\x10\x11\x04\x13\x19\x05x"}}, 0, 7},
      {"those it acts on still act", csi("11m") + "ab\bc\r\td\x1b[1mE\x18" "F", {{0, "ac      dEF"}}, 0, 11},
      {"SGR 0 ends it", csi("11m") + csi("0m") + "\xC3\xA9", {{0, "\x82"}}, 0, 1},
  };
  for (const ScreenCase& c : cases) expectScreen(c);
  Terminal t;
  // If 11 were taken for the font here, C3 A9 would show as two glyphs instead of the one for an
  // accented e.
  t.feed(csi("38;5;11m") + "\xC3\xA9");  // 11 as a colour is not the font
  EXPECT_EQ(t.row(0), "\x82");
}

TEST(Vt102, SevenBitLine) {
  Terminal t;
  t.emu.setEightBitData(false);
  t.params.flags |= TermParams::kLoggingActive;
  // The logging flag is changed after the session has begun, so it is handed over through
  // setParams.
  t.emu.setParams(t.params);
  // The top bit is dropped before anything else looks at the byte: C3 becomes 43, 'C', and A9
  // becomes 29, ')', so no UTF-8 decoding takes place.
  t.feed("caf\xC3\xA9 \x9B" "1m");
  // 0x9B is CSI on an 8-bit line; in 7 bits it is ESC, and ESC 1 is nothing.
  EXPECT_EQ(t.row(0), "cafC) m");
  EXPECT_EQ(t.host.log, "cafC) \x1b" "1m");  // the log gets the 7-bit bytes
}

TEST(Vt102, SaveAndRestoreCursor) {
  Terminal t;
  // Rendition and character set change after the save, so the q shows that both come back: a line
  // in bright red, 0x0C. The closing ESC ( B is needed by the next feed, where x in the
  // line-drawing set would be a vertical bar.
  t.feed(at(3, 4) + csi("1;31m") + "\x1b(0\x1b" "7" + csi("0m") + "\x1b(B" + at(10, 10) + "\x1b" "8q\x1b(B");
  EXPECT_EQ(t.video.cell(3, 4), (Cell{0xC4, 0x0C}));
  EXPECT_EQ(t.emu.state.cursorCol, 5);
  // CSI s and CSI u, as ANSI.SYS has them.
  t.feed(at(7, 7) + csi("s") + at(0, 0) + csi("u") + "x");
  EXPECT_EQ(t.row(7), spaces(7) + "x");
  // Nothing saved: home and the default rendition.
  Terminal fresh;
  fresh.feed(at(5, 5) + csi("44m") + "\x1b" "8x");
  EXPECT_EQ(fresh.video.cell(0, 0), (Cell{'x', 0x07}));
  // A pending wrap is not saved: the cursor comes back onto its cell.
  Terminal wrap;
  // The save is made in column 79 with a wrap pending, so X must replace the last letter and not
  // start row 1.
  wrap.feed(letters(80) + "\x1b" "7" + at(5, 5) + "\x1b" "8X");
  EXPECT_EQ(wrap.row(0), letters(79) + "X");
  // Origin mode is.
  Terminal origin;
  // Row 99 shows whether the mode came back: with origin mode on it stops at the bottom margin,
  // row 9, and with it off it would be row 23.
  origin.feed(csi("5;10r") + csi("?6h") + "\x1b" "7" + csi("?6l") + at(20, 0) + "\x1b" "8" + csi("99;1H"));
  EXPECT_EQ(origin.emu.state.cursorRow, 9);
}

TEST(Vt102, AlignmentPatternAndReset) {
  Terminal t;
  // Margins, a blue background and a moved cursor are set first, as the pattern must undo or
  // ignore each: plain E's in 0x07, the cursor home and the whole screen as the region.
  t.feed(csi("5;10r") + csi("44m") + at(7, 7) + "\x1b#8");
  EXPECT_EQ(t.row(0), std::string(80, 'E'));
  EXPECT_EQ(t.row(23), std::string(80, 'E'));
  EXPECT_EQ(t.attr(12, 40), 0x07);
  EXPECT_EQ(t.emu.state.cursorRow, 0);
  EXPECT_EQ(t.emu.state.scrollBottom, 23);

  // Moves each of these settings away from its default before ESC c, so that a reset which forgets
  // one is caught. The line feed puts one line into the scroll-back, to show that the reset spares
  // it.
  t.feed(numberedScreen() + "\n" + csi("4h") + csi("?7l") + csi("?6h") + csi("?25l") + csi("?1h") + "\x1b=" +
         csi("3g") + csi("1;31m") + "\x1b(0\x1b" "c");
  EXPECT_EQ(t.row(0), "");
  EXPECT_EQ(t.row(23), "");
  EXPECT_EQ(t.emu.linesAbove.count(), 1u);  // the scroll-back is the program's
  EXPECT_EQ(t.video.cursorRow(), 0);
  EXPECT_TRUE(t.video.cursorVisible());
  EXPECT_FALSE(t.emu.state.insertMode);
  EXPECT_TRUE(t.emu.state.wrapMode);
  EXPECT_FALSE(t.emu.state.originMode);
  EXPECT_FALSE(t.emu.state.cursorKeysApplication);
  EXPECT_FALSE(t.emu.state.keypadApplication);
  // Three checks in one: q is a letter again and not a line, the tab finds column 8 although the
  // stops had been cleared, and the colour is the default.
  t.feed("q\tx");
  EXPECT_EQ(t.row(0), "q       x");
  EXPECT_EQ(t.attr(0, 0), 0x07);
}

TEST(Vt102, ReportsToTheHost) {
  const struct {
    const char* name;
    std::string input;
    std::string replies;
  } cases[] = {
      {"DA", csi("c"), "\x1b[?6c"},
      {"DA 0", csi("0c"), "\x1b[?6c"},
      {"DECID", "\x1bZ", "\x1b[?6c"},
      {"DA 1 is not a request", csi("1c"), ""},
      {"secondary DA is not answered", csi(">c"), ""},
      {"DSR 5", csi("5n"), "\x1b[0n"},
      {"CPR", at(4, 9) + csi("6n"), "\x1b[5;10R"},
      {"CPR at the far corner", csi("99;99H") + csi("6n"), "\x1b[24;80R"},
      {"CPR in origin mode counts from the margin", csi("5;10r") + csi("?6h") + csi("2;3H") + csi("6n"),
       "\x1b[2;3R"},
      {"DSR of anything else", csi("15n") + csi("?15n"), ""},
  };
  for (const auto& c : cases) {
    // Local echo is on for all of these, and typed must still stay empty. In origin mode the
    // reported row is relative: screen row 5 under a top margin at row 4 is reported as 2.
    Terminal t(TermParams::kHeathMode | TermParams::kLocalEcho);
    t.feed(c.input);
    EXPECT_EQ(t.host.replies, c.replies) << c.name;
    EXPECT_EQ(t.host.typed, "") << c.name;  // reports are not typing
  }
}

TEST(Vt102, ModesTheKeysAndTheCursorFollow) {
  Terminal t;
  EXPECT_FALSE(t.emu.state.cursorKeysApplication);
  t.feed(csi("?1h") + "\x1b=");
  EXPECT_TRUE(t.emu.state.cursorKeysApplication);
  EXPECT_TRUE(t.emu.state.keypadApplication);
  t.feed(csi("?1l") + "\x1b>");
  EXPECT_FALSE(t.emu.state.cursorKeysApplication);
  EXPECT_FALSE(t.emu.state.keypadApplication);

  t.feed(csi("?25l"));
  EXPECT_FALSE(t.video.cursorVisible());
  t.feed(csi("?25h"));
  EXPECT_TRUE(t.video.cursorVisible());
  t.feed(csi("?1;25;7l"));  // several modes in one
  EXPECT_FALSE(t.video.cursorVisible());
  EXPECT_FALSE(t.emu.state.wrapMode);
  // Ending the session shows the cursor without forgetting that the host had hidden it. With
  // screenSaved set, the next beginSession takes up the old state and hides it again.
  t.emu.endSession();
  EXPECT_TRUE(t.video.cursorVisible());  // the prompt has a cursor
  t.emu.state.screenSaved = true;
  t.emu.beginSession(t.params);
  EXPECT_FALSE(t.video.cursorVisible());  // as the host left it

  Terminal lnm;
  // With new-line mode on, LF also returns to column 0, so cd starts row 1. With it off, LF keeps
  // column 2, where x goes.
  lnm.feed(csi("20h") + "ab\ncd" + csi("20l") + "\nx");
  EXPECT_EQ(lnm.row(1), "cd");
  EXPECT_EQ(lnm.row(2), "  x");
}

TEST(Vt102, ScrolledLinesGoToLinesAboveAndTheModeLineIsNeverTouched) {
  Terminal t;
  Video::Row modeLine;
  modeLine.fill(Cell{'=', kAttrReverse});
  // Row 24 lies just below the emulator's rows 0 to 23. The pattern is compared whole at the end,
  // so a single stray write shows.
  t.video.writeRow(24, modeLine);
  for (int i = 0; i < 30; ++i) t.feed("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(t.row(0), "line 7");
  EXPECT_EQ(t.emu.linesAbove.count(), 7u);
  LineRing::Line newest;
  ASSERT_TRUE(t.emu.linesAbove.pop(newest));
  EXPECT_EQ(lineText(newest), "line 6");
  // Goes through operations that write or scroll near the bottom, with counts and positions past
  // the screen, under a coloured background so that even a blank in row 24 would differ.
  t.feed(csi("44m") + csi("2J") + csi("99;1H") + csi("5L") + csi("99M") + csi("5T") + csi("?6h") + csi("99B") +
         letters(200) + "\x1b#8" + csi("1;30r") + csi("99;99H") + "\n\n" + csi("J"));
  EXPECT_EQ(t.video.row(24), modeLine);
}

TEST(Vt102, APartSequenceCarriesOnIntoTheNextSession) {
  Terminal t;
  t.feed("a" + csi("3"));
  // With screenSaved set, beginSession keeps what is half read. ESC [ 3 before it and 1 m after it
  // make SGR 31, so b is red, 0x04; in the same way E2 94 and the later 80 make one line
  // character.
  t.emu.state.screenSaved = true;
  t.emu.beginSession(t.params);
  t.feed("1mb\xE2\x94");
  t.emu.beginSession(t.params);
  t.feed("\x80");
  EXPECT_EQ(t.row(0), "ab\xC4");
  EXPECT_EQ(t.attr(0, 1), 0x04);

  // Without a saved screen a new host starts afresh: no sequence, no colour,
  // no margins; the cursor is where Video's is.
  Terminal fresh;
  fresh.feed(csi("5;10r") + csi("31m") + csi("?6h") + csi("?25l") + "\x1b(0" + at(3, 3) + csi("3"));
  // Moves Video's cursor behind the emulator's back, so that the new session has to take its
  // position from Video and not from its own old state.
  fresh.video.setCursor(12, 2);
  fresh.emu.beginSession(fresh.params);
  // These bytes would have completed ESC [ 3. They must print as text, and the q as a letter,
  // since the open sequence and the line-drawing set are both gone.
  fresh.feed("1mq");
  EXPECT_EQ(fresh.row(12), "  1mq");
  EXPECT_EQ(fresh.attr(12, 2), 0x07);
  EXPECT_EQ(fresh.emu.state.scrollTop, 0);
  EXPECT_EQ(fresh.emu.state.scrollBottom, 23);
  EXPECT_FALSE(fresh.emu.state.originMode);
  EXPECT_TRUE(fresh.video.cursorVisible());
}

TEST(Vt102, PrinterLogBellAndConsole) {
  Terminal t(TermParams::kHeathMode | TermParams::kLoggingActive);
  t.feed("a" + csi("1m") + "\a\xC3\xA9");
  EXPECT_EQ(t.host.log, "a\x1b[1m\a\xC3\xA9");  // every byte as it came
  EXPECT_EQ(t.host.bells, 1);
  t.feed("\x1b]0;x\x07");  // BEL ends the OSC, and does not ring
  EXPECT_EQ(t.host.bells, 1);

  Terminal echo;
  echo.emu.state.printerEcho = true;
  echo.feed("ab" + csi("2J"));
  EXPECT_EQ(echo.host.printer, "ab\x1b[2J");

  // Printer controller mode: the text goes to the printer, not the screen,
  // up to CSI 4 i; a sequence that only begins like it goes too.
  Terminal controller;
  // The bytes that end this mode must be matched without losing any that only look like them. ESC
  // [ 4 x fails at its last byte and is printed whole; after "more" the first ESC is printed and
  // the match starts again from the second.
  controller.feed("x" + csi("5i") + "page\x1b[4xmore\x1b" + csi("4i") + "y");
  EXPECT_EQ(controller.host.printer, "page\x1b[4xmore\x1b");
  EXPECT_EQ(controller.row(0), "xy");

  // Print screen, print the cursor line, auto print.
  Terminal print;
  print.feed("one\r\n  two  " + csi("i") + csi("?1i"));
  std::string screen = "one\r\n  two\r\n";
  // Print screen sends all 24 rows without trailing blanks, so the 22 empty ones are bare CR LFs.
  // The line after them comes from CSI ? 1 i, which prints the cursor's row.
  for (int i = 0; i < 22; ++i) screen += "\r\n";
  EXPECT_EQ(print.host.printer, screen + "  two\r\n");
  Terminal autoPrint;
  autoPrint.feed(csi("?5i") + "first\nsecond\r\n" + csi("?4i") + "third\n");
  // Auto print sends a row when a line feed leaves it. The bare LF keeps column 5, so "second" is
  // printed with five blanks before it; "third" comes after the mode is off.
  EXPECT_EQ(autoPrint.host.printer, "first\r\n     second\r\n");

  Terminal off(0);
  off.feed("\x1b[1mx");
  EXPECT_EQ(off.host.console, "\x1b[1mx");
  EXPECT_EQ(off.row(0), "");

  Terminal controls(TermParams::kHeathMode | TermParams::kShowControls);
  controls.feed("\x01" "a\x1f\r");
  // A control shows as ^ and the character 0x40 above it: 01 gives ^A and 1F gives ^_. The CR is
  // not shown.
  EXPECT_EQ(controls.row(0), "^Aa^_");
}

TEST(Vt102, TheTerminalLoopsOperations) {
  Terminal t;
  t.feed(numberedScreen() + csi("5;10r"));
  // Row 30 is seven past the last but costs a single scroll, and both coordinates end at the
  // screen's edge.
  t.emu.placeCursor(30, 90);  // past the last row: one line scrolls, whatever the region
  EXPECT_EQ(t.emu.state.cursorRow, 23);
  EXPECT_EQ(t.emu.state.cursorCol, 79);
  EXPECT_EQ(t.row(0), rowName(1));
  EXPECT_EQ(t.emu.linesAbove.count(), 1u);
  // Looking back one line, as the loop does it.
  LineRing::Line line;
  ASSERT_TRUE(t.emu.linesAbove.pop(line));
  // The bottom row has to be saved before insertLines pushes it off the screen. Row 0 is then
  // blank and free for the line popped from above.
  t.emu.linesBelow.push(t.emu.readRow(23));
  t.emu.insertLines(0, 1);
  t.emu.writeRow(0, line);
  EXPECT_EQ(t.row(0), rowName(0));
  // Shows that insertLines moved the whole screen despite the region at rows 4 to 9: "row 23" had
  // gone up to row 22 with the scroll and is now back.
  EXPECT_EQ(t.row(23), rowName(23));
  t.emu.deleteLines(0, 1);
  EXPECT_EQ(t.row(0), rowName(1));
  t.emu.placeCursor(3, 3);
  t.emu.eraseToEndOfLine();
  EXPECT_EQ(t.row(3), "row");
  // A row above the screen reads as row 0, so a caller gets a real row even for a negative number.
  EXPECT_EQ(t.emu.readRow(-5), t.video.row(0));
  t.emu.writeRow(24, line);  // the mode line is not the emulator's
  EXPECT_EQ(t.video.rowText(24), "");
}

}  // namespace
}  // namespace varlin
