// CPU the program uses while it waits for the user, in every state in which it waits: the end
// of the title's pause, the main menu, the prompts, a typed Yes/No question, the results'
// pauses, the Yes/No window, the set-up screen and the help (a pause that ends by itself over
// the most of it that is safe). Goal: 0 clock ticks, 0 context switches and no output over
// the measured time.
//
// Usage: idle_cpu [seconds per state, default 10]
#include "bench_pty.h"

int main(int argc, char** argv) {
  using namespace partshare::bench;
  double seconds = argc > 1 ? static_cast<double>(ParseWhole(argv[1])) : 10;
  return RunBenchmark([&] {
    Child child(ForWaitStates({}));
    WalkWaitStates(child, [&](std::string_view state, double pause) {
      double over = pause > 0 ? WithinPause(seconds, pause) : seconds;
      std::cout << state << ": " << Describe(MeasureIdle(child, over)) << "\n" << std::flush;
    });
  });
}
