// The history's costs: the CPU a calculation's recording adds to its save, and the time and
// peak memory of `partshare history` and `partshare export` over a large history (10,000
// calculations of nine doctors by default), each beside the sqlite3 SELECT of the rows it
// writes (where sqlite3 is installed), run the same way.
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

// The rows of `partshare history`: a line a calculation.
constexpr const char* kHistorySelect =
    "SELECT number, recorded_at, kind, report_label, doctor_count, total_payments, "
    "total_profit, coalesce(period, '?'), coalesce(voided_at, ''), coalesce(void_reason, '') "
    "FROM calculation ORDER BY number";

// The rows of `partshare export`: one a doctor of every calculation, with its own figures.
constexpr const char* kExportSelect =
    "SELECT c.number, c.recorded_at, c.kind, c.report_label, d.doctor, d.name, d.payments, "
    "s.salary, d.expense_share, d.expense_share / c.adjusted_expenses * 100, d.profit, "
    "d.profit_share, c.total_payments, c.adjusted_expenses, c.total_profit, p.total_expenses, "
    "p.salary_total, p.bonus_payments, p.patient_refunds, p.other_deductible_expenses, "
    "c.doctor_count, c.equal_share_percent, c.period FROM calculation AS c JOIN doctor AS d ON "
    "d.calculation = c.number JOIN period AS p ON p.calculation = c.number AND p.period = 0 "
    "JOIN salary AS s ON s.calculation = c.number AND s.period = 0 AND s.doctor = d.doctor "
    "ORDER BY c.number, d.doctor";

// The rows of `partshare show 1`.
constexpr const char* kShowSelect =
    "SELECT * FROM calculation AS c JOIN doctor AS d ON d.calculation = c.number WHERE c.number "
    "= 1 ORDER BY d.doctor";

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
  std::optional<bench::HistoryFolder> scratch;
  try {
    scratch.emplace("partshare-bench-history");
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

  // Each command beside the sqlite3 SELECT of the rows it writes, in the same form.
  const std::string sqlite3 = bench::FindTool("sqlite3").value_or("");
  const auto select = [&](std::vector<std::string> mode, const char* sql) {
    std::vector<std::string> line = {sqlite3, "-readonly", "-batch"};
    line.insert(line.end(), mode.begin(), mode.end());
    line.push_back("parthist.db");
    line.push_back(sql);
    return line;
  };
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> sqlite;
  } commands[] = {
      {{"history"}, select({}, kHistorySelect)},
      {{"export"}, select({"-csv", "-header"}, kExportSelect)},
      {{"export", "--format", "json"}, select({"-json"}, kExportSelect)},
      {{"show", "1"}, select({}, kShowSelect)},
  };
  const auto median = [&](const std::vector<std::string>& command_line) {
    std::vector<double> seconds, peak;
    for (int r = 0; r < runs; ++r) {
      const bench::CommandFigures m = bench::RunCommand(command_line);
      seconds.push_back(m.seconds);
      peak.push_back(m.peak_kb);
    }
    return std::pair{bench::Median(seconds), bench::Median(peak)};
  };
  std::printf("%-30s %9s %9s %14s %14s %11s\n", "median of runs", "wall, ms", "peak, kB",
              "sqlite3 wall", "sqlite3 peak", "peak ratio");
  for (const auto& command : commands) {
    std::vector<std::string> command_line = {program};
    command_line.insert(command_line.end(), command.args.begin(), command.args.end());
    const auto [seconds, peak] = median(command_line);
    std::string name = "partshare";
    for (const std::string& arg : command.args) name += " " + arg;
    if (sqlite3.empty()) {
      std::printf("%-30s %9.1f %9.0f %14s %14s %11s\n", name.c_str(), seconds * 1e3, peak, "-", "-",
                  "-");
      continue;
    }
    const auto [their_seconds, their_peak] = median(command.sqlite);
    std::printf("%-30s %9.1f %9.0f %14.1f %14.0f %11.2f\n", name.c_str(), seconds * 1e3, peak,
                their_seconds * 1e3, their_peak, peak / their_peak);
  }
  std::filesystem::current_path("/");
  return 0;
}
