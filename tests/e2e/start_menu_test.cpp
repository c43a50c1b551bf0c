// From the start through the title screen to the main menu, and choosing in the menu with
// keys and the mouse, the real program in an 80x25 pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "program_screens.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

TEST(StartToMenu, TitleBoxThenMenuAfterAKey) {
  PtyTerminal t;
  ASSERT_TRUE(ReachTitle(t)) << t.Dump();
  // The first frame: a blue-on-cyan screen, the yellow-on-red box with its black shadow one
  // row lower and two columns to the right.
  EXPECT_TRUE(t.AltScreen());
  EXPECT_FALSE(t.CursorVisible());
  EXPECT_EQ(t.MouseMode(), 0) << "mouse reporting is for the window kit only";
  EXPECT_EQ(t.Colours(1, 1, 80), "1/3");
  EXPECT_EQ(t.Text(7, 25, 30), "╔════════════════════════════╗");
  EXPECT_EQ(t.Text(16, 25, 30), "╚════════════════════════════╝");
  EXPECT_EQ(t.Colours(7, 25, 54), "14/4");
  EXPECT_EQ(t.Colours(8, 55, 56), "0/0");
  EXPECT_EQ(t.Colours(17, 27, 56), "0/0");
  EXPECT_EQ(t.Colours(17, 1, 26), "1/3");
  EXPECT_EQ(t.Colours(8, 30, 48), "14/4");

  // After the melody: the rest of the box.
  ASSERT_TRUE(t.WaitForText(14, 38, kTitleYear, 8) && t.Settle()) << t.Dump();
  EXPECT_EQ(t.Text(10, 39, 2), "BY");
  EXPECT_EQ(t.Colours(10, 39, 40), "14/4");
  EXPECT_EQ(t.Colours(14, 38, 41), "15/4");
  EXPECT_EQ(t.Bells(), 0);

  // A key ends the 3-second pause at once; it is taken away before the menu, so this Down
  // does not move the menu's highlight.
  auto pressed = std::chrono::steady_clock::now();
  t.SendKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.WaitFor([&] { return MenuShown(t); }, 5)) << t.Dump();
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(1500));
  ASSERT_TRUE(t.Settle());

  EXPECT_EQ(t.Text(7, 27, 27), "╡ Vorantiquellastride 1.0 ╞");
  EXPECT_EQ(HighlightedItem(t), 1);
  EXPECT_EQ(t.Colours(ItemRow(1), 22, 56), "0/7");
  for (int item = 2; item <= 9; ++item)
    EXPECT_EQ(t.Colours(ItemRow(item), 22, 56), "7/4") << "item " << item;
  EXPECT_EQ(t.Colours(7, 21, 26), "1/3");
  EXPECT_EQ(t.Colours(17, 21, 59), "1/3");
  EXPECT_EQ(t.Text(12, 21, 1), "║");
  EXPECT_EQ(t.Text(12, 59, 1), "║");
  EXPECT_EQ(t.Colours(12, 21, 21), "1/3");
  // Around the menu the screen is blue.
  for (int row : {1, 6, 18, 25}) EXPECT_EQ(t.Colours(row, 1, 80), "15/1") << "row " << row;
  EXPECT_EQ(t.Colours(12, 1, 20), "15/1");
  EXPECT_EQ(t.Colours(12, 60, 80), "15/1");
  EXPECT_EQ(t.Bells(), 1) << "one beep between the title and the menu";
  EXPECT_FALSE(t.CursorVisible());
  EXPECT_NE(t.MouseMode(), 0) << "the menu waits for the mouse too";
  EXPECT_EQ(t.Text(1, 1, 80), std::string(80, ' '));
}

// Each key moves the highlight as the menu's rules say, ending on Monthly Calculation, which
// Enter then chooses.
TEST(StartToMenu, KeysMoveTheHighlightAndEnterChooses) {
  struct Step {
    VTermKey key;
    char letter;
    int item;
  };
  const std::vector<Step> steps = {
      {VTERM_KEY_DOWN, 0, 2},   {VTERM_KEY_UP, 0, 1},     {VTERM_KEY_UP, 0, 9},
      {VTERM_KEY_DOWN, 0, 1},   {VTERM_KEY_END, 0, 9},    {VTERM_KEY_HOME, 0, 1},
      {VTERM_KEY_NONE, 'e', 8}, {VTERM_KEY_NONE, 'M', 1}, {VTERM_KEY_NONE, 'm', 2},
  };
  PtyTerminal t;
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  int step_number = 0;
  for (const Step& step : steps) {
    ++step_number;
    if (step.key != VTERM_KEY_NONE)
      t.SendKey(step.key);
    else
      t.SendText(std::string(1, step.letter));
    ASSERT_TRUE(t.WaitFor([&] { return HighlightedItem(t) == step.item; }))
        << "step " << step_number << ": highlight on " << HighlightedItem(t) << ", expected "
        << step.item << "\n"
        << t.Dump();
  }

  t.SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitForText(7, 1, kMonthPrompt) && t.Settle()) << t.Dump();
  EXPECT_EQ(t.Text(5, 29, 23), "*** MONTHLY RESULTS ***");
  EXPECT_EQ(t.Text(3, 24, 34), "║     VORANTIQUELLASTRIDE 1.O    ║");
  EXPECT_EQ(t.Colours(1, 1, 80), "15/4");
  EXPECT_EQ(t.MouseMode(), 0);
  EXPECT_TRUE(t.CursorVisible()) << "the entry shows the cursor while the user types";
  // The first screen to read the settings finds none and writes the defaults.
  EXPECT_EQ(ReadFile(std::filesystem::path(t.Directory()) / "partdat.dat"),
            "2,100\r\n\"No Name\"\r\n\"No Name\"\r\n");
}

TEST(StartToMenu, AClickOnAnItemChoosesIt) {
  PtyTerminal t;
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(t.Click(ItemRow(8), 30)) << "mouse reporting is off in the menu";
  EXPECT_EQ(t.WaitExit(), ExitedWith(0)) << t.Dump();
  EXPECT_EQ(t.MouseMode(), 0);
  EXPECT_TRUE(t.CursorVisible());
}

}  // namespace
}  // namespace partshare::e2e
