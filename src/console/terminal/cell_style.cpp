/*
 * Turns screen cells into what a terminal can show, by fixed rules that keep no state.
 * StyleOfAttribute splits an attribute byte into colours and flags to suit the terminal's number
 * of colours. Characters take up to two steps: LineDrawingLetterOf gives a letter or 0, and
 * AsciiStandInOf turns such a letter into plain ASCII.
 */
#include "console/terminal/cell_style.h"

namespace partshare {

TerminalStyle StyleOfAttribute(std::uint8_t attribute, int colours, bool blinks) {
  TerminalStyle style;
  const int foreground = attribute & 0x0f;
  const int background = (attribute >> 4) & 0x07;
  const bool bright = foreground >= 8;
  const bool blink_bit = (attribute & 0x80) != 0;
  style.blink = blink_bit && blinks;
  // The top bit either blinks or brightens, never both. Attribute 0xf1 without blink on 16 colours
  // gives background 7 + 8 = 15 and foreground 4; on 8 colours it gives background 7, foreground 4
  // and bold.
  const bool bright_background = blink_bit && !blinks;
  if (colours <= 0) {
    style.bold = bright || bright_background;
    // Only light grey reverses: 0x70 gives reverse alone, while 0x1f gives bold and its blue
    // background is lost.
    style.reverse = background == 7;
    return style;
  }
  style.background = AnsiColourOfPc(background);
  if (bright_background) {
    if (colours >= 16)
      style.background += 8;
    else
      style.bold = true;
  }
  style.foreground = AnsiColourOfPc(foreground);
  if (bright) {
    if (colours >= 16)
      style.foreground += 8;
    else
      style.bold = true;
  }
  return style;
}

char LineDrawingLetterOf(std::uint8_t cp437) {
  switch (cp437) {
    case 0xc4:  // ─
    case 0xcd:  // ═
      return 'q';
    case 0xb3:  // │
    case 0xba:  // ║
      return 'x';
    case 0xda:  // ┌
    case 0xc9:  // ╔
    case 0xd5:  // ╒
    case 0xd6:  // ╓
      return 'l';
    case 0xbf:  // ┐
    case 0xbb:  // ╗
    case 0xb8:  // ╕
    case 0xb7:  // ╖
      return 'k';
    case 0xc0:  // └
    case 0xc8:  // ╚
    case 0xd4:  // ╘
    case 0xd3:  // ╙
      return 'm';
    case 0xd9:  // ┘
    case 0xbc:  // ╝
    case 0xbe:  // ╛
    case 0xbd:  // ╜
      return 'j';
    case 0xc3:  // ├
    case 0xcc:  // ╠
    case 0xc6:  // ╞
    case 0xc7:  // ╟
      return 't';
    case 0xb4:  // ┤
    case 0xb9:  // ╣
    case 0xb5:  // ╡
    case 0xb6:  // ╢
      return 'u';
    case 0xc2:  // ┬
    case 0xcb:  // ╦
    case 0xd1:  // ╤
    case 0xd2:  // ╥
      return 'w';
    case 0xc1:  // ┴
    case 0xca:  // ╩
    case 0xcf:  // ╧
    case 0xd0:  // ╨
      return 'v';
    case 0xc5:  // ┼
    case 0xce:  // ╬
    case 0xd8:  // ╪
    case 0xd7:  // ╫
      return 'n';
    case 0xdb:  // █
      return '0';
    case 0xb0:  // ░
      return 'h';
    case 0xb1:  // ▒
    case 0xb2:  // ▓
      return 'a';
    case 0x04:  // ♦
      return '`';
    case 0xf8:  // °
      return 'f';
    case 0xf1:  // ±
      return 'g';
    case 0xf3:  // ≤
      return 'y';
    case 0xf2:  // ≥
      return 'z';
    case 0xe3:  // π
      return '{';
    case 0x9c:  // £
      return '}';
    case 0x07:  // •
    case 0xf9:  // ∙
    case 0xfa:  // ·
    case 0xfe:  // ■
      return '~';
    case 0x18:  // ↑
    case 0x1e:  // ▲
      return '-';
    case 0x19:  // ↓
    case 0x1f:  // ▼
      return '.';
    case 0x1a:  // →
    case 0x10:  // ►
      return '+';
    case 0x1b:  // ←
    case 0x11:  // ◄
      return ',';
    default:
      // 0 is no letter, so the caller has to test for it: AsciiStandInOf would turn it into "+".
      return 0;
  }
}

// Letters go in and ASCII comes out, so a result must not be passed in again: "}" gives "f", which
// as a letter would give an apostrophe.
char AsciiStandInOf(char letter) {
  switch (letter) {
    case 'q':
      return '-';
    case 'x':
      return '|';
    case 'a':
      return ':';
    case 'f':
      return '\'';
    case 'g':
    case 'h':
    case '0':
      return '#';
    case 'y':
    case ',':
      return '<';
    case 'z':
    case '+':
      return '>';
    case '{':
      return '*';
    case '}':
      return 'f';
    case '~':
      return 'o';
    case '-':
      return '^';
    case '.':
      return 'v';
    default:  // the corners, the tees, the cross and the diamond
      return '+';
  }
}

}  // namespace partshare
