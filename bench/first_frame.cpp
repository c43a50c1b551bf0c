// Time and CPU from the start to the first drawn frame of the title box, and the peak memory
// there and at the main menu, over several runs. The CPU is the kernel's rusage of the program
// stopped once its frame has arrived. Goal: a few milliseconds.
//
// Usage: first_frame [runs, default 5]
#include <algorithm>

#include "bench_pty.h"

int main(int argc, char** argv) {
  using namespace partshare::bench;
  long long runs = argc > 1 ? ParseWhole(argv[1]) : 5;
  return RunBenchmark([&] {
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> cpu_menu;
    long long peak_title = 0;
    long long peak_menu = 0;
    for (long long i = 0; i < runs; ++i) {
      {
        Child child;
        child.WaitForOutput("VORANTIQUELLASTRIDE", 10);
        child.WaitQuiet(0.05);  // the rest of the frame; the melody then keeps it waiting
        wall.push_back(child.LastOutput() - child.Started());
        cpu.push_back(child.StopAndCpuSeconds());
        peak_title = std::max(peak_title, child.StatusField("VmHWM"));
      }
      Child child;
      child.GoToMenu();
      cpu_menu.push_back(child.StopAndCpuSeconds());
      peak_menu = std::max(peak_menu, child.StatusField("VmHWM"));
    }
    auto line = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return "median " + Fixed(Median(v) * 1000, 2) + " ms, least " + Fixed(v.front() * 1000, 2) +
             " ms, most " + Fixed(v.back() * 1000, 2) + " ms\n";
    };
    std::cout << "runs: " << Whole(runs) << "\n"
              << "start to first frame: " << line(wall) << "CPU to first frame: " << line(cpu)
              << "CPU to the menu: " << line(cpu_menu)
              << "peak memory (VmHWM): " << Whole(peak_title) << " kB at the title, "
              << Whole(peak_menu) << " kB at the menu\n";
  });
}
