// Every signal whose default action ends a process, sent to the program at the main menu: the
// terminal is given back whole (its modes, the normal screen, mouse reporting and bracketed
// paste off, the cursor shown), and the program ends as the signal's kind says: 128 + N for
// one that terminates, killed by the signal itself for one that dumps core. The two whose
// writes the program answers as errors are ignored.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "program_screens.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

enum class End { kExitStatus, kKilled, kIgnored };

struct SignalCase {
  int number;
  End end;
};

// "USR1", "RTMIN+3": real-time signals have no abbreviation of their own.
std::string SignalName(int number) {
  if (number >= SIGRTMIN) return "RTMIN" + std::to_string(number - SIGRTMIN);
  const char* name = sigabbrev_np(number);
  return name != nullptr ? name : std::to_string(number);
}

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << "signal " << c.number << " (SIG" << SignalName(c.number) << ")";
}

std::vector<SignalCase> Cases() {
  std::vector<SignalCase> cases;
  for (int n : {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF, SIGVTALRM, SIGPWR,
                SIGSTKFLT, SIGIO})
    cases.push_back({n, End::kExitStatus});
  // The real-time signals: the first two, one in the middle and the last two.
  for (int n : {SIGRTMIN, SIGRTMIN + 1, (SIGRTMIN + SIGRTMAX) / 2, SIGRTMAX - 1, SIGRTMAX})
    cases.push_back({n, End::kExitStatus});
  for (int n : {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGXCPU, SIGSYS})
    cases.push_back({n, End::kKilled});
  for (int n : {SIGPIPE, SIGXFSZ}) cases.push_back({n, End::kIgnored});
  return cases;
}

class SignalAtTheMenu : public ::testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override {
    // The child inherits it: a signal that dumps core leaves no core file behind.
    const rlimit no_core{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  }
};

TEST_P(SignalAtTheMenu, GivesTheTerminalBackAndEndsAsTheSignalSays) {
  const SignalCase& c = GetParam();
  PtyTerminal t;
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_NE(t.MouseMode(), 0) << "the menu waits for the mouse";
  ASSERT_TRUE(t.AltScreen());
  ASSERT_TRUE(t.BracketedPaste());
  ASSERT_NE(t.TerminalModes(), PtyTerminal::FreshTerminalModes()) << "the terminal is raw";
  t.SendSignal(c.number);
  if (c.end == End::kIgnored) {
    // Still at the menu, and still answering keys.
    ASSERT_FALSE(t.WaitExit(0.5).has_value()) << t.Dump();
    t.SendKey(VTERM_KEY_ESCAPE);
  }
  const std::optional<ChildExit> exit = t.WaitExit();
  ASSERT_TRUE(exit.has_value()) << "still running\n" << t.Dump();
  switch (c.end) {
    case End::kExitStatus:
      EXPECT_EQ(*exit, ExitedWith(128 + c.number));
      break;
    case End::kKilled:
      EXPECT_EQ(*exit, (ChildExit{-1, c.number}));
      break;
    case End::kIgnored:
      EXPECT_EQ(*exit, ExitedWith(0));
      break;
  }
  EXPECT_EQ(t.TerminalModes(), PtyTerminal::FreshTerminalModes()) << "modes left changed";
  EXPECT_FALSE(t.AltScreen()) << "alternate screen not left";
  EXPECT_EQ(t.MouseMode(), 0) << "mouse reporting left on";
  EXPECT_FALSE(t.BracketedPaste()) << "bracketed paste left on";
  EXPECT_TRUE(t.CursorVisible()) << "cursor left hidden";
  EXPECT_TRUE(t.PenIsDefault()) << "attributes or colours left set";
}

INSTANTIATE_TEST_SUITE_P(Program, SignalAtTheMenu, ::testing::ValuesIn(Cases()),
                         [](const auto& test) { return "SIG" + SignalName(test.param.number); });

}  // namespace
}  // namespace partshare::e2e
