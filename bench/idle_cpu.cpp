// CPU the program uses while it waits for a key: in the main menu, at the month prompt of
// the monthly calculation, and in the help. Goal: 0 clock ticks over the measured time, no output.
//
// Usage: idle_cpu [seconds per state, default 10]
#include "bench_pty.h"

namespace partshare::bench {
namespace {

void Measure(Child& child, std::string_view state, double seconds) {
  long long ticks = child.CpuTicks();
  double cpu = child.CpuSeconds();
  long long wakeups = child.StatusField("voluntary_ctxt_switches") +
                      child.StatusField("nonvoluntary_ctxt_switches");
  std::size_t bytes = child.Output().size();
  child.Read(seconds);  // keeps the terminal drained, so nothing is held up writing
  std::cout << state << ": " << Whole(child.CpuTicks() - ticks) << " ticks, "
            << Fixed((child.CpuSeconds() - cpu) * 1000, 3) << " ms CPU, "
            << Whole(child.StatusField("voluntary_ctxt_switches") +
                     child.StatusField("nonvoluntary_ctxt_switches") - wakeups)
            << " context switches, " << Whole(static_cast<long long>(child.Output().size() - bytes))
            << " bytes written, over " << Fixed(seconds, 1) << " s\n";
}

}  // namespace
}  // namespace partshare::bench

int main(int argc, char** argv) {
  using namespace partshare::bench;
  double seconds = argc > 1 ? static_cast<double>(ParseWhole(argv[1])) : 10;
  return RunBenchmark([&] {
    Child child;
    child.GoToMenu();
    Measure(child, "main menu", seconds);
    std::size_t from = child.Output().size();
    child.Send(child.DownKey());
    child.Send("\r");
    child.WaitForOutput("MONTH FOR REPORT", 5, from);
    child.WaitQuiet(0.3);
    Measure(child, "month prompt", seconds);

    Child helped;
    helped.GoToMenu();
    from = helped.Output().size();
    helped.Send("H\r");
    helped.WaitForOutput("Press ESC to exit.", 5, from);
    helped.WaitQuiet(0.3);
    Measure(helped, "help", seconds);
  });
}
