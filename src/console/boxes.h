#pragma once
// Screen routines every screen shares: the framed box (drawn in pairs, a black shadow box one
// row lower and two columns to the right, then the coloured box), the program's alert sound,
// and the three-line title banner.
#include <string_view>

#include "console/console.h"

namespace partshare {

// Frame styles: 1 double, 2 single, 3 double horizontal with single vertical, 4 all six pieces
// `frame_char`, anything else blanks. Row and column are the top-left corner (from 1), width
// and height the outer size. The box is clipped so it never reaches beyond row 23 or column
// 80; a width below 2 after clipping is condition 5. A title longer than width - 2 is not
// shown. On return the colour is foreground on background.
void DrawFramedBox(Console& console, std::string_view title, int row, int column, int width,
                   int height, int frame_style, int foreground, int background,
                   int frame_char = ' ');

// The notice box of the warnings and of the printout's completion: the screen cleared to black
// on cyan, then the box over rows 7 to 16, columns 25 to 54, in `frame_style`, with its black
// shadow; the colours are left yellow on red for the box's texts.
void DrawNoticeBox(Console& console, int frame_style);

// The warning of a wrong entry, on a cleared black-on-cyan screen: the red double-framed box
// over rows 7 to 16, columns 25 to 54, with its shadow, and "CORRECT ENTRIES", "ARE" and
// `correct_entries` (at row 12, `column`) in yellow on red, each ending its line. The caller
// adds its sound and "BE CAREFUL!" below.
void DrawWrongEntryBox(Console& console, std::string_view correct_entries, int column);

// The alert: 86 tones rising from 600 Hz to 4000 Hz in steps of 40 Hz, each lasting
// frequency / 7000 clock ticks; returns when the last one has started (about 1.55 s).
void RisingTone(Console& console);

// Writes the banner's three lines at rows first_row .. first_row + 2, column 19, in the
// current colours, without line ends.
void TitleBanner(Console& console, int first_row);

}  // namespace partshare
