// The program needs 80x25: a smaller terminal shows a notice until it is enlarged, and then
// the screen comes back whole. A larger one shows the 80x25 screen at its top-left corner.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "program_screens.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

// The notice names the size needed and the size the terminal has.
bool NoticeShown(const PtyTerminal& t) {
  return t.ScreenContains("80x25") &&
         t.ScreenContains(std::to_string(t.Columns()) + "x" + std::to_string(t.Rows()));
}

TEST(Resize, StartedTooSmallTheTitleComesAfterEnlarging) {
  PtyOptions options;
  options.rows = 20;
  options.columns = 60;
  PtyTerminal t(options);
  ASSERT_TRUE(t.WaitFor([&] { return NoticeShown(t); })) << t.Dump();
  EXPECT_TRUE(t.Running());
  t.Resize(25, 80);
  // The melody keeps the title up for 2.7 s, so the title is what comes.
  ASSERT_TRUE(ReachTitle(t)) << t.Dump();
  EXPECT_FALSE(NoticeShown(t));
  EXPECT_EQ(t.Colours(1, 1, 80), "1/3");
  EXPECT_EQ(t.Colours(7, 25, 54), "14/4");
  EXPECT_EQ(t.Colours(17, 27, 56), "0/0");
  EXPECT_TRUE(ReachMenu(t)) << t.Dump();
}

TEST(Resize, TheMenuComesBackWholeAndKeysTypedMeanwhileCount) {
  PtyTerminal t;
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  t.Resize(20, 70);
  ASSERT_TRUE(t.WaitFor([&] { return NoticeShown(t); })) << t.Dump();
  t.SendKey(VTERM_KEY_DOWN);
  t.SendKey(VTERM_KEY_DOWN);
  t.Resize(25, 80);
  ASSERT_TRUE(t.WaitFor([&] { return MenuShown(t) && HighlightedItem(t) == 3; }) && t.Settle())
      << t.Dump();
  EXPECT_EQ(t.Colours(1, 1, 80), "15/1");
  EXPECT_EQ(t.Colours(25, 1, 80), "15/1");
  EXPECT_EQ(t.Colours(ItemRow(1), 22, 56), "7/4");

  // Larger than needed: the same screen, in the same place.
  t.Resize(30, 100);
  t.SendKey(VTERM_KEY_UP);
  ASSERT_TRUE(t.WaitFor([&] { return MenuShown(t) && HighlightedItem(t) == 2; }) && t.Settle())
      << t.Dump();
  EXPECT_EQ(t.Colours(25, 1, 80), "15/1");
}

// A window edge dragged: hundreds of sizes in a moment. The program draws the first at once
// and the last once the size has been still, and the screen it leaves is exactly the menu.
TEST(Resize, ABurstOfResizesCostsTwoFramesAndEndsExact) {
  PtyTerminal t;
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  const std::size_t before = t.Output().size();
  // A pause of the test's own between two sizes as long as the program's still time (30 ms,
  // as on a loaded machine) rightly ends one burst and begins another: two frames more each.
  std::size_t pauses = 0;
  auto last = std::chrono::steady_clock::now();
  for (int k = 0; k <= 400; ++k) {
    if (k < 400)
      t.Resize(k % 2 == 0 ? 30 : 26, k % 2 == 0 ? 100 : 90);
    else
      t.Resize(28, 96);
    const auto now = std::chrono::steady_clock::now();
    if (now - last >= std::chrono::milliseconds(25)) ++pauses;
    last = now;
  }
  ASSERT_TRUE(t.WaitForQuiet(0.2)) << t.Dump();
  std::size_t redraws = 0;
  const std::string burst = t.Output().substr(before);
  for (std::size_t at = burst.find("\x1b[2J"); at != std::string::npos;
       at = burst.find("\x1b[2J", at + 1))
    ++redraws;
  EXPECT_GE(redraws, 1u);
  EXPECT_LE(redraws, 2u + 2 * pauses) << burst.size() << " bytes, " << pauses << " pauses";
  ASSERT_TRUE(MenuShown(t)) << t.Dump();
  EXPECT_EQ(HighlightedItem(t), 1);
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(t.Colours(row, 1, 1), "15/1") << "row " << row << "\n" << t.Dump();
  EXPECT_EQ(t.Colours(ItemRow(2), 22, 56), "7/4");
  for (int row = 1; row <= 28; ++row) {
    const int first = row <= 25 ? 81 : 1;
    EXPECT_EQ(t.Text(row, first, 96 - first + 1), std::string(96 - first + 1, ' ')) << row;
    EXPECT_EQ(t.Colours(row, first, 96), "-1/-1") << "row " << row << " beside the screen";
  }
}

}  // namespace
}  // namespace partshare::e2e
