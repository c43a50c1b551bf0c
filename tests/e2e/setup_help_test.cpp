// The set-up screen and the help typed into the real program: a changed practice saved and
// used by the next calculation, and the help opened from the set-up screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_screens.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSelectionPrompt = "Type your selection : ";  // row 23, column 29

// From the menu: "S" moves to Set-Up Practice Parameters, Enter runs it.
bool ReachSetUp(PtyTerminal& t) {
  // The letter only moves the highlight; nothing opens until Enter.
  t.SendText("S");
  t.SendKey(VTERM_KEY_ENTER);
  return t.WaitForText(23, 29, kSelectionPrompt) && t.Settle();
}

// Types a selection, then waits for the entry's "? " at (row, column) and types `value`.
bool Change(PtyTerminal& t, std::string_view item, int row, int column, std::string_view value) {
  // `row` and `column` are where the item's value is entered, and they differ by item: 7 and 55
  // for the first, 13 and 40 for a third doctor's name.
  t.SendText(item);
  t.SendKey(VTERM_KEY_ENTER);
  if (!t.WaitForText(row, column, "? ")) return false;
  t.SendText(value);
  t.SendKey(VTERM_KEY_ENTER);
  // The selection prompt coming back means the entry was taken, so the caller can check the
  // redrawn value and make the next change.
  return t.WaitForText(23, 29, kSelectionPrompt) && t.Settle();
}

// No partdat.dat is written first, so the screen starts from the defaults: two doctors, both
// called No Name.
TEST(SetUpScreen, ChangesSavedFromTheMenuAreUsedByTheNextCalculation) {
  PtyTerminal t;
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(ReachSetUp(t)) << t.Dump();
  EXPECT_EQ(t.Text(5, 35, 11), "SET-UP MENU");
  EXPECT_EQ(t.Text(11, 14, 34), " 3 ) NAME OF DOCTOR # 1  : No Name");
  EXPECT_EQ(t.Colours(5, 1, 80), "4/7");

  // The number of doctors goes to 3 first, because item 5 is the third doctor's name. Names take
  // consecutive rows from 11, which puts item 5 on row 13.
  ASSERT_TRUE(Change(t, "1", 7, 55, "3")) << t.Dump();
  EXPECT_EQ(t.Text(7, 55, 3), " 3 ");
  EXPECT_EQ(t.Text(15, 15, 7), "E) EXIT");
  ASSERT_TRUE(Change(t, "2", 9, 55, "40")) << t.Dump();
  EXPECT_EQ(t.Text(9, 55, 4), " 40 ");
  ASSERT_TRUE(Change(t, "5", 13, 40, "Three")) << t.Dump();
  EXPECT_EQ(t.Text(13, 14, 32), " 5 ) NAME OF DOCTOR # 3  : Three");

  t.SendText("E");
  t.SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitForText(9, 26, " SAVE NEW SETTINGS?    YES OR NO ") && t.Settle()) << t.Dump();
  // No stands on the left here, the reverse of the quarterly question, so Right is needed before
  // Enter to reach Yes and save.
  EXPECT_EQ(t.Text(12, 33, 4), " No ");
  EXPECT_EQ(t.Text(12, 47, 5), " Yes ");
  t.SendKey(VTERM_KEY_RIGHT);
  t.SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitFor([&] { return MenuShown(t); })) << t.Dump();
  // The names left alone are written out too, so the file holds a full set: the count and
  // percentage, then one name a line.
  EXPECT_EQ(ReadFile(fs::path(t.Directory()) / "partdat.dat"),
            "3,40\r\n\"No Name\"\r\n\"No Name\"\r\n\"Three\"\r\n");

  // The same run goes on to a calculation, so the new settings must take effect without a restart.
  // The salary line for Dr. Three shows that they did.
  ASSERT_TRUE(ReachMonthPrompt(t)) << t.Dump();
  t.SendText("may");
  t.SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitForText(5, 33, "REPORT FOR MAY") && t.Settle()) << t.Dump();
  EXPECT_EQ(t.Text(14, 12, 18), "Dr. Three's Salary");
}

TEST(SetUpScreen, HOpensTheHelpAndEscComesBack) {
  PtyTerminal t;
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(ReachSetUp(t)) << t.Dump();
  // Mouse reporting is off before the help opens, the state that has to be found again after Esc.
  EXPECT_EQ(t.MouseMode(), 0);
  t.SendText("h");
  t.SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitForText(4, 30, "VORANTIQUELLASTRIDE 1.0") && t.Settle()) << t.Dump();
  EXPECT_EQ(t.Text(6, 13, 31), "                          HELP ");
  EXPECT_EQ(t.Text(25, 31, 18), "Press ESC to exit.");
  // The scroll bar fills column 70: arrows on rows 5 and 20, and between them the block, on row 6
  // while the first page shows.
  EXPECT_EQ(t.Text(5, 70, 1), "↑");
  EXPECT_EQ(t.Text(6, 70, 1), "█");
  EXPECT_EQ(t.Text(20, 70, 1), "↓");
  EXPECT_EQ(t.Colours(10, 13, 69), "2/1");
  EXPECT_EQ(t.Colours(10, 1, 11), "7/4");

  // The down arrow goes to the last page, PgUp a page back.
  ASSERT_TRUE(t.Click(20, 70)) << "the help waits for the mouse";
  ASSERT_TRUE(t.WaitForText(6, 13, " Two files are created by this program :") && t.Settle())
      << t.Dump();
  // Row 19 is the lowest place for the block, just above the down arrow, so this is the last page.
  EXPECT_EQ(t.Text(19, 70, 1), "█");
  t.SendKey(VTERM_KEY_PAGEUP);
  ASSERT_TRUE(t.WaitForText(7, 13, " In entering the Doctors names")) << t.Dump();

  // Esc closes the help from whichever page is showing and returns to the set-up screen, not to
  // the main menu.
  t.SendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.WaitForText(23, 29, kSelectionPrompt) && t.Settle()) << t.Dump();
  EXPECT_EQ(t.Text(5, 35, 11), "SET-UP MENU");
  EXPECT_EQ(t.Colours(12, 1, 80), "4/7");
  EXPECT_EQ(t.MouseMode(), 0) << "mouse reporting ends with the help";

  t.SendText("E");
  t.SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitForText(9, 26, " SAVE NEW SETTINGS?    YES OR NO ") && t.Settle()) << t.Dump();
  // Esc at the save question also leads back to the menu, with neither answer chosen.
  t.SendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.WaitFor([&] { return MenuShown(t); })) << t.Dump();
}

}  // namespace
}  // namespace partshare::e2e
