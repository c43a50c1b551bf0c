// The keys every full-screen program answers, Ctrl+L and Ctrl+Z, and where the terminal's
// hidden cursor rests for screen readers: the real program in a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "program_screens.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

TEST(ConsoleKeys, CtrlLDrawsTheWholeScreenAgain) {
  PtyTerminal t;
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  t.SendKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.WaitFor([&] { return HighlightedItem(t) == 2; }) && t.Settle()) << t.Dump();
  const std::string row_before = t.Colours(2, 1, 80);
  // A message written over the menu by someone else.
  t.Scribble("\x1b[10;15H\x1b[0mBroadcast message from root: the system goes down\x1b[2;1H\x1b[2K");
  ASSERT_FALSE(MenuShown(t));
  t.SendText("\x0c");
  ASSERT_TRUE(t.WaitFor([&] { return MenuShown(t) && HighlightedItem(t) == 2; }) && t.Settle())
      << t.Dump();
  EXPECT_FALSE(t.ScreenContains("Broadcast"));
  EXPECT_EQ(t.Colours(2, 1, 80), row_before);
  // The key reached no screen: the menu still answers as before.
  t.SendKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.WaitFor([&] { return HighlightedItem(t) == 3; })) << t.Dump();
}

// Under a shell with job control, as a user runs it: Ctrl+Z stops the program with the
// shell's screen and modes back, and fg brings it back redrawn where it was.
TEST(ConsoleKeys, CtrlZStopsAndFgRedraws) {
  PtyOptions options;
  options.argv = {"/bin/bash", "--norc", "--noprofile", "-c",
                  "set -m; '" + ProgramPath() + "'; echo \"stopped with $?\"; read -r; fg"};
  PtyTerminal t(options);
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  t.SendKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.WaitFor([&] { return HighlightedItem(t) == 2; }) && t.Settle()) << t.Dump();
  t.SendText("\x1a");
  ASSERT_TRUE(t.WaitFor([&] { return t.ScreenContains("stopped with 148"); })) << t.Dump();
  EXPECT_FALSE(t.AltScreen()) << "the shell's screen back";
  EXPECT_TRUE(t.CursorVisible());
  EXPECT_EQ(t.MouseMode(), 0);
  // The shell waits for a line before fg, so that its screen is read before the program's
  // comes back.
  t.SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitFor([&] { return MenuShown(t) && HighlightedItem(t) == 2; }) && t.Settle())
      << "fg: " << t.Dump();
  EXPECT_TRUE(t.AltScreen());
  t.SendKey(VTERM_KEY_ESCAPE);
  const auto exit = t.WaitExit();
  ASSERT_TRUE(exit.has_value()) << t.Dump();
  EXPECT_EQ(*exit, ExitedWith(0));
}

TEST(ConsoleKeys, TheHiddenCursorRestsOnTheHighlightedItemAndTheCurrentButton) {
  PtyTerminal t;
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  EXPECT_FALSE(t.CursorVisible());
  EXPECT_EQ(t.CursorPosition(), std::pair(ItemRow(1), kItemColumn));
  t.SendKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.WaitFor([&] { return HighlightedItem(t) == 2; }) && t.Settle()) << t.Dump();
  EXPECT_EQ(t.CursorPosition(), std::pair(ItemRow(2), kItemColumn));
  EXPECT_FALSE(t.CursorVisible());
  t.SendKey(VTERM_KEY_UP);
  ASSERT_TRUE(t.WaitFor([&] { return HighlightedItem(t) == 1; })) << t.Dump();

  // The set-up screen's save dialog: " No " is current first, then " Yes ".
  ASSERT_TRUE(ChooseItem(t, 6)) << t.Dump();
  ASSERT_TRUE(t.WaitForText(23, 29, "Type your selection : ")) << t.Dump();
  t.SendText("E\r");
  ASSERT_TRUE(t.WaitForText(12, 34, "No") && t.Settle()) << t.Dump();
  EXPECT_FALSE(t.CursorVisible());
  EXPECT_EQ(t.CursorPosition(), std::pair(12, 33));
  t.SendKey(VTERM_KEY_RIGHT);
  ASSERT_TRUE(t.WaitFor([&] { return t.CursorPosition() == std::pair(12, 47); })) << t.Dump();
  EXPECT_FALSE(t.CursorVisible());
}

}  // namespace
}  // namespace partshare::e2e
