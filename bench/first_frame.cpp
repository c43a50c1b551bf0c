// Time and CPU from the start to the first drawn frame of the title box, and the peak
// memory, over several runs. Goal: a few milliseconds.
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
    long long peak_title = 0;
    long long peak_menu = 0;
    for (long long i = 0; i < runs; ++i) {
      Child child;
      child.WaitForOutput("VORANTIQUELLASTRIDE", 10);
      wall.push_back(child.LastOutput() - child.Started());
      // The program now waits in the melody: its CPU time is that of the first frame.
      cpu.push_back(child.CpuSeconds());
      peak_title = std::max(peak_title, child.StatusField("VmHWM"));
      child.GoToMenu();
      peak_menu = std::max(peak_menu, child.StatusField("VmHWM"));
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
    std::cout << "runs: " << Whole(runs) << "\n"
              << "start to first frame: median " << Fixed(median(wall) * 1000, 2) << " ms, least "
              << Fixed(wall.front() * 1000, 2) << " ms, most " << Fixed(wall.back() * 1000, 2)
              << " ms\n"
              << "CPU to first frame: median " << Fixed(median(cpu) * 1000, 2) << " ms, least "
              << Fixed(cpu.front() * 1000, 2) << " ms, most " << Fixed(cpu.back() * 1000, 2)
              << " ms\n"
              << "peak memory (VmHWM): " << Whole(peak_title) << " kB at the title, "
              << Whole(peak_menu) << " kB at the menu\n";
  });
}
