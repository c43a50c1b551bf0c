// What a library writes to the standard error while the program runs never reaches the
// screen; it is shown on the terminal once the program has restored it.
#include <gtest/gtest.h>

#include "program_screens.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

TEST(LibraryOutput, IsKeptOffTheScreenAndShownAfterTheEnd) {
  PtyOptions options;
  // The sound library cannot read its configuration and says so on the standard error.
  options.environment = {{"PARTSHARE_SOUND", "alsa"}, {"ALSA_CONFIG_PATH", "/nonexistent.conf"}};
  PtyTerminal t(options);
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  EXPECT_FALSE(t.ScreenContains("ALSA lib")) << t.Dump();
  t.SendKey(VTERM_KEY_ESCAPE);
  ASSERT_EQ(t.WaitExit(), ExitedWith(0)) << t.Dump();
  EXPECT_FALSE(t.AltScreen());
  EXPECT_TRUE(t.ScreenContains("ALSA lib")) << t.Dump();
}

}  // namespace
}  // namespace partshare::e2e
