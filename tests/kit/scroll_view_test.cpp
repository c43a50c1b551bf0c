/*
 * Exercises WindowKit::ScrollView, which pages through a list inside an open window and draws a
 * scroll bar over the window's right frame. Each test opens the same window and queues input that
 * ends with Esc; the call blocks until Esc gives result 0, and the page and thumb stay on the
 * screen to be read back. With 80 entries and 16 rows a page, the first entry shown runs from 0 to
 * 64, and the thumb's row follows from it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "console/kit/window_kit.h"
#include "support/screen_test_support.h"

namespace partshare {
namespace {

using testing::AttrsAre;
using testing::TestConsole;
using testing::TextAt;

// The help's window: inside rows 5 to 20 (16 a page) and columns 13 to 69; the bar in column
// 70 with the up arrow in row 5, the track in rows 6 to 19 and the down arrow in row 20.
constexpr int kBarColumn = 70;

std::vector<std::string> Entries(int count) {
  std::vector<std::string> entries;
  for (int k = 0; k < count; ++k) entries.push_back("entry " + std::to_string(k));
  return entries;
}

// The corners count from 1 and include the frame. The handle goes in as the number wanted and
// comes back as -1 when the window is refused.
void OpenHelpWindow(WindowKit& kit) {
  int handle = 8;
  kit.OpenWindow(12, 4, 70, 21, 2, 18, "", WindowSaveArea{}, handle);
  ASSERT_EQ(handle, 8);
}

// The thumb's row in the bar, 0 when there is none.
int ThumbRow(const Console& console) {
  for (int row = 5; row <= 20; ++row)
    if (console.screen().at(row, kBarColumn).ch == 219) return row;
  return 0;
}

TEST(ScrollView, TheFirstPageAndTheBarAreDrawnAndEscLeavesTheWindowOpen) {
  TestConsole t;
  WindowKit kit(t.console);
  OpenHelpWindow(kit);
  const std::vector<std::string> entries = Entries(80);
  t.backend.PushChar('\x1b');
  // A start value that is neither 0 nor -1, so the check proves that the call wrote a result.
  int result = -5;
  kit.ScrollView(8, 0, 3, 80, entries, result);
  EXPECT_EQ(result, 0);
  for (int row = 5; row <= 20; ++row) {
    EXPECT_EQ(TextAt(t.console, row, 13, 57),
              entries[row - 5] + std::string(57 - entries[row - 5].size(), ' '));
    EXPECT_TRUE(AttrsAre(t.console, row, 13, 57, 18)) << row;
    EXPECT_TRUE(AttrsAre(t.console, row, kBarColumn, 1, 3)) << row;
  }
  std::string bar;
  // The loop takes in the frame's corners on rows 4 and 21 to show that the bar replaces just the
  // part between them, with the thumb on row 6 and 13 track cells below it.
  for (int row = 4; row <= 21; ++row)
    bar.push_back(static_cast<char>(t.console.screen().at(row, kBarColumn).ch));
  EXPECT_EQ(bar, "\xBB\x18\xDB" + std::string(13, '\xB1') + "\x19\xBC");
  EXPECT_NE(kit.FindWindow(8), nullptr);
  EXPECT_FALSE(t.backend.mouse_reporting()) << "mouse reporting ends with the wait";
}

// The thumb has 13 steps between rows 6 and 19 for the 64 entries the page can move, rounded to
// the nearest: entry 48 gives 48 * 13 / 64 = 9.75, so 10 steps, row 16. A drag reverses this: row
// 13 is 7 steps, and 7 * 64 / 13 = 34.46 gives entry 34.
TEST(ScrollView, KeysAndClicksMoveThePageAndTheThumb) {
  using Script = std::function<void(HeadlessBackend&)>;
  // The closures run later, when the case is played, so they copy what they need; references to
  // the parameters would dangle by then.
  const auto keys = [](std::vector<std::uint8_t> scans) {
    return [scans](HeadlessBackend& b) {
      for (std::uint8_t s : scans) b.PushScan(s);
    };
  };
  const auto then = [](Script first, Script second) {
    return [first, second](HeadlessBackend& b) {
      first(b);
      second(b);
    };
  };
  const auto click = [](int row, int column = kBarColumn) {
    return [row, column](HeadlessBackend& b) { b.PushClick(row, column); };
  };
  // Once the thumb is held, the column of the release does not matter and a row outside the track
  // is held to its end. A press elsewhere on the track, as at row 12, pages like a click and its
  // release adds nothing.
  const auto drag = [](int from_row, int to_row, int to_column) {
    return [=](HeadlessBackend& b) {
      b.PushMouse({from_row, kBarColumn, MouseEvent::Action::kPress, 1});
      b.PushMouse({to_row, to_column, MouseEvent::Action::kRelease, 1});
    };
  };
  // The sign gives the direction and the size the number of turns. A turn moves 3 entries, so five
  // down and one up end on 15 - 3 = 12.
  const auto wheel = [](int turns, int row = 12, int column = 40) {
    return [=](HeadlessBackend& b) {
      for (int k = 0; k < std::abs(turns); ++k)
        b.PushMouse({row, column,
                     turns > 0 ? MouseEvent::Action::kWheelDown : MouseEvent::Action::kWheelUp, 0});
    };
  };
  struct Case {
    const char* name;
    Script script;
    int first_entry;
    int thumb_row;
  } cases[] = {
      {"nothing", keys({}), 0, 6},
      {"PgDn", keys({scan::kPageDown}), 16, 9},
      {"PgDn three times", keys({scan::kPageDown, scan::kPageDown, scan::kPageDown}), 48, 16},
      {"PgDn then PgUp", keys({scan::kPageDown, scan::kPageUp}), 0, 6},
      {"PgUp at the top", keys({scan::kPageUp}), 0, 6},
      {"End", keys({scan::kEnd}), 64, 19},
      {"PgDn at the end", keys({scan::kEnd, scan::kPageDown}), 64, 19},
      {"End then Home", keys({scan::kEnd, scan::kHome}), 0, 6},
      {"Up, Down and letters do nothing", keys({scan::kDown, scan::kUp, 'x'}), 0, 6},
      {"a click below the thumb", click(12), 16, 9},
      {"a click above the thumb", then(keys({scan::kEnd}), click(10)), 48, 16},
      {"a click on the down arrow", click(20), 64, 19},
      {"a click on the up arrow", then(keys({scan::kEnd}), click(5)), 0, 6},
      {"a click beside the bar", click(12, 69), 0, 6},
      {"a click on the thumb", click(6), 0, 6},
      {"the thumb dragged to the middle", drag(6, 13, kBarColumn), 34, 13},
      {"the thumb dragged past the end", drag(6, 24, 30), 64, 19},
      {"the thumb dragged back to the top", then(keys({scan::kEnd}), drag(19, 2, kBarColumn)), 0,
       6},
      {"a release without a press on the thumb", drag(12, 15, kBarColumn), 16, 9},
      {"the wheel down over the text", wheel(1), 3, 7},
      {"the wheel down five times and up once", then(wheel(5), wheel(-1)), 12, 8},
      {"the wheel down on the frame", wheel(1, 21, 12), 3, 7},
      {"the wheel up at the top", wheel(-1), 0, 6},
      {"the wheel down at the end", then(keys({scan::kEnd}), wheel(1)), 64, 19},
      {"the wheel up from the end", then(keys({scan::kEnd}), wheel(-1)), 61, 18},
      {"the wheel outside the window", wheel(1, 2, 40), 0, 6},
      {"the right button",
       [](HeadlessBackend& b) {
         b.PushMouse({12, kBarColumn, MouseEvent::Action::kPress, 3});
       },
       0, 6},
  };
  const std::vector<std::string> entries = Entries(80);
  for (const Case& c : cases) {
    TestConsole t;
    WindowKit kit(t.console);
    OpenHelpWindow(kit);
    c.script(t.backend);
    // Keys are taken before mouse events that arrive with them: Esc comes a second later.
    t.backend.PushChar('\x1b', 1);
    int result = -5;
    kit.ScrollView(8, 0, 3, 80, entries, result);
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_EQ(testing::Trimmed(TextAt(t.console, 5, 13, 57)), entries[c.first_entry]) << c.name;
    EXPECT_EQ(ThumbRow(t.console), c.thumb_row) << c.name;
  }
}

// Two entries fit on one page, so the first entry shown stays 0 even with 5 as the second
// argument, and End and the down arrow move nothing.
TEST(ScrollView, AShortListStaysOnItsOnlyPageAndBadArgumentsReturnAtOnce) {
  TestConsole t;
  WindowKit kit(t.console);
  OpenHelpWindow(kit);
  const std::vector<std::string> entries = {std::string(60, 'w'), "second"};
  t.backend.PushScan(scan::kEnd);
  t.backend.PushClick(20, kBarColumn);
  t.backend.PushChar('\x1b', 1);
  int result = -5;
  kit.ScrollView(8, 5, 3, 2, entries, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(TextAt(t.console, 5, 13, 58), std::string(57, 'w') + "\x18") << "cut off at the bar";
  EXPECT_EQ(testing::Trimmed(TextAt(t.console, 6, 13, 57)), "second");
  EXPECT_EQ(testing::Trimmed(TextAt(t.console, 7, 13, 57)), "");
  EXPECT_EQ(ThumbRow(t.console), 6);

  // Handle 7 is not open, a count of 3 exceeds the two entries, -1 is negative and colour 256 does
  // not fit in a byte. The script is used up, so these calls have to return without waiting for
  // input.
  for (const auto& [handle, count, colour] :
       std::vector<std::tuple<int, int, int>>{{7, 2, 3}, {8, 3, 3}, {8, -1, 3}, {8, 2, 256}}) {
    const Screen before = t.console.screen();
    kit.ScrollView(handle, 0, colour, count, entries, result);
    EXPECT_EQ(result, -1) << handle << " " << count << " " << colour;
    EXPECT_TRUE(testing::SameCells(t.console.screen(), before));
  }
}

}  // namespace
}  // namespace partshare
