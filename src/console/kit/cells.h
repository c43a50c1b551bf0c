#pragma once
// Cell drawing shared by the kit's widgets: frames, titles in the top border, filled
// rectangles, and saving and restoring the cells beneath a window. Corners are screen cells
// counted from 1 and must lie on the screen; callers check.
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace partshare::kit {

// Frame style 1 single line, 2 double line; 0 (and anything else) a border of blanks.
void DrawBorder(Screen& screen, int left, int top, int right, int bottom, int style,
                std::uint8_t attr);

void FillRect(Screen& screen, int left, int top, int right, int bottom, std::uint8_t attr);

// Writes `text` from (row, column) in `attr`, cut off after column `last_column`.
void PutText(Screen& screen, int row, int column, int last_column, std::string_view text,
             std::uint8_t attr);

// A title shorter than the width minus 5 goes into the top border, centred (a spare column
// goes to the right), as marker, blank, title, blank, marker: "┤ ├" on a single frame, "╡ ╞"
// on a double one. Styles without a frame show no title, nor does an empty one.
void DrawBorderTitle(Screen& screen, int left, int top, int right, int style, std::uint8_t attr,
                     std::string_view title);

std::vector<Cell> SaveCells(const Screen& screen, int left, int top, int right, int bottom);
void RestoreCells(Screen& screen, int left, int top, int right, int bottom,
                  const std::vector<Cell>& cells);

}  // namespace partshare::kit
