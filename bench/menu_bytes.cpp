// Bytes the program writes to the terminal for one Down press in the main menu, once its
// output has settled after each press. Goal: about the two changed item lines, never a
// repaint of the screen.
//
// Usage: menu_bytes [presses, default 18]
#include <algorithm>

#include "bench_pty.h"

int main(int argc, char** argv) {
  using namespace partshare::bench;
  long long presses = argc > 1 ? ParseWhole(argv[1]) : 18;
  return RunBenchmark([&] {
    Child child;
    child.GoToMenu();
    std::vector<long long> sizes;
    for (long long i = 0; i < presses; ++i) {
      std::size_t before = child.Output().size();
      child.Send(child.DownKey());
      child.Read(2, true);  // the answer to this press, then whatever follows it at once
      child.WaitQuiet(0.15);
      sizes.push_back(static_cast<long long>(child.Output().size() - before));
    }
    long long total = 0;
    for (long long s : sizes) total += s;
    std::cout << "Down presses: " << Whole(presses) << ", bytes per press: average "
              << Fixed(static_cast<double>(total) / static_cast<double>(presses), 1) << ", least "
              << Whole(*std::min_element(sizes.begin(), sizes.end())) << ", most "
              << Whole(*std::max_element(sizes.begin(), sizes.end())) << "\n";
    std::cout << "each press:";
    for (long long s : sizes) std::cout << ' ' << Whole(s);
    std::cout << "\n";
  });
}
