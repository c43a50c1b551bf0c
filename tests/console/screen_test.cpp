/*
 * Exercises the Console through a TestConsole, whose backend supplies scripted keys and a clock
 * and records tones, bells and redraws. The first half checks the screen: colours, the line end
 * rule that wrapping and tabs share, scrolling that leaves row 25 alone, and arguments refused
 * before anything changes. The second half checks code page 437 conversion, tone limits and keys.
 * Keys may carry a time, so a test can tell one already waiting from one typed during a pause.
 */
#include <gtest/gtest.h>

#include <limits>

#include "console/condition.h"
#include "console/cp437.h"
#include "console/line_entry.h"
#include "support/screen_test_support.h"

namespace partshare {
namespace {

using testing::TestConsole;

TEST(Attribute, BlinkAndBackgroundRule) {
  struct Case {
    int fg, bg;
    int attr;
  } cases[] = {
      {15, 1, 0x1F},  {16, 0, 0x80}, {31, 7, 0xFF}, {7, 15, 0x77},
      {14, 12, 0x4E}, {1, 11, 0x31}, {0, 8, 0x00},  {17, 9, 0x91},
  };
  // The low four bits of the foreground and the low three of the background are used, and a
  // foreground of 16 or more sets the blink bit. For 17 on 9 that is 0x80 + 0x10 + 0x01 = 0x91.
  for (const Case& c : cases) {
    TestConsole t;
    t.console.SetColour(c.fg, c.bg);
    t.console.PrintText("x");
    EXPECT_EQ(t.console.screen().at(1, 1).attr, c.attr) << c.fg << " on " << c.bg;
  }
}

TEST(LineEnd, MovesDownThenScrollsFromRow24) {
  // Row 23 moves to 24; rows 24 and 25 scroll rows 1..24 and stay at row 24.
  for (int start : {23, 24, 25}) {
    TestConsole t;
    Console& c = t.console;
    c.PlaceCursor(1, 1);
    c.PrintText("top");
    c.PlaceCursor(2, 1);
    c.PrintText("second");
    c.PlaceCursor(25, 1);
    c.PrintText("bottom");
    c.PlaceCursor(start, 10);
    // The colours change only now, after the other rows were written, so a blank row 24 in 7 on 1
    // must come from the scroll.
    c.SetColour(7, 1);
    c.PrintText("here", true);
    const bool scrolled = start >= 24;
    EXPECT_EQ(c.screen().cursor().row, 24) << start;
    EXPECT_EQ(c.screen().cursor().column, 1);
    // Row 1 shows "second" only if the rows moved up by exactly one.
    EXPECT_EQ(testing::TextAt(c, 1, 1, 6), scrolled ? "second" : "top   ") << start;
    EXPECT_EQ(testing::TextAt(c, 25, 1, 6), "bottom") << "row 25 never scrolls";
    if (scrolled) {
      EXPECT_TRUE(testing::AttrsAre(c, 24, 1, 80, MakeAttribute(7, 1)))
          << "the new row 24 is blank in the current colours";
      // Text on row 24 moves up with the scroll; text on row 25 stays where it was written.
      EXPECT_EQ(testing::TextAt(c, start == 24 ? 23 : 25, 10, 4), "here") << start;
    }
  }
}

TEST(PrintText, WrapsAfterColumn80ByTheLineEndRule) {
  TestConsole t;
  Console& c = t.console;
  c.PlaceCursor(5, 78);
  // Columns 78 to 80 take "abc", and "de" goes on at column 1 of the next row.
  c.PrintText("abcde");
  EXPECT_EQ(testing::TextAt(c, 5, 78, 3), "abc");
  EXPECT_EQ(testing::TextAt(c, 6, 1, 2), "de");
  // Exactly filling a row and ending the line moves down once, not twice.
  c.PlaceCursor(10, 71);
  // Ten characters from column 71 end exactly at column 80. A wrap at that point followed by the
  // line end would leave the cursor on row 12.
  c.PrintText(std::string(10, 'x'), true);
  EXPECT_EQ(c.screen().cursor().row, 11);
  EXPECT_EQ(c.screen().cursor().column, 1);
  // Wrapping on row 25 scrolls rows 1..24.
  c.PlaceCursor(1, 1);
  c.PrintText("gone");
  c.PlaceCursor(25, 80);
  // Y fills the last cell. Z then needs a new line, which from row 25 scrolls and goes on at row
  // 24, so Z is found above Y.
  c.PrintText("YZ");
  EXPECT_EQ(testing::TextAt(c, 25, 80, 1), "Y");
  EXPECT_EQ(testing::TextAt(c, 24, 1, 1), "Z");
  EXPECT_NE(testing::TextAt(c, 1, 1, 4), "gone");
}

TEST(TabTo, BeforeAtAndBeyondTheColumn) {
  struct Case {
    int from, to;
    int row, column;
  } cases[] = {
      {5, 20, 3, 20},   // before: blanks up to the column
      {20, 20, 3, 20},  // at: nothing
      {30, 20, 4, 20},  // beyond: a line end first
  };
  for (const Case& k : cases) {
    TestConsole t;
    t.console.PlaceCursor(3, 1);
    // Printing from - 1 characters leaves the cursor at column from.
    t.console.PrintText(std::string(k.from - 1, 'x'));
    t.console.TabTo(k.to);
    EXPECT_EQ(t.console.screen().cursor().row, k.row) << k.from << "->" << k.to;
    EXPECT_EQ(t.console.screen().cursor().column, k.column) << k.from << "->" << k.to;
  }
}

TEST(PlaceCursor, OutOfRangeIsIllegalFunctionCallAndChangesNothing) {
  struct Case {
    // Each row puts a single argument out of range, so the condition can come from that one alone.
    int row, column, visible, start, stop;
  } bad[] = {
      {0, 1, 1, 0, 7}, {26, 1, 1, 0, 7}, {1, 0, 1, 0, 7},  {1, 81, 1, 0, 7},
      {1, 1, 2, 0, 7}, {1, 1, 1, 32, 7}, {1, 1, 1, 0, -1},
  };
  for (const Case& k : bad) {
    TestConsole t;
    // Sets values that differ from the bad calls, so a call that changed some of the cursor before
    // failing would show.
    t.console.PlaceCursor(3, 4, 1, 6, 7);
    try {
      t.console.PlaceCursor(k.row, k.column, k.visible, k.start, k.stop);
      ADD_FAILURE() << "no condition for row " << k.row << " column " << k.column;
    } catch (const ErrorCondition& e) {
      EXPECT_EQ(e.number(), 5);
    }
    EXPECT_EQ(t.console.screen().cursor().row, 3);
    EXPECT_EQ(t.console.screen().cursor().start_line, 6);
  }
  TestConsole t;
  // The highest row, column and stop line are accepted, and so are 0 for visible and for the start
  // line.
  t.console.PlaceCursor(25, 80, 0, 0, 31);
  EXPECT_FALSE(t.console.screen().cursor().visible);
  EXPECT_THROW(t.console.SetColour(32, 0), ErrorCondition);
  EXPECT_THROW(t.console.SetColour(0, 16), ErrorCondition);
}

TEST(ClearScreen, FillsInCurrentColoursAndHomesTheCursor) {
  TestConsole t;
  t.console.SetColour(15, 1);
  t.console.PlaceCursor(9, 9);
  t.console.ClearScreen();
  // Clearing takes in row 25 too, unlike scrolling.
  for (int row = 1; row <= 25; ++row) ASSERT_TRUE(testing::AttrsAre(t.console, row, 1, 80, 0x1F));
  EXPECT_EQ(t.console.screen().cursor().row, 1);
  EXPECT_EQ(t.console.screen().cursor().column, 1);
}

TEST(Cp437, FramePiecesAndRoundTrip) {
  EXPECT_EQ(kCp437ToUnicode[201], U'╔');
  EXPECT_EQ(kCp437ToUnicode[181], U'╡');
  EXPECT_EQ(kCp437ToUnicode[198], U'╞');
  EXPECT_EQ(kCp437ToUnicode[255], 0x00A0);
  // The euro sign has no place in code page 437 and becomes "?", while é has one, 0x82.
  EXPECT_EQ(Utf8ToCp437("╔═╗é€"), "\xC9\xCD\xBB\x82?");
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD"), "╔═");
  // Broken UTF-8 gives one "?" for each bad byte: 0xFF is not valid anywhere, and 0xC3 lacks the
  // byte that has to follow it.
  EXPECT_EQ(Utf8ToCp437("\xFF\xC3"), "??");
}

}  // namespace
}  // namespace partshare

namespace partshare {
namespace {

TEST(Tone, DurationsOutOfRangeAreIllegal) {
  // NaN needs its own row because it compares false with everything, so a plain test for below or
  // above the limits would let it through.
  for (double ticks : {-1.0, 65536.0, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
    testing::TestConsole t;
    EXPECT_THROW(t.console.Tone(440, ticks), ErrorCondition) << ticks;
    EXPECT_TRUE(t.backend.tones().empty());
  }
}

}  // namespace
}  // namespace partshare

namespace partshare {
namespace {

TEST(Keys, CtrlCEndsTheProgramFromAnyWait) {
  testing::TestConsole t;
  t.console.PlaceCursor(5, 1);
  t.backend.PushChar('a');
  // The second argument is the time at which the key arrives, on the clock that Now() reads.
  t.backend.PushChar(keych::kCtrlC, 1.0);
  EXPECT_EQ(t.console.ReadKey(), 'a');
  try {
    t.console.ReadKey();
    ADD_FAILURE() << "Ctrl+C was read as a key";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_status(), kExitBreak);
    EXPECT_EQ(end.message(), "*Break*");
  }
  // The message is printed where the cursor stood, at row 5, column 1.
  EXPECT_EQ(testing::TextAt(t.console, 5, 1, 7), "*Break*");
}

TEST(Keys, PauseEndsOnANewKeyAndLeavesItInTheBuffer) {
  testing::TestConsole t;
  t.backend.PushChar('a');       // waiting before the pause: does not end it
  t.backend.PushChar('b', 1.0);  // pressed during it
  // Moves the waiting 'a' into the console's buffer, so that the pause counts only keys that
  // arrive later.
  t.console.DrainInput();
  t.console.Pause(3);
  EXPECT_DOUBLE_EQ(t.backend.Now(), 1.0);
  EXPECT_EQ(t.console.PollKey(), "a");
  EXPECT_EQ(t.console.PollKey(), "b");
  EXPECT_EQ(t.console.PollKey(), "");
  // With no key to come, the pause runs its full 3 seconds, from 1.0 to 4.0.
  t.console.Pause(3);
  EXPECT_DOUBLE_EQ(t.backend.Now(), 4.0);
  t.backend.PushScan(scan::kUp);
  // A key without a character is read as a zero byte and then its scan code. PollKey gives both in
  // one string; ReadKey needs two calls.
  EXPECT_EQ(t.console.PollKey(), std::string("\0H", 2));
  t.backend.PushScan(scan::kDown);
  EXPECT_EQ(t.console.ReadKey(), 0);
  EXPECT_EQ(t.console.ReadKey(), scan::kDown);
}

TEST(Keys, WaitForEscapeTakesOnlyTheEscTypedDuringTheWait) {
  testing::TestConsole t;
  t.backend.PushChar(keych::kEscape);  // waiting before: stays
  t.console.DrainInput();
  t.backend.PushChar('a', 1.0);
  t.backend.PushScan(27, 1.5);  // a key without a character whose scan code is 27: not an Esc
  // Neither the early Esc nor the scan code 27 ends the wait, so it runs out at 2.0.
  EXPECT_FALSE(t.console.WaitForEscape(2));
  EXPECT_DOUBLE_EQ(t.backend.Now(), 2.0);
  t.backend.PushChar('b', 2.5);
  t.backend.PushChar(keych::kEscape, 3.0);
  t.backend.PushChar('c', 3.0);
  EXPECT_TRUE(t.console.WaitForEscape(5));
  // The wait ends when the Esc arrives, not at 7.0.
  EXPECT_DOUBLE_EQ(t.backend.Now(), 3.0);
  std::string left;
  for (std::string key; !(key = t.console.PollKey()).empty();) left += key;
  // The first Esc stays and the one that ended the wait is gone. The length of 6 is needed because
  // of the zero byte, and the literal is split because a and b are hex digits that would join the
  // \x1b escapes.
  EXPECT_EQ(left, std::string("\x1b"
                              "a\0\x1b"
                              "bc",
                              6));
}

// Ctrl+L redraws and Ctrl+Z suspends, wherever the program waits; no screen sees them.
TEST(Keys, CtrlLAndCtrlZAreTheConsolesOwn) {
  testing::TestConsole t;
  t.backend.PushChar(keych::kCtrlL, 1.0);
  t.backend.PushChar(keych::kCtrlZ, 2.0);
  // Both keys arrive during this pause. Each is acted on at once, and neither is left in the
  // buffer for PollKey.
  t.console.Pause(3);
  EXPECT_DOUBLE_EQ(t.backend.Now(), 3.0) << "neither ended the pause";
  EXPECT_EQ(t.backend.redraws(), 1);
  EXPECT_EQ(t.backend.suspends(), 1);
  EXPECT_EQ(t.console.PollKey(), "");

  t.backend.PushChar(keych::kCtrlZ);
  t.backend.PushChar(keych::kCtrlL);
  t.backend.PushChar('y', 4.0);
  // Both control keys come before the 'y', so the question has to act on them and go on waiting
  // until 4.0.
  EXPECT_TRUE(AskYesNo(t.console));
  EXPECT_TRUE(t.backend.bells().empty()) << "no beep for either";
  EXPECT_DOUBLE_EQ(t.backend.Now(), 4.0) << "the wait went on to the next key";
  EXPECT_EQ(t.backend.redraws(), 2);
  EXPECT_EQ(t.backend.suspends(), 2);
}

}  // namespace
}  // namespace partshare
