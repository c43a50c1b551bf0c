/*
 * Checks with tables how a PC attribute byte becomes terminal colours, bold, blink and reverse,
 * and which line-drawing letter stands in for a code page 437 character. The number of colours
 * picks the rendering: 16 or more, 8, or 0 for monochrome. The expected styles list foreground,
 * background, bold, blink and reverse in that order.
 */
#include "console/terminal/cell_style.h"

#include <gtest/gtest.h>

#include "console/screen.h"

namespace partshare {
namespace {

// PC colours hold blue in bit 0 and red in bit 2, ANSI colours the other way round, so 1 becomes 4
// and 6 becomes 3. Codes 8 to 15 give the same results as 0 to 7; brightness is left to
// StyleOfAttribute.
TEST(CellStyle, PcColoursInAnsiOrder) {
  // black, blue, green, cyan, red, magenta, brown, light grey
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiColourOfPc(pc), expected[pc % 8]) << pc;
}

// A foreground of 16 or more asks for blink: 30 is 16 + 14, and yellow 14 becomes 3 + 8 = 11. With
// 8 colours that 8 turns into bold instead.
TEST(CellStyle, AttributeByteOnTerminalsOf16And8Colours) {
  struct Case {
    int foreground, background;  // as the program sets them
    int colours;
    TerminalStyle expected;
  } cases[] = {
      {7, 0, 16, {7, 0, false, false, false}},
      {15, 1, 16, {15, 4, false, false, false}},  // white on blue
      {15, 1, 8, {7, 4, true, false, false}},     // bright as bold with 8 colours
      {14, 4, 16, {11, 1, false, false, false}},  // yellow on red
      {14, 4, 8, {3, 1, true, false, false}},
      {0, 7, 16, {0, 7, false, false, false}},     // the menu's current item
      {3, 6, 256, {6, 3, false, false, false}},    // cyan on brown
      {8, 0, 16, {8, 0, false, false, false}},     // dark grey
      {30, 0, 16, {11, 0, false, true, false}},    // blinking yellow
      {17, 15, 8, {4, 7, false, true, false}},     // blinking blue; background 15 shows 7
      {13, 10, 16, {13, 2, false, false, false}},  // background 10 shows 2 (green)
  };
  for (const Case& c : cases) {
    const std::uint8_t attribute = MakeAttribute(c.foreground, c.background);
    const TerminalStyle style = StyleOfAttribute(attribute, c.colours);
    EXPECT_EQ(style, c.expected) << "foreground " << c.foreground << " background " << c.background
                                 << " on " << c.colours << " colours: got " << style.foreground
                                 << "/" << style.background << " bold " << style.bold << " blink "
                                 << style.blink;
  }
}

// Bit 0x08 gives bold, bit 0x80 blink, and black on light grey (0x70) reverse. A blue background
// alone (0x1f) does not reverse.
TEST(CellStyle, AttributeByteWithoutColours) {
  struct Case {
    std::uint8_t attribute;
    bool bold, blink, reverse;
  } cases[] = {
      {0x07, false, false, false}, {0x0f, true, false, false}, {0x70, false, false, true},
      {0x87, false, true, false},  {0x1f, true, false, false}, {0xf0, false, true, true},
  };
  for (const Case& c : cases) {
    const TerminalStyle style = StyleOfAttribute(c.attribute, 0);
    // The cast makes the message show a number; a std::uint8_t would print as a character.
    EXPECT_EQ(style.bold, c.bold) << int(c.attribute);
    EXPECT_EQ(style.blink, c.blink) << int(c.attribute);
    EXPECT_EQ(style.reverse, c.reverse) << int(c.attribute);
  }
}

// 0x9e has the blink bit, background 1 and foreground 14: blue 4 gains 8 and becomes 12, and no
// blink is reported.
TEST(CellStyle, BlinkShownAsBrightBackgroundWhereTheTerminalHasNoBlink) {
  struct Case {
    std::uint8_t attribute;
    int colours;
    TerminalStyle expected;
  } cases[] = {
      {0xf1, 16, {4, 15, false, false, false}},  // the current button: blue on white
      {0xf1, 256, {4, 15, false, false, false}},
      {0x9e, 16, {11, 12, false, false, false}},  // yellow on bright blue
      {0x79, 16, {12, 7, false, false, false}},   // no blink bit: as it is
      {0xf1, 8, {4, 7, true, false, false}},      // no bright backgrounds: bold
      {0xf1, 0, {7, 0, true, false, true}},
  };
  for (const Case& c : cases) {
    // The last argument says whether the terminal can blink; the tests above leave it out and
    // expect blink.
    const TerminalStyle style = StyleOfAttribute(c.attribute, c.colours, false);
    EXPECT_EQ(style, c.expected) << int(c.attribute) << " on " << c.colours << " colours: got "
                                 << style.foreground << "/" << style.background << " bold "
                                 << style.bold << " blink " << style.blink;
  }
}

TEST(CellStyle, LineDrawingStandIns) {
  struct Case {
    std::uint8_t cp437;
    char letter;
  } cases[] = {
      {0xc9, 'l'}, {0xcd, 'q'}, {0xbb, 'k'}, {0xba, 'x'}, {0xc8, 'm'}, {0xbc, 'j'},  // ╔═╗║╚╝
      {0xda, 'l'}, {0xc4, 'q'}, {0xbf, 'k'}, {0xb3, 'x'}, {0xc0, 'm'}, {0xd9, 'j'},  // ┌─┐│└┘
      {0xb5, 'u'}, {0xc6, 't'},                                                      // ╡ ╞
      {0xdb, '0'}, {0xb0, 'h'}, {0xb1, 'a'}, {0x18, '-'}, {0x19, '.'}, {'A', 0},
      {0x82, 0},   {0xdf, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LineDrawingLetterOf(c.cp437), c.letter) << int(c.cp437);
  // The whole range 0xb3 to 0xda is box drawing, including the mixed single and double pieces
  // missing from the table. Only the presence of a letter is checked here, not which one.
  for (int code = 0xb3; code <= 0xda; ++code)
    EXPECT_NE(LineDrawingLetterOf(static_cast<std::uint8_t>(code)), 0)
        << "box-drawing code " << code << " has no stand-in";
}

}  // namespace
}  // namespace partshare
