#pragma once
// The PC's 80x25 text screen: a grid of (character, attribute) cells with a
// cursor, and the BIOS video operations on it. Everything drawn goes here; a
// frontend shows it on the user's terminal.

#include <array>
#include <cstdint>
#include <string>

namespace varlin {

inline constexpr std::uint8_t kAttrNormal = 0x07;
inline constexpr std::uint8_t kAttrReverse = 0x70;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kAttrNormal;
  bool operator==(const Cell&) const = default;
};

class Video {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  using Row = std::array<Cell, kCols>;

  Video();

  int cursorRow() const { return row_; }
  int cursorCol() const { return col_; }
  // Held on the grid.
  void setCursor(int row, int col) {
    row_ = row < 0 ? 0 : row >= kRows ? kRows - 1 : row;
    col_ = col < 0 ? 0 : col >= kCols ? kCols - 1 : col;
    touch();
  }
  // The BIOS cursor type's "no cursor": a host may hide the cursor while it
  // draws. Shown unless hidden.
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorVisible(bool visible) {
    if (visible == cursorVisible_) return;
    cursorVisible_ = visible;
    touch();
  }

  const Cell& cell(int row, int col) const { return cells_[row][col]; }
  const Row& row(int r) const { return cells_[r]; }
  void writeRow(int r, const Row& cells);

  // BIOS "write character and attribute": `count` cells from the cursor on
  // the cursor's row; the cursor does not move.
  void writeCharAttr(std::uint8_t ch, std::uint8_t attr, int count = 1);
  // One cell written where the caller says, the cursor left alone: the
  // terminal emulator's path for each character it shows (on the grid).
  void putCell(int row, int col, Cell cell) {
    cells_[row][col] = cell;
    touch();
  }
  // The same, with the cursor put on the next cell of the row (which the
  // caller knows is on the grid): an emulator's text, counted as one change.
  void putCellCursorAfter(int row, int col, Cell cell) {
    cells_[row][col] = cell;
    row_ = row;
    col_ = col + 1;
    touch();
  }
  // BIOS "write character": keeps the attributes already in the cells.
  void writeChar(std::uint8_t ch, int count = 1);
  // BIOS teletype output: BEL rings, BS, CR and LF move the cursor, anything
  // else is written with the cell's attribute; wraps at column 80 and scrolls
  // all 25 rows up from the bottom row.
  void teletype(std::uint8_t ch);

  // Scroll the window up or down by `lines` (0 blanks it), filling with `attr`.
  void scrollUp(int lines, int top, int left, int bottom, int right, std::uint8_t attr);
  void scrollDown(int lines, int top, int left, int bottom, int right, std::uint8_t attr);

  // The text of a row (cells' characters, trailing blanks kept unless trimmed).
  std::string rowText(int r, bool trimRight = true) const;

  // Counts every change, so a frontend redraws only when something changed.
  std::uint64_t generation() const { return generation_; }
  // Bells rung since start; a frontend sounds the ones it has not sounded yet.
  std::uint64_t bells() const { return bells_; }
  void ringBell() { ++bells_; ++generation_; }

 private:
  void touch() { ++generation_; }
  std::array<Row, kRows> cells_{};
  int row_ = 0;
  int col_ = 0;
  bool cursorVisible_ = true;
  std::uint64_t generation_ = 0;
  std::uint64_t bells_ = 0;
};

}  // namespace varlin
