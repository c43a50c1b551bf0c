/*
 * Keeps the grid of cells, the cursor and the damage bits in step. Write, Clear and ScrollUp
 * change cells through Put, which marks a row only when a cell really differs, and TakeDamage
 * hands over the marks and clears them. Write wraps through LineEnd, which scrolls at the bottom.
 */
#include "console/screen.h"

namespace partshare {

Screen::Screen() { cells_.fill(Cell{' ', MakeAttribute(7, 0)}); }

void Screen::Put(int row, int column, Cell cell) {
  Cell& target = cells_[index(row, column)];
  if (target != cell) {
    target = cell;
    Touch(row);
  }
}

void Screen::set_colours(int foreground, int background) {
  foreground_ = foreground;
  background_ = background;
}

void Screen::Write(std::string_view text) {
  const std::uint8_t attr = attribute();
  for (char c : text) {
    // Checked before the character, so text that ends in column 80 scrolls nothing yet.
    if (cursor_.column > kColumns) LineEnd();
    Put(cursor_.row, cursor_.column, Cell{static_cast<std::uint8_t>(c), attr});
    ++cursor_.column;
  }
}

void Screen::LineEnd() {
  // From row 25 too, the cursor goes to row 24.
  if (cursor_.row >= kScrollBottom) {
    ScrollUp();
    cursor_.row = kScrollBottom;
  } else {
    ++cursor_.row;
  }
  cursor_.column = 1;
}

void Screen::ScrollUp() {
  // Top down, so each row is copied before it is overwritten.
  for (int row = 1; row < kScrollBottom; ++row)
    for (int column = 1; column <= kColumns; ++column) Put(row, column, at(row + 1, column));
  const Cell blank{' ', attribute()};
  for (int column = 1; column <= kColumns; ++column) Put(kScrollBottom, column, blank);
}

void Screen::Clear() {
  const Cell blank{' ', attribute()};
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column) Put(row, column, blank);
  cursor_.row = 1;
  cursor_.column = 1;
  ParkCursor(0, 0);
}

std::uint32_t Screen::TakeDamage() {
  const std::uint32_t taken = damage_;
  damage_ = 0;
  return taken;
}

std::string_view Screen::RowText(int row) const {
  for (int column = 1; column <= kColumns; ++column)
    row_text_[column - 1] = static_cast<char>(at(row, column).ch);
  return {row_text_.data(), row_text_.size()};
}

}  // namespace partshare
