// The history's costs: the CPU a calculation's recording adds to its save, and the time and
// peak memory of `partshare history` and `partshare export` over a large history (10,000
// calculations of nine doctors by default).
//
//   history_commands [calculations, default 10000] [runs, default 5]
//
// The history is made in a fresh folder (under /dev/shm where there is one, so that the
// disk's flushes do not lengthen the run) through the program's own recorder, one
// transaction a calculation as the screens record them. The recording's CPU is the process's
// user and system time around each RecordCalculation (the first one, which loads libsqlite3
// and creates the file, apart). Each command then runs `runs` times with its output to
// /dev/null; the figures are the medians of its wall-clock time and of its peak memory
// (ru_maxrss from wait4).
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "bench_history.h"
#include "calc/engine.h"
#include "history/history.h"
#include "support/scratch_folder.h"

namespace {

using namespace partshare;

double CpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const int calculations = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string program = bench::PartshareExecutable();
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? "/dev/shm"
                                         : std::filesystem::temp_directory_path();
  std::optional<testing::ScratchFolder> scratch;
  try {
    scratch.emplace("partshare-bench-history", base);
  } catch (const std::exception&) {
    return 1;
  }
  const std::string folder = scratch->string();
  std::filesystem::current_path(folder);

  std::vector<double> cpu;
  double first = 0;
  for (int k = 1; k <= calculations; ++k) {
    const CalculationRecord record =
        bench::NineDoctors(k, "MONTH " + std::to_string(k), {"MONTH", "MONTH", "MONTH"});
    const double before = CpuSeconds();
    RecordCalculation(record);
    const double spent = CpuSeconds() - before;
    if (k == 1) {
      first = spent;
    } else {
      cpu.push_back(spent);
    }
  }
  std::printf("history of %d calculations of nine doctors in %s: %.1f MB\n", calculations,
              folder.c_str(),
              double(std::filesystem::file_size("parthist.db")) / (1024.0 * 1024.0));
  std::printf(
      "recording CPU, ms: first %.3f (libsqlite3 loaded, file created), then median "
      "%.3f, slowest %.3f\n",
      first * 1e3, bench::Median(cpu) * 1e3,
      cpu.empty() ? 0.0 : *std::max_element(cpu.begin(), cpu.end()) * 1e3);

  const std::vector<std::vector<std::string>> commands = {
      {"history"}, {"export"}, {"export", "--format", "json"}, {"show", "1"}};
  std::printf("%-28s %12s %16s\n", "command (median of runs)", "wall, ms", "peak memory, kB");
  for (const auto& args : commands) {
    std::vector<double> seconds, peak;
    for (int r = 0; r < runs; ++r) {
      std::vector<std::string> command_line = {program};
      command_line.insert(command_line.end(), args.begin(), args.end());
      const bench::CommandFigures m = bench::RunCommand(command_line);
      seconds.push_back(m.seconds);
      peak.push_back(m.peak_kb);
    }
    std::string name = "partshare";
    for (const std::string& arg : args) name += " " + arg;
    std::printf("%-28s %12.1f %16.0f\n", name.c_str(), bench::Median(seconds) * 1e3,
                bench::Median(peak));
  }
  std::filesystem::current_path("/");
  if (std::getenv("PARTSHARE_BENCH_KEEP") != nullptr) scratch->Keep();
  return 0;
}
