// Every way out of the program leaves the terminal as it found it: cursor shown, mouse
// reporting off, the normal screen back, no attribute or colour left set, cursor keys in their
// normal mode.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>
#include <string>

#include "program_screens.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

enum class Stage { kTitle, kMenu, kMonthPrompt };

struct WayOut {
  const char* name;
  Stage stage;
  std::function<void(PtyTerminal&)> leave;
  ChildExit expected;
  const char* message;  // shown on the restored terminal afterwards; empty: none expected
};

void ExpectRestored(const PtyTerminal& t) {
  EXPECT_TRUE(t.CursorVisible()) << "cursor left hidden";
  EXPECT_EQ(t.MouseMode(), 0) << "mouse reporting left on";
  EXPECT_FALSE(t.AltScreen()) << "alternate screen not left";
  EXPECT_TRUE(t.PenIsDefault()) << "attributes or colours left set";
}

void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

class WaysOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(WaysOut, LeaveTheTerminalRestored) {
  const WayOut& way = GetParam();
  PtyTerminal t;
  switch (way.stage) {
    case Stage::kTitle:
      ASSERT_TRUE(ReachTitle(t)) << t.Dump();
      break;
    case Stage::kMenu:
      ASSERT_TRUE(ReachMenu(t)) << t.Dump();
      break;
    case Stage::kMonthPrompt:
      ASSERT_TRUE(ReachMenu(t)) << t.Dump();
      ASSERT_TRUE(ReachMonthPrompt(t)) << t.Dump();
      break;
  }
  way.leave(t);
  std::optional<ChildExit> exit = t.WaitExit();
  ASSERT_TRUE(exit.has_value()) << "still running\n" << t.Dump();
  EXPECT_EQ(*exit, way.expected);
  ExpectRestored(t);
  EXPECT_EQ(t.KeyBytes(VTERM_KEY_UP), "\x1b[A") << "cursor keys left in application mode";
  if (*way.message != '\0') {
    EXPECT_TRUE(t.ScreenContains(way.message)) << t.Dump();
  }
}

const WayOut kWaysOut[] = {
    {"EscInTheMenu", Stage::kMenu, [](PtyTerminal& t) { t.SendKey(VTERM_KEY_ESCAPE); },
     ExitedWith(0), ""},
    {"SigtermDuringTheMelody", Stage::kTitle, [](PtyTerminal& t) { t.SendSignal(SIGTERM); },
     ExitedWith(128 + SIGTERM), ""},
    {"SigtermInTheMenu", Stage::kMenu, [](PtyTerminal& t) { t.SendSignal(SIGTERM); },
     ExitedWith(128 + SIGTERM), ""},
    {"SighupInTheMenu", Stage::kMenu, [](PtyTerminal& t) { t.SendSignal(SIGHUP); },
     ExitedWith(128 + SIGHUP), ""},
    {"CtrlCAtTheMonthPrompt", Stage::kMonthPrompt, [](PtyTerminal& t) { t.SendText("\x03"); },
     ExitedWith(130), "*Break*"},
};

std::string WayOutName(const ::testing::TestParamInfo<WayOut>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Program, WaysOut, ::testing::ValuesIn(kWaysOut), WayOutName);

// A terminal window closed under the program hangs the line up: the program ends at once
// instead of running on without a terminal.
TEST(HangUp, ClosingTheTerminalEndsTheProgram) {
  PtyTerminal t;
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  t.CloseTerminal();
  EXPECT_EQ(t.WaitExit(3), ExitedWith(128 + SIGHUP));
}

TEST(NoTerminal, StandardInputNotATerminalIsOneLineAndStatus2) {
  PlainRun run = RunWithoutTerminal({ProgramPath()});
  EXPECT_EQ(run.exit, ExitedWith(2));
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.back(), '\n') << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "escape codes in the message";
  EXPECT_TRUE(run.files_left.empty()) << "files written without a terminal";
}

}  // namespace
}  // namespace partshare::e2e
