/*
 * Writes frames, fills, text and titles into screen cells, and copies rectangles of cells out and
 * back. Both corners belong to the rectangle. DrawBorder and DrawBorderTitle take their characters
 * from the same set, chosen by style, and the title has to follow the border because it overwrites
 * part of the top line. SaveCells and RestoreCells walk the rectangle in the same order, which
 * lets a plain vector carry the cells between them.
 */
#include "console/kit/cells.h"

namespace partshare::kit {

namespace {

struct FramePieces {
  std::uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
  std::uint8_t title_open, title_close;
};

FramePieces PiecesFor(int style) {
  switch (style) {
    case 1:
      return {218, 191, 192, 217, 196, 179, 180, 195};  // ┌ ┐ └ ┘ ─ │, ┤ ├
    case 2:
      return {201, 187, 200, 188, 205, 186, 181, 198};  // ╔ ╗ ╚ ╝ ═ ║, ╡ ╞
    default:
      return {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  }
}

}  // namespace

void DrawBorder(Screen& screen, int left, int top, int right, int bottom, int style,
                std::uint8_t attr) {
  const FramePieces p = PiecesFor(style);
  // The sides stop short of the corners, which are put separately below.
  for (int column = left + 1; column < right; ++column) {
    screen.Put(top, column, {p.horizontal, attr});
    screen.Put(bottom, column, {p.horizontal, attr});
  }
  for (int row = top + 1; row < bottom; ++row) {
    screen.Put(row, left, {p.vertical, attr});
    screen.Put(row, right, {p.vertical, attr});
  }
  screen.Put(top, left, {p.top_left, attr});
  screen.Put(top, right, {p.top_right, attr});
  screen.Put(bottom, left, {p.bottom_left, attr});
  screen.Put(bottom, right, {p.bottom_right, attr});
}

void FillRect(Screen& screen, int left, int top, int right, int bottom, std::uint8_t attr) {
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) screen.Put(row, column, {' ', attr});
}

void PutText(Screen& screen, int row, int column, int last_column, std::string_view text,
             std::uint8_t attr) {
  for (char ch : text) {
    if (column > last_column) break;
    screen.Put(row, column++, {static_cast<std::uint8_t>(ch), attr});
  }
}

void DrawBorderTitle(Screen& screen, int left, int top, int right, int style, std::uint8_t attr,
                     std::string_view title) {
  const int width = right - left + 1;
  const int length = static_cast<int>(title.size());
  // The longest title that passes has width - 6 characters, which leaves one border cell on either
  // side, so the markers cannot overwrite the corners. In a window of columns 1 to 10, a title of
  // 4 takes 8 cells, columns 2 to 9.
  if ((style != 1 && style != 2) || title.empty() || length >= width - 5) return;
  const FramePieces p = PiecesFor(style);
  // Worked example: a 23-character title on a window 39 wide from column 21 takes 27 cells,
  // leaving 12: six on either side, so the marker stands in column 27 and its pair in 53.
  int column = left + (width - (length + 4)) / 2;
  screen.Put(top, column++, {p.title_open, attr});
  screen.Put(top, column++, {' ', attr});
  PutText(screen, top, column, right - 1, title, attr);
  column += length;
  screen.Put(top, column++, {' ', attr});
  screen.Put(top, column, {p.title_close, attr});
}

std::vector<Cell> SaveCells(const Screen& screen, int left, int top, int right, int bottom) {
  std::vector<Cell> cells;
  cells.reserve(static_cast<std::size_t>((right - left + 1) * (bottom - top + 1)));
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) cells.push_back(screen.at(row, column));
  return cells;
}

// The rectangle must be the one given to SaveCells: the vector holds no dimensions, and a larger
// rectangle would read past its end.
void RestoreCells(Screen& screen, int left, int top, int right, int bottom,
                  const std::vector<Cell>& cells) {
  std::size_t next = 0;
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) screen.Put(row, column, cells[next++]);
}

}  // namespace partshare::kit
