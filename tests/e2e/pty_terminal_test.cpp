// The pseudo-terminal harness itself, run against small shell commands, so that a failure of
// the program's tests is not a fault of the harness.
#include "pty_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace partshare::e2e {
namespace {

PtyTerminal Shell(const std::string& script, int rows = 25, int columns = 80) {
  PtyOptions options;
  options.rows = rows;
  options.columns = columns;
  options.argv = {"/bin/sh", "-c", script};
  // Builds the object directly in the caller's variable, which C++17 guarantees; a PtyTerminal
  // cannot be copied.
  return PtyTerminal(options);
}

TEST(PtyTerminal, ReadsTextColoursAndModes) {
  // On the alternate screen: ANSI red on blue, bright red blinking, a 256-colour index; then
  // cursor hidden, mouse reporting on, application cursor keys.
  PtyTerminal t = Shell(
      "printf '\\033[?1049h\\033[31;44mAB\\033[0m\\033[91;5mC\\033[0m\\n\\033[38;5;200mD';"
      "printf '\\033[0m\\033[?25l\\033[?1000h\\033[?1006h\\033[?1h.'; read x");
  // The dot is printed last, so once it shows, all colours and modes before it have been parsed.
  ASSERT_TRUE(t.WaitForText(2, 2, ".")) << t.Dump();
  EXPECT_TRUE(t.AltScreen());
  EXPECT_EQ(t.Text(1, 1, 3), "ABC");
  EXPECT_EQ(t.Colours(1, 1, 2), "4/1");
  // Bright red is index 9, so 12 here; column 4 was never written and has default colours.
  EXPECT_EQ(t.Colours(1, 1, 4), "1-2:4/1 3-3:12/-1* 4-4:-1/-1");
  EXPECT_EQ(t.CellAt(2, 1).foreground, pc::kOther);
  EXPECT_FALSE(t.CursorVisible());
  EXPECT_NE(t.MouseMode(), 0);
  // Application cursor keys turn the usual "\x1b[A" into this.
  EXPECT_EQ(t.KeyBytes(VTERM_KEY_UP), "\x1bOA");
  EXPECT_TRUE(t.PenIsDefault());
  t.SendKey(VTERM_KEY_ENTER);
  EXPECT_EQ(t.WaitExit(), ExitedWith(0));
}

TEST(PtyTerminal, KeysReachTheChildAndExitIsReported) {
  PtyTerminal t = Shell("printf '\\033[?25h'; read line; echo \"got:$line\"; exit 3");
  // If KeyBytes sent the key as well, it would end up in `line`.
  EXPECT_EQ(t.KeyBytes(VTERM_KEY_UP), "\x1b[A");
  t.SendText("h\xc3\xa9llo");
  t.SendKey(VTERM_KEY_ENTER);
  // The terminal echoes the typed word too; the "got:" prefix proves that the child read it.
  ASSERT_TRUE(t.WaitFor([&] { return t.ScreenContains("got:h\xc3\xa9llo"); })) << t.Dump();
  EXPECT_EQ(t.WaitExit(), ExitedWith(3));
}

TEST(PtyTerminal, ResizeReachesTheChild) {
  // A shell runs a trap only between commands, hence the short sleeps. "ready" comes after the
  // trap is set, so the resize cannot arrive too early.
  PtyTerminal t = Shell("trap 'stty size' WINCH; echo ready; while :; do sleep 0.05; done");
  ASSERT_TRUE(t.WaitForText(1, 1, "ready")) << t.Dump();
  t.Resize(30, 100);
  EXPECT_TRUE(t.WaitFor([&] { return t.ScreenContains("30 100"); })) << t.Dump();
  EXPECT_EQ(t.Rows(), 30);
  t.SendSignal(SIGTERM);
  EXPECT_EQ(t.WaitExit(), (ChildExit{-1, SIGTERM}));
}

TEST(PtyTerminal, ClicksOnlyWhileMouseReportingIsOn) {
  // Raw mode passes the click on without a line end, and no echo keeps it off the screen. Press
  // and release are 11 bytes each, hence 22.
  PtyTerminal t = Shell(
      "stty raw -echo; printf 'x\\n'; dd bs=1 count=1 2>/dev/null >/dev/null;"
      "printf '\\033[?1000h\\033[?1006h'; dd bs=1 count=22 2>/dev/null | od -An -c");
  ASSERT_TRUE(t.WaitForText(1, 1, "x")) << t.Dump();
  EXPECT_FALSE(t.Click(3, 4));
  // Feeds the first dd, after which the script turns mouse reporting on.
  t.SendText("k");
  ASSERT_TRUE(t.WaitFor([&] { return t.MouseMode() != 0; })) << t.Dump();
  EXPECT_TRUE(t.Click(12, 34));
  EXPECT_TRUE(t.WaitFor([&] { return t.ScreenContains("[   <   0   ;   3   4   ;   1   2   M"); }))
      << t.Dump();
}

TEST(PtyTerminal, PlainRunCollectsOutputAndStatus) {
  PlainRun run = RunWithoutTerminal(
      {"/bin/sh", "-c", "echo out; echo err >&2; touch made; [ -t 0 ] || exit 2"});
  // Standard input is /dev/null, so the terminal test fails and the script exits with 2.
  EXPECT_EQ(run.exit, ExitedWith(2));
  EXPECT_EQ(run.out, "out\n");
  EXPECT_EQ(run.err, "err\n");
  EXPECT_EQ(run.files_left, std::vector<std::string>{"made"});
}

// The benchmarks' terminal: no query answered, the screen taken in only when it is read, keys
// and sizes reaching the child all the same.
TEST(PtyTerminal, WithoutAnswersTheScreenIsTakenInWhenRead) {
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "answering" : "not answering");
    PtyOptions options;
    options.answers_queries = answers;
    options.argv = {"/bin/sh", "-c",
                    "stty raw -echo min 0 time 10; printf '\\033[6n';"
                    "a=$(dd bs=16 count=1 2>/dev/null | od -An -c | tr -d ' ');"
                    "stty sane; printf 'answer:%s.\\n' \"$a\"; read k; echo \"key:$k\";"
                    "trap 'stty size; printf \"\\\\033[1;90HX\"' WINCH;"
                    "while :; do sleep 0.05; done"};
    PtyTerminal t(options);
    ASSERT_TRUE(t.WaitFor([&] { return t.ScreenContains("answer:"); })) << t.Dump();
    EXPECT_TRUE(t.ScreenContains(answers ? "answer:033[1;1R." : "answer:.")) << t.Dump();
    t.SendText("z");
    t.SendKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.WaitFor([&] { return t.ScreenContains("key:z"); })) << t.Dump();
    t.Resize(30, 100);
    // Drawn at the new width: in column 90 of the first row, the 90th of 30 x 100 cells.
    ASSERT_TRUE(t.WaitFor([&] { return t.ScreenContains("30 100") && t.Text(1, 90, 1) == "X"; }))
        << t.Dump();
    const std::vector<VTermScreenCell> cells = t.Cells();
    ASSERT_EQ(cells.size(), 3000u);
    EXPECT_EQ(cells[89].chars[0], std::uint32_t{'X'});
  }
}

// What the benchmarks read of the child: the files it was given, its CPU time stopped where it
// is, its peak memory and its write() calls.
TEST(PtyTerminal, GivesTheChildFilesAndReadsItsFigures) {
  PtyOptions options;
  options.files = {{"given.txt", "from the test"}};
  options.argv = {"/bin/sh", "-c",
                  "cat given.txt; i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done;"
                  "echo ' done'; read x"};
  PtyTerminal t(options);
  ASSERT_TRUE(t.WaitFor([&] { return t.ScreenContains("from the test done"); }, 20)) << t.Dump();
  EXPECT_GT(t.StatusField("VmHWM"), 0);
  EXPECT_EQ(t.StatusField("NoSuchField"), -1);
  EXPECT_GE(t.IoField("syscw"), 2);
  EXPECT_GT(t.CpuSeconds(), 0);
  EXPECT_GT(t.StopAndCpuSeconds(), 0);
  EXPECT_EQ(t.WaitExit(0.2), std::nullopt) << "stopped, not ended";
}

}  // namespace
}  // namespace partshare::e2e
