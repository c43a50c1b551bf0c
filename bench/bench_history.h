#pragma once
// What the history's benchmarks share: the calculations they record, and a command run with
// its output to /dev/null and measured by the kernel.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "calc/engine.h"
#include "model/calculation_record.h"
#include "support/scratch_folder.h"

namespace partshare::bench {

// Calculation `k` of nine doctors, under `label`: every third a quarter of three periods
// headed `headings` (beginning in `beginning_month`, 0 when not said), the others months; the
// payments and expenses grow with k.
inline CalculationRecord NineDoctors(int k, const std::string& label,
                                     const std::array<std::string, 3>& headings,
                                     int beginning_month = 0) {
  CalculationRecord record;
  const bool quarter = k % 3 == 0;
  record.Entered.Kind = quarter ? CalculationKind::kQuarterly : CalculationKind::kMonthly;
  record.Settings.DoctorCount = 9;
  record.Settings.EqualSharePercent = 40;
  record.Settings.DoctorNames = NumberedList<std::string>(9);
  record.Entered.Figures.Salaries = NumberedList<double>(9);
  record.Payments = NumberedList<double>(9);
  for (int i = 1; i <= 9; ++i) {
    record.Settings.DoctorNames.at(i) = "Partner Number " + std::to_string(i);
    record.Entered.Figures.Salaries.at(i) = 3000 + 17.25 * i;
    record.Payments.at(i) = 10000 + 1234.56 * i + k;
  }
  record.Entered.Figures.TotalExpenses = 90000 + k;
  record.Entered.Figures.AdjustedExpenses = 85000 + k;
  if (quarter) {
    record.Entered.BeginningMonth = beginning_month;
    for (const std::string& heading : headings)
      record.Entered.Periods.push_back({heading, record.Entered.Figures});
  }
  record.Results = ComputePeriodResults(40, record.Entered.Figures.AdjustedExpenses, 27776.25,
                                        record.Entered.Figures.Salaries, record.Payments);
  record.Results.ReportLabel = label;
  return record;
}

struct CommandFigures {
  double cpu;  // user and system, seconds
  double seconds;
  double peak_kb;
};

// Runs `argv` (its program found on PATH when it names no folder) with its output to
// /dev/null; a run that fails ends the benchmark.
inline CommandFigures RunCommand(const std::vector<std::string>& argv) {
  std::fflush(stdout);  // what is written so far, once: not again by the child
  const double start = Now();
  const pid_t child = ::fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const double seconds = Now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s %s failed\n", argv[0].c_str(), argv.size() > 1 ? argv[1].c_str() : "");
    std::exit(1);
  }
  const auto cpu = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return {cpu(usage.ru_utime) + cpu(usage.ru_stime), seconds, double(usage.ru_maxrss)};
}

// The folder a benchmark's history is made in: under /dev/shm where there is one, so that
// the disk's speed is not what is measured. Kept when PARTSHARE_BENCH_KEEP is set.
class HistoryFolder {
 public:
  explicit HistoryFolder(const char* name)
      : folder_(name, std::filesystem::is_directory("/dev/shm")
                          ? std::filesystem::path("/dev/shm")
                          : std::filesystem::temp_directory_path()) {
    if (std::getenv("PARTSHARE_BENCH_KEEP") != nullptr) folder_.Keep();
  }
  const std::filesystem::path& path() const { return folder_.path(); }
  std::string string() const { return folder_.string(); }

 private:
  testing::ScratchFolder folder_;
};

// Two commands run in turn `runs` times each, and the medians of each one's figures.
struct SideBySide {
  CommandFigures ours;
  CommandFigures theirs;
};
inline SideBySide CompareCommands(const std::vector<std::string>& ours,
                                  const std::vector<std::string>& theirs, int runs) {
  std::vector<double> cpu[2], seconds[2], peak[2];
  for (int r = 0; r < runs; ++r) {
    for (int k = 0; k < 2; ++k) {
      const CommandFigures m = RunCommand(k == 0 ? ours : theirs);
      cpu[k].push_back(m.cpu);
      seconds[k].push_back(m.seconds);
      peak[k].push_back(m.peak_kb);
    }
  }
  const auto median = [&](int k) -> CommandFigures {
    return {Median(cpu[k]), Median(seconds[k]), Median(peak[k])};
  };
  return {median(0), median(1)};
}

}  // namespace partshare::bench
