#pragma once
// How a cell's attribute byte and character reach the terminal: pure rules, no curses, so that
// they can be tested with tables.
#include <cstdint>

namespace partshare {

// The terminal colour number of PC colour `pc` (0-7): the PC palette counts blue, green, cyan,
// red, magenta, brown; the terminal's ANSI order is red, green, yellow (brown), blue, magenta,
// cyan.
constexpr int AnsiColourOfPc(int pc) {
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc % 8];
}

struct TerminalStyle {
  int foreground = 7;  // terminal colour numbers; unused without colours
  int background = 0;
  bool bold = false;  // bright foreground on a terminal of 8 colours
  bool blink = false;
  bool reverse = false;  // light grey background on a terminal without colours
  bool operator==(const TerminalStyle&) const = default;
};

// The style of an attribute byte (blink x 128 + background x 16 + foreground) on a terminal of
// `colours` colours: 16 or more show bright foregrounds 8-15 as colours 8-15, 8 show them as
// bold, 0 (no colours) keep only bold, blink and reverse video for the light grey background.
// On a terminal that shows no blink (`blinks` false) the blink bit brightens the background
// instead, as on a PC with blinking switched off: blue on light grey blinking shows as blue on
// white. Without bright backgrounds (8 colours or none) it is shown as bold.
TerminalStyle StyleOfAttribute(std::uint8_t attribute, int colours, bool blinks = true);

// The VT100 line-drawing letter ("q" horizontal line, "l" upper left corner, ...) that stands
// for a code page 437 character where the terminal cannot show Unicode, or 0 when there is
// none. Double lines are drawn as single ones.
char LineDrawingLetterOf(std::uint8_t cp437);

// The ASCII character that stands for a line-drawing letter on a terminal without that
// letter in its line-drawing set ("-" for "q", "+" for the corners, ...).
char AsciiStandInOf(char letter);

}  // namespace partshare
