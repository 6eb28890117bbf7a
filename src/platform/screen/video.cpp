/*
 * Keeps a grid of character and attribute cells with a cursor, and changes it by direct writes,
 * teletype output and region scrolls. Only teletype output moves the cursor here, and it scrolls
 * the whole screen when it runs off the last row. Changes to cells or cursor end in touch().
 */
#include "platform/screen/video.h"

#include <algorithm>

namespace varlin {

Video::Video() = default;

void Video::writeRow(int r, const Row& cells) {
  if (r < 0 || r >= kRows) return;
  cells_[r] = cells;
  touch();
}

// Stops at the right edge without wrapping: two columns short of it, a count of 5 fills two cells.
void Video::writeCharAttr(std::uint8_t ch, std::uint8_t attr, int count) {
  for (int c = col_; c < kCols && count > 0; ++c, --count) cells_[row_][c] = Cell{ch, attr};
  touch();
}

// Each cell keeps the attribute it has.
void Video::writeChar(std::uint8_t ch, int count) {
  for (int c = col_; c < kCols && count > 0; ++c, --count) cells_[row_][c].ch = ch;
  touch();
}

void Video::teletype(std::uint8_t ch) {
  switch (ch) {
    case 7:
      ringBell();
      return;
    case 8:
      if (col_ > 0) --col_;
      break;
    case 13:
      col_ = 0;
      break;
    case 10:
      if (row_ == kRows - 1)
        scrollUp(1, 0, 0, kRows - 1, kCols - 1, kAttrNormal);
      else
        ++row_;
      break;
    default:
      cells_[row_][col_].ch = ch;
      // The wrap comes at once, not with the next character, so filling the last cell of the last
      // row scrolls the screen.
      if (++col_ == kCols) {
        col_ = 0;
        if (row_ == kRows - 1)
          scrollUp(1, 0, 0, kRows - 1, kCols - 1, kAttrNormal);
        else
          ++row_;
      }
      break;
  }
  touch();
}

void Video::scrollUp(int lines, int top, int left, int bottom, int right, std::uint8_t attr) {
  top = std::clamp(top, 0, kRows - 1);
  bottom = std::clamp(bottom, 0, kRows - 1);
  left = std::clamp(left, 0, kCols - 1);
  right = std::clamp(right, 0, kCols - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // Zero lines, or more than the region holds, blank all of it.
  if (lines <= 0 || lines > height) lines = height;
  if (left == 0 && right == kCols - 1) {
    // Whole rows: one move of the rows that stay, then the blanks.
    std::copy(cells_.begin() + top + lines, cells_.begin() + bottom + 1, cells_.begin() + top);
    for (int r = bottom - lines + 1; r <= bottom; ++r) cells_[r].fill(Cell{' ', attr});
    touch();
    return;
  }
  // Going down from the top reads each source row before it is overwritten.
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      const int from = r + lines;
      cells_[r][c] = from <= bottom ? cells_[from][c] : Cell{' ', attr};
    }
  }
  touch();
}

void Video::scrollDown(int lines, int top, int left, int bottom, int right, std::uint8_t attr) {
  top = std::clamp(top, 0, kRows - 1);
  bottom = std::clamp(bottom, 0, kRows - 1);
  left = std::clamp(left, 0, kCols - 1);
  right = std::clamp(right, 0, kCols - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  if (left == 0 && right == kCols - 1) {
    // The rows move to higher places, so an overlapping copy has to start from the last one.
    std::copy_backward(cells_.begin() + top, cells_.begin() + bottom + 1 - lines,
                       cells_.begin() + bottom + 1);
    for (int r = top; r < top + lines; ++r) cells_[r].fill(Cell{' ', attr});
    touch();
    return;
  }
  // Bottom first, for the same reason.
  for (int r = bottom; r >= top; --r) {
    for (int c = left; c <= right; ++c) {
      const int from = r - lines;
      cells_[r][c] = from >= top ? cells_[from][c] : Cell{' ', attr};
    }
  }
  touch();
}

std::string Video::rowText(int r, bool trimRight) const {
  std::string text;
  text.reserve(kCols);
  for (const Cell& cell : cells_[r]) text.push_back(static_cast<char>(cell.ch));
  if (trimRight) {
    const auto end = text.find_last_not_of(' ');
    // A row of blanks alone gives an empty string.
    text.erase(end == std::string::npos ? 0 : end + 1);
  }
  return text;
}

}  // namespace varlin
