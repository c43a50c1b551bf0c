/*
 * Draws the shared boxes, banner and alert as plain sequences of Console calls. DrawFramedBox
 * clips the box, writes it row by row and lays the title over the finished top edge; DrawNoticeBox
 * calls it twice for shadow and box, and DrawWrongEntryBox adds texts to that. Nothing is kept
 * here between calls: the cursor and the colours in Console are the shared state, so each routine
 * relies on what the one before it left set.
 */
#include "console/boxes.h"

#include <cmath>
#include <string>

#include "console/condition.h"
#include "console/product.h"

namespace partshare {

namespace {

struct FramePieces {
  char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

FramePieces PiecesFor(int style, int frame_char) {
  switch (style) {
    case 1:
      return {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};
    case 2:
      return {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
    case 3:
      return {'\xD5', '\xB8', '\xD4', '\xBE', '\xCD', '\xB3'};
    case 4: {
      const char c = static_cast<char>(frame_char);
      return {c, c, c, c, c, c};
    }
    default:
      return {' ', ' ', ' ', ' ', ' ', ' '};
  }
}

// A run of `count` characters; a negative count is an illegal function call.
std::string Run(int count, char ch) {
  if (count < 0) throw ErrorCondition(condition::kIllegalFunctionCall, "DrawFramedBox");
  return std::string(count, ch);
}

}  // namespace

void DrawFramedBox(Console& console, std::string_view title, int row, int column, int width,
                   int height, int frame_style, int foreground, int background, int frame_char) {
  const FramePieces p = PiecesFor(frame_style, frame_char);
  if (row + height > 24) height = 24 - row;
  if (column + width > 81) width = 81 - column;
  // Both runs are built before the first console call, so a width below 2 throws with nothing
  // drawn.
  const std::string across = Run(width - 2, p.horizontal);
  const std::string inside = Run(width - 2, ' ');

  console.SetColour(foreground, background);
  console.PlaceCursor(row, column);
  console.PrintText(p.top_left + across + p.top_right, true);
  for (int k = 0; k < height - 2; ++k) {
    // The line end of the row above has already moved the cursor down, so only the column is set
    // anew.
    console.PlaceCursor(console.screen().cursor().row, column);
    console.PrintText(p.vertical + inside + p.vertical, true);
  }
  console.PlaceCursor(console.screen().cursor().row, column);
  console.PrintText(p.bottom_left + across + p.bottom_right);

  const int length = static_cast<int>(title.size());
  // A title of exactly width - 2 is still shown: with its two blanks it covers the whole top edge,
  // corners included.
  if (title.empty() || length > width - 2) return;
  // Halves go to the even neighbour: a box at column 26 of width 30 puts a 7-character
  // title's leading blank at column 36 (36.5), one at column 27 at column 38 (37.5).
  const double centre = column + (width - 2) / 2.0 - length / 2.0;
  console.PlaceCursor(row, static_cast<int>(std::nearbyint(centre)));
  // The title swaps the two colours, so a titled box needs a foreground of at most 15, SetColour's
  // limit for a background.
  console.SetColour(background, foreground);
  console.PrintText(" " + std::string(title) + " ", true);
  console.SetColour(foreground, background);
}

void RisingTone(Console& console) {
  for (int frequency = 600; frequency <= 4000; frequency += 40)
    console.Tone(frequency, frequency / 7000.0);
  // Tone waits only for the tone before it to start; this covers the last one, which may still be
  // sounding on return.
  console.WaitUntil(console.last_tone_start());
}

void TitleBanner(Console& console, int first_row) {
  // Five blanks, a name of 23 characters and four blanks fill these 32 columns; another name
  // length puts the right edge out of line.
  const std::string rule(32, '\xCD');
  const std::string lines[3] = {
      "     \xC9" + rule + "\xBB     ",
      "     \xBA     " + std::string(kBannerName) + "    \xBA     ",
      "     \xC8" + rule + "\xBC     ",
  };
  for (int k = 0; k < 3; ++k) {
    console.PlaceCursor(first_row + k, 19);
    console.PrintText(lines[k]);
  }
}

void DrawNoticeBox(Console& console, int frame_style) {
  console.ClearScreen();
  console.SetColour(0, 11);
  console.ClearScreen();
  // The shadow goes first so that the box covers it, leaving row 17 and columns 55 and 56 in view.
  // The empty titles keep the second call's colours in force.
  DrawFramedBox(console, "", 8, 27, 30, 10, 1, 0, 0);
  DrawFramedBox(console, "", 7, 25, 30, 10, frame_style, 14, 4);
}

void DrawWrongEntryBox(Console& console, std::string_view correct_entries, int column) {
  DrawNoticeBox(console, 1);
  console.PlaceCursor(8, 32);
  console.PrintText("CORRECT ENTRIES", true);
  console.PlaceCursor(10, 38);
  console.PrintText("ARE", true);
  // The text is not clipped to the box: the caller's column must keep it within columns 26 to 53.
  console.PlaceCursor(12, column);
  console.PrintText(correct_entries, true);
}

}  // namespace partshare
