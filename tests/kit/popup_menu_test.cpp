/*
 * Runs WindowKit::PopupMenu on a scripted console and checks what it draws, what it returns and
 * what it leaves behind. A test queues keys and mouse events first and then opens the menu; the
 * call blocks while it consumes them and gives back the item number, 0 for Esc or -1 for a menu it
 * refuses. The cells beneath are back once the call returns, so the menu's look is checked in
 * frames recorded while it waits for a later event.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/kit/window_kit.h"
#include "support/screen_test_support.h"

namespace partshare {
namespace {

using testing::AttrsAre;
using testing::Cp437;
using testing::RowsMatch;
using testing::TestConsole;
using testing::TextAt;

// Entry 0 is the title, so item n sits at index n. The heading and the blank last line are items
// too and can be chosen. Items are 35 characters wide, which makes the menu 35 + 4 = 39 columns.
const std::vector<std::string> kMainMenu = {
    "Vorantiquellastride 1.0",
    "             MAIN MENU             ",
    "    Monthly Calculation            ",
    "    Quarterly Calculation          ",
    "    Yearly Calculation             ",
    "    Redisplay Last Calculation     ",
    "    Set-Up Practice Parameters     ",
    "    HELP & Program Information     ",
    "    Exit                           ",
    std::string(35, ' '),
};

// Left 20 and top 6 count from zero: the frame's corner is at column 21, row 7, and item n is on
// row 7 + n. Colour 49 is the window's, 71 the items'.
int ShowMainMenu(WindowKit& kit) { return kit.PopupMenu(0, 2, 49, 71, 20, 6, 9, kMainMenu); }

using testing::FillPattern;

using testing::SameCells;

TEST(PopupMenu, MainMenuIsDrawnExactlyAndTheScreenBeneathComesBack) {
  TestConsole t;
  FillPattern(t.console);
  const Screen before = t.console.screen();
  // Recording has to be on before the menu opens. Esc comes at 1.0, so the frame at 0.5 still
  // shows the menu waiting.
  t.backend.set_record_frames(true);
  t.backend.PushChar(27, 1.0);
  WindowKit kit(t.console);

  EXPECT_EQ(ShowMainMenu(kit), 0);
  const Screen* shown = t.backend.FrameAt(0.5);
  ASSERT_NE(shown, nullptr);

  // Rows 7 to 17, columns 21 to 59.
  const std::string rule(5, '\xCD');
  // The 23-character title and its two markers take 27 of the 37 columns between the corners,
  // which leaves five rule characters on each side.
  std::vector<std::string> expected = {"\xC9" + rule + Cp437("╡ ") + kMainMenu[0] + Cp437(" ╞") +
                                       rule + "\xBB"};
  for (int item = 1; item <= 9; ++item) expected.push_back("\xBA" + kMainMenu[item] + "  \xBA");
  expected.push_back("\xC8" + std::string(37, '\xCD') + "\xBC");
  for (int row = 7; row <= 17; ++row)
    EXPECT_EQ(TextAt(*shown, row, 21, 39), expected[row - 7]) << "row " << row;
  EXPECT_EQ(TextAt(*shown, 6, 21, 39), TextAt(before, 6, 21, 39));
  EXPECT_EQ(TextAt(*shown, 18, 21, 39), TextAt(before, 18, 21, 39));
  EXPECT_EQ(TextAt(*shown, 10, 20, 1), TextAt(before, 10, 20, 1));
  EXPECT_EQ(TextAt(*shown, 10, 60, 1), TextAt(before, 10, 60, 1));
  EXPECT_EQ(TextAt(*shown, 7, 27, 27), Cp437("╡ ") + "Vorantiquellastride 1.0" + Cp437(" ╞"));

  // The frame, the title and the padding after the items in the window colour.
  EXPECT_TRUE(AttrsAre(*shown, 7, 21, 39, 49));
  EXPECT_TRUE(AttrsAre(*shown, 17, 21, 39, 49));
  for (int row = 8; row <= 16; ++row) {
    EXPECT_TRUE(AttrsAre(*shown, row, 21, 1, 49)) << row;
    EXPECT_TRUE(AttrsAre(*shown, row, 22, 35, row == 8 ? kMenuHighlight : 71)) << row;
    EXPECT_TRUE(AttrsAre(*shown, row, 57, 3, 49)) << row;
  }
  EXPECT_TRUE(SameCells(t.console.screen(), before)) << "the cells beneath are not restored";
}

// Each case starts on item 1, and the final Enter reports where the highlight ended. A letter, in
// either case, goes to the next item whose first non-blank character matches, searching from the
// item after the current one and wrapping: M goes from MAIN MENU (1) to Monthly (2), and a second
// M comes round to 1 again.
TEST(PopupMenu, NavigationKeysMoveTheHighlight) {
  const std::uint8_t up = scan::kUp, down = scan::kDown, home = scan::kHome, end = scan::kEnd;
  struct Case {
    std::string name;
    std::vector<KeyPress> keys;  // Enter follows
    int chosen;
  } cases[] = {
      {"nothing", {}, 1},
      {"Down", {{0, down}}, 2},
      {"Up wraps to the last", {{0, up}}, 9},
      {"Down wraps to the first", std::vector<KeyPress>(9, {0, down}), 1},
      {"Up Up", {{0, up}, {0, up}}, 8},
      {"End", {{0, end}}, 9},
      {"End Home", {{0, end}, {0, home}}, 1},
      {"M", {{'M', 0}}, 2},
      {"M M", {{'M', 0}, {'M', 0}}, 1},
      {"E", {{'E', 0}}, 8},
      {"lower-case m", {{'m', 0}}, 2},
      {"lower-case e", {{'e', 0}}, 8},
      {"h", {{'h', 0}}, 7},
      {"Q then Y", {{'Q', 0}, {'Y', 0}}, 4},
      {"Up then M wraps past the end", {{0, up}, {'M', 0}}, 1},
      {"a letter no item begins with", {{0, down}, {'Z', 0}}, 2},
      {"other keys are ignored", {{'5', 0}, {' ', 0}, {0, scan::kLeft}, {0, scan::kF1}}, 1},
  };
  for (const Case& c : cases) {
    TestConsole t;
    for (KeyPress key : c.keys) t.backend.PushKey(key);
    t.backend.PushChar(13);
    WindowKit kit(t.console);
    EXPECT_EQ(ShowMainMenu(kit), c.chosen) << c.name;
  }
}

// Down arrives between the two frames, so they differ by one move: row 8 loses the highlight and
// row 9 gains it. The whole screen is compared, so a change in the padding at columns 57 and 58
// would fail as well.
TEST(PopupMenu, MovingTheHighlightChangesOnlyTheTwoItemRows) {
  TestConsole t;
  t.backend.set_record_frames(true);
  t.backend.PushScan(scan::kDown, 1.0);
  t.backend.PushChar(27, 2.0);
  WindowKit kit(t.console);
  ShowMainMenu(kit);

  const Screen* before = t.backend.FrameAt(0.5);
  const Screen* after = t.backend.FrameAt(1.5);
  ASSERT_TRUE(before && after);
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column) {
      const bool changed = before->at(row, column) != after->at(row, column);
      const bool expected = (row == 8 || row == 9) && column >= 22 && column <= 56;
      EXPECT_EQ(changed, expected) << "row " << row << " column " << column;
    }
  EXPECT_TRUE(AttrsAre(*after, 8, 22, 35, 71));
  EXPECT_TRUE(AttrsAre(*after, 9, 22, 35, kMenuHighlight));
  // The terminal's hidden cursor follows the highlight; the console's own stays put.
  EXPECT_EQ(std::pair(before->parked_row(), before->parked_column()), std::pair(8, 22));
  EXPECT_EQ(std::pair(after->parked_row(), after->parked_column()), std::pair(9, 22));
  EXPECT_EQ(std::pair(after->cursor().row, after->cursor().column),
            std::pair(before->cursor().row, before->cursor().column));
  EXPECT_EQ(t.console.screen().parked_row(), 0) << "the menu gone, nothing is parked";
}

// A choice takes a press and a release of the left button on the same item, or one click event.
// The padding up to column 58 belongs to the item, the frame does not. Where the mouse chooses
// nothing, the Esc that follows gives 0.
TEST(PopupMenu, TheMouseChoosesAnItemAndIsLeftOn) {
  struct Case {
    std::string name;
    std::vector<MouseEvent> events;  // Esc follows
    int chosen;
  } cases[] = {
      {"a click on item 4",
       {{11, 30, MouseEvent::Action::kPress, 1}, {11, 30, MouseEvent::Action::kRelease, 1}},
       4},
      {"a click on the last column of item 8",
       {{15, 58, MouseEvent::Action::kPress, 1}, {15, 58, MouseEvent::Action::kRelease, 1}},
       8},
      {"a single click event", {{9, 22, MouseEvent::Action::kClick, 1}}, 2},
      {"a click on the frame",
       {{7, 30, MouseEvent::Action::kPress, 1}, {7, 30, MouseEvent::Action::kRelease, 1}},
       0},
      {"a click outside the menu",
       {{3, 3, MouseEvent::Action::kPress, 1}, {3, 3, MouseEvent::Action::kRelease, 1}},
       0},
      {"the right button",
       {{11, 30, MouseEvent::Action::kPress, 3}, {11, 30, MouseEvent::Action::kRelease, 3}},
       0},
      {"pressed on one item, released on another",
       {{10, 30, MouseEvent::Action::kPress, 1}, {12, 30, MouseEvent::Action::kRelease, 1}},
       0},
  };
  for (const Case& c : cases) {
    TestConsole t;
    for (const MouseEvent& event : c.events) t.backend.PushMouse(event);
    // The delay keeps Esc behind the mouse events; arriving together with them, it would be taken
    // first and close the menu.
    t.backend.PushChar(27, 1.0);
    WindowKit kit(t.console);
    EXPECT_EQ(ShowMainMenu(kit), c.chosen) << c.name;
    EXPECT_TRUE(t.backend.mouse_reporting()) << c.name;
    kit.HideMouse();
    EXPECT_FALSE(t.backend.mouse_reporting()) << c.name;
  }

  // A press moves the highlight to the item beneath it; Enter then chooses that item.
  TestConsole t;
  // The press on row 10 highlights item 3. The release on row 12 neither chooses item 5 nor moves
  // the highlight there.
  t.backend.PushMouse({10, 30, MouseEvent::Action::kPress, 1});
  t.backend.PushMouse({12, 30, MouseEvent::Action::kRelease, 1});
  t.backend.PushChar(13, 1.0);
  WindowKit kit(t.console);
  EXPECT_EQ(ShowMainMenu(kit), 3);
}

// Both calls read from one script: End and the first Enter serve the first menu, the later Enter
// the second. A remembered highlight would give 9 twice.
TEST(PopupMenu, EveryOpeningStartsOnItemOne) {
  TestConsole t;
  t.backend.PushScan(scan::kEnd);
  t.backend.PushChar(13);
  t.backend.PushChar(13, 1.0);
  WindowKit kit(t.console);
  EXPECT_EQ(ShowMainMenu(kit), 9);
  EXPECT_EQ(ShowMainMenu(kit), 1);
}

// Each case breaks one rule and keeps the others. At left 42 the 39 columns would end on column
// 81, and at top 15 the 11 rows would end on row 26. The ten-entry list agrees with a count of 9,
// so both 10 and 8 are refused.
TEST(PopupMenu, MenusTheKitCannotShowGiveMinusOneAndDrawNothing) {
  const std::vector<std::string> one = {"T", "x"};
  // The title plus 17 items: the length agrees with the count, so the count itself is what gets
  // refused.
  std::vector<std::string> seventeen(18, "item");
  struct Case {
    std::string name;
    int exit_keys, frame_style, window_colour, left, top, count;
    std::vector<std::string> list;
  } cases[] = {
      {"count 0", 0, 2, 49, 20, 6, 0, {"T"}},
      {"count 17", 0, 2, 49, 0, 0, 17, seventeen},
      {"a list shorter than title + count", 0, 2, 49, 20, 6, 10, kMainMenu},
      {"a list longer than title + count", 0, 2, 49, 20, 6, 8, kMainMenu},
      {"one column too far right", 0, 2, 49, 42, 6, 9, kMainMenu},
      {"one row too low", 0, 2, 49, 20, 15, 9, kMainMenu},
      {"a negative left", 0, 2, 49, -1, 6, 9, kMainMenu},
      {"frame style 3", 0, 3, 49, 20, 6, 9, kMainMenu},
      {"a colour above 255", 0, 2, 256, 20, 6, 9, kMainMenu},
      {"exit keys", 1, 2, 49, 20, 6, 9, kMainMenu},
  };
  for (const Case& c : cases) {
    TestConsole t;  // an empty script: a menu that waited would throw ScriptExhausted
    FillPattern(t.console);
    const Screen before = t.console.screen();
    WindowKit kit(t.console);
    EXPECT_EQ(kit.PopupMenu(c.exit_keys, c.frame_style, c.window_colour, 71, c.left, c.top, c.count,
                            c.list),
              -1)
        << c.name;
    EXPECT_TRUE(SameCells(t.console.screen(), before)) << c.name;
  }

  // The largest places that still fit: the bottom-right corner at row 25, column 80.
  TestConsole t;
  t.backend.PushChar(13);
  t.backend.PushChar(13);
  WindowKit kit(t.console);
  // Left 41 plus 39 columns ends on 80, and top 14 plus 11 rows on 25. A one-character item makes
  // a menu 5 wide and 3 high, which fits at left 75 and top 22.
  EXPECT_EQ(kit.PopupMenu(0, 2, 49, 71, 41, 14, 9, kMainMenu), 1);
  EXPECT_EQ(kit.PopupMenu(0, 1, 49, 71, 75, 22, 1, one), 1);
}

TEST(PopupMenu, ShorterItemsArePaddedInTheirColourAndASingleFrameIsDrawn) {
  TestConsole t;
  t.backend.set_record_frames(true);
  t.backend.PushChar(27, 1.0);
  WindowKit kit(t.console);
  const std::vector<std::string> list = {"Go", "Alpha", "Be"};
  EXPECT_EQ(kit.PopupMenu(0, 1, 0x1E, 0x4F, 0, 0, 2, list), 0);
  const Screen* shown = t.backend.FrameAt(0.5);
  ASSERT_NE(shown, nullptr);
  // Width 5 + 4 = 9: columns 1 to 9, rows 1 to 4; a 2-character title needs fewer than 4.
  EXPECT_TRUE(RowsMatch(*shown, 1, Cp437("┌┤ Go ├─┐\n│Alpha  │\n│Be     │\n└───────┘")));
  EXPECT_TRUE(AttrsAre(*shown, 2, 2, 5, kMenuHighlight));
  EXPECT_TRUE(AttrsAre(*shown, 3, 2, 5, 0x4F)) << "item 2 padded to the longest item";
  EXPECT_TRUE(AttrsAre(*shown, 2, 7, 3, 0x1E));
  EXPECT_TRUE(AttrsAre(*shown, 3, 7, 3, 0x1E));
}

}  // namespace
}  // namespace partshare
