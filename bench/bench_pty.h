#pragma once
// The benchmarks' program in a pseudo-terminal: the end-to-end tests' harness (pty_terminal.h
// of tests/support), with the same terminal (80x25, TERM=xterm-256color, LANG=C.UTF-8, a fresh
// working directory that is also HOME, and for partshare sound off unless told otherwise), but
// nothing of this process's environment passed on and no query of the program answered. Its
// output is kept as raw bytes beside the emulated screen; its figures come from /proc and the
// kernel's rusage. Here: the waits as the benchmarks use them, which give up with an exception,
// the ways to the screens they measure, and the measures they share. Header-only, since every
// bench/*.cpp builds one program of its own.
#include <array>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_figures.h"
#include "pty_terminal.h"

namespace partshare::bench {

// The main menu's items, which `dialog --menu` and `whiptail --menu` show beside partshare's.
inline constexpr std::array<const char*, 7> kMenuItems = {"Monthly Calculation",
                                                          "Quarterly Calculation",
                                                          "Yearly Calculation",
                                                          "Redisplay Last Calculation",
                                                          "Set-Up Practice Parameters",
                                                          "HELP & Program Information",
                                                          "Exit"};

// The arguments of dialog's and whiptail's menu of those items, numbered from 1.
inline std::vector<std::string> MenuArguments() {
  std::vector<std::string> arguments = {"--menu", "MAIN MENU", "16", "45", "7"};
  for (std::size_t i = 0; i < kMenuItems.size(); ++i) {
    arguments.push_back(Whole(static_cast<long long>(i + 1)));
    arguments.push_back(kMenuItems[i]);
  }
  return arguments;
}

// argv empty: PartshareExecutable() alone.
using ChildOptions = e2e::PtyOptions;

// partshare with its default sound (ALSA, silent where there is no device).
inline ChildOptions WithDefaultSound() {
  ChildOptions options;
  options.unset.emplace_back("PARTSHARE_SOUND");
  return options;
}

inline ChildOptions AsBenchmark(ChildOptions options) {
  if (options.argv.empty()) options.argv.push_back(PartshareExecutable());
  options.scratch_name = "partshare-bench";
  options.passes_environment = false;
  options.answers_queries = false;
  return options;
}

class Child : public e2e::PtyTerminal {
 public:
  explicit Child(ChildOptions options = {}) : PtyTerminal(AsBenchmark(std::move(options))) {}

  // Reads for up to `seconds`, returning early after the first batch when `early` is set.
  void Read(double seconds, bool early = false) {
    if (!ReadFor(seconds, early))
      throw std::runtime_error("the program closed its terminal (it has ended)");
  }

  // Reads until `needle` appears in the output from `from` on; gives its position.
  std::size_t WaitForOutput(std::string_view needle, double timeout, std::size_t from = 0) {
    double deadline = Now() + timeout;
    for (;;) {
      std::size_t at = Output().find(needle, from);
      if (at != std::string::npos) return at;
      if (Now() >= deadline)
        throw std::runtime_error("timed out waiting for \"" + std::string(needle) + "\"");
      Read(deadline - Now(), true);
    }
  }

  // Reads until no output has come for `quiet` seconds.
  void WaitQuiet(double quiet, double timeout = 5) {
    double deadline = Now() + timeout;
    while (Now() - LastOutput() < quiet && Now() < deadline)
      Read(quiet - (Now() - LastOutput()), true);
  }

  // Reads until the program has ended.
  void Finish(double timeout) {
    if (!WaitExit(timeout)) throw std::runtime_error("timed out waiting for the program's end");
  }

  // Sends a key when the program's answer to the last one has settled: the bytes it wrote for
  // the key, once no more has come for `quiet` seconds.
  std::string Press(std::string_view key, double quiet = 0.15) {
    std::size_t before = Output().size();
    Send(key);
    Read(2, true);
    WaitQuiet(quiet);
    return Output().substr(before);
  }

  void Send(std::string_view bytes) { SendBytes(bytes); }

  // The Down key as the terminal sends it: application mode once the program has asked.
  std::string DownKey() const {
    return Output().find("\x1b[?1h") != std::string::npos ? "\x1bOB" : "\x1b[B";
  }

  // Past the title screen to the settled main menu.
  void GoToMenu() {
    WaitForOutput("199O", 10);
    std::size_t from = Output().size();
    Send(" ");
    WaitForOutput("Vorantiquellastride 1.0", 5, from);
    WaitQuiet(0.3);
  }

  // From the settled main menu to the settled month prompt of the monthly calculation.
  void GoToMonthPrompt() {
    std::size_t from = Output().size();
    Send(DownKey());
    Send("\r");
    WaitForOutput("MONTH FOR REPORT", 5, from);
    WaitQuiet(0.3);
  }
};

// The cells whose character, attributes or colours differ between two moments of a screen
// (PtyTerminal::Cells).
inline int ChangedCells(const std::vector<VTermScreenCell>& before,
                        const std::vector<VTermScreenCell>& after) {
  auto same = [](const VTermScreenCell& a, const VTermScreenCell& b) {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL; ++i) {
      if (a.chars[i] != b.chars[i]) return false;
      if (a.chars[i] == 0) break;
    }
    const VTermScreenCellAttrs& x = a.attrs;
    const VTermScreenCellAttrs& y = b.attrs;
    return a.width == b.width && x.bold == y.bold && x.underline == y.underline &&
           x.italic == y.italic && x.blink == y.blink && x.reverse == y.reverse &&
           x.strike == y.strike && x.font == y.font && x.dwl == y.dwl && x.dhl == y.dhl &&
           vterm_color_is_equal(&a.fg, &b.fg) && vterm_color_is_equal(&a.bg, &b.bg);
  };
  int changed = 0;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
    if (!same(before[i], after[i])) ++changed;
  return changed;
}

// What the program costs over one wait: figures taken before and after `seconds` of reading
// (the terminal is kept drained, so nothing is held up writing).
struct IdleFigures {
  long long ticks = 0;
  double cpu_ms = 0;
  long long context_switches = 0;
  long long bytes = 0;
  double seconds = 0;
};

inline IdleFigures MeasureIdle(Child& child, double seconds) {
  long long ticks = child.CpuTicks();
  double cpu = child.CpuSeconds();
  long long switches = child.ContextSwitches();
  std::size_t bytes = child.Output().size();
  child.Read(seconds);
  return {child.CpuTicks() - ticks, (child.CpuSeconds() - cpu) * 1000,
          child.ContextSwitches() - switches, static_cast<long long>(child.Output().size() - bytes),
          seconds};
}

inline std::string Describe(const IdleFigures& f) {
  return Whole(f.ticks) + " ticks, " + Fixed(f.cpu_ms, 3) + " ms CPU, " +
         Whole(f.context_switches) + " context switches, " + Whole(f.bytes) +
         " bytes written, over " + Fixed(f.seconds, 1) + " s";
}

// The practice WalkWaitStates expects: four doctors, so that the results pause between their
// pages.
inline ChildOptions ForWaitStates(ChildOptions options) {
  options.files.emplace_back("partdat.dat",
                             "4,50\r\n\"ONE\"\r\n\"TWO\"\r\n\"THREE\"\r\n\"FOUR\"\r\n");
  return options;
}

// The longest safe wait in a pause that ends by itself after `length` seconds.
inline double WithinPause(double seconds, double length) { return std::min(seconds, length - 0.5); }

// Takes a partshare started with ForWaitStates through every state in which it waits for the
// user, calling `at_state` with the state's name and, for a pause that ends by itself, its
// length in seconds (0 for the others), once the screen has settled there: the end of the
// title's pause, the main menu, the month prompt, a figure's prompt, a typed Yes/No question,
// the pause between the results' pages, their "any key" pause, the Yes/No window of the
// print question, the set-up screen and the help; then back to the menu and out.
inline void WalkWaitStates(Child& child,
                           const std::function<void(std::string_view, double)>& at_state) {
  auto answer_then_wait = [&](std::string_view keys, std::string_view marker, double timeout) {
    std::size_t from = child.Output().size();
    child.Send(keys);
    child.WaitForOutput(marker, timeout, from);
    child.WaitQuiet(0.3);
  };
  child.WaitForOutput("199O", 10);
  at_state("end of the title's pause", 3);
  answer_then_wait(" ", "Vorantiquellastride 1.0", 5);
  at_state("main menu", 0);
  child.GoToMonthPrompt();
  at_state("month prompt", 0);
  answer_then_wait("january\r", "REPORT FOR JANUARY", 5);
  at_state("figure prompt", 0);
  answer_then_wait("10000\r1000\r1000\r1000\r1000\r", "re-enter", 5);
  at_state("typed Yes/No question", 0);
  answer_then_wait("n", "Deductible", 5);
  answer_then_wait("n", "PAYMENTS TO", 5);
  answer_then_wait("1000\r2000\r3000\r4000\r", "re-enter", 5);
  answer_then_wait("n", "PAUSING...", 10);
  at_state("pause between the results' pages", 5);
  child.WaitForOutput("PRESS ANY KEY", 10, child.Output().size());
  child.WaitQuiet(0.3);
  at_state("results' any-key pause", 0);
  answer_then_wait(" ", "PRINT RESULTS?", 5);
  at_state("Yes/No window", 0);
  answer_then_wait("\r", "Vorantiquellastride 1.0", 5);
  answer_then_wait("S\r", "Type your selection", 5);
  at_state("set-up screen", 0);
  answer_then_wait("h\r", "Press ESC to exit.", 5);
  at_state("help", 0);
  answer_then_wait("\x1b", "Type your selection", 5);
  answer_then_wait("E\r", "SAVE NEW SETTINGS?", 5);
  answer_then_wait("\x1b", "Vorantiquellastride 1.0", 5);
  child.Send("\x1b");
  child.Finish(5);
}

}  // namespace partshare::bench
