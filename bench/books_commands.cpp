// The cost of choosing and summing over a large history: `partshare totals --period` and a
// chosen `partshare export` over a history of 100,000 calculations of nine doctors by default,
// each beside the sqlite3 SELECT that gives the same rows, run the same way.
//
//   books_commands [calculations, default 100000] [runs, default 5]
//
// The history is made as history_commands makes it: in a fresh folder (under /dev/shm where
// there is one), through the program's own recorder, one transaction a calculation. Each
// calculation is recorded three hours after the one before it, from 1 January 1990, a
// monthly one labelled with its month's name and every third a quarter beginning in its
// month, so that each year holds about 2,900 calculations. Each command then runs `runs`
// times with its output to /dev/null; the figures are the medians of its CPU time (user and
// system, from wait4), its wall-clock time and its peak memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_history.h"
#include "bench_pty.h"
#include "calc/engine.h"
#include "history/history.h"
#include "model/month_names.h"

namespace {

using namespace partshare;

CalculationRecord NineDoctors(int k, int month) {
  return bench::NineDoctors(
      k, k % 3 == 0 ? "Quarter" : std::string(kMonthNames[month - 1]),
      {std::string(kMonthNames[(month - 1) % 12]), std::string(kMonthNames[month % 12]),
       std::string(kMonthNames[(month + 1) % 12])},
      month);
}

using Measured = bench::CommandFigures;

Measured Median(const std::vector<std::string>& argv, int runs) {
  std::vector<double> cpu, seconds, peak;
  for (int r = 0; r < runs; ++r) {
    const Measured m = bench::RunCommand(argv);
    cpu.push_back(m.cpu);
    seconds.push_back(m.seconds);
    peak.push_back(m.peak_kb);
  }
  return {bench::Median(cpu), bench::Median(seconds), bench::Median(peak)};
}

// The rows `partshare totals --period YEAR` sums, summed by sqlite3.
constexpr const char* kTotalsSelect =
    "SELECT c.kind, d.doctor, group_concat(DISTINCT d.name), count(*), min(c.period), "
    "max(c.period), sum(d.payments), sum(d.expense_share), sum(d.profit), sum(d.profit_share) "
    "FROM calculation AS c JOIN doctor AS d ON d.calculation = c.number WHERE c.voided_at IS "
    "NULL AND c.period >= 'YEAR' AND c.period < 'NEXT' GROUP BY c.kind, d.doctor ORDER BY "
    "c.kind, d.doctor";

// The rows `partshare export --kind monthly --period YEAR` writes, one a doctor.
constexpr const char* kExportSelect =
    "SELECT c.number, c.recorded_at, c.kind, c.report_label, d.doctor, d.name, d.payments, "
    "s.salary, d.expense_share, d.expense_share / c.adjusted_expenses * 100, d.profit, "
    "d.profit_share, c.total_payments, c.adjusted_expenses, c.total_profit, p.total_expenses, "
    "p.salary_total, p.bonus_payments, p.patient_refunds, p.other_deductible_expenses, "
    "c.doctor_count, c.equal_share_percent, c.period FROM calculation AS c JOIN doctor AS d ON "
    "d.calculation = c.number JOIN period AS p ON p.calculation = c.number AND p.period = 0 "
    "JOIN salary AS s ON s.calculation = c.number AND s.period = 0 AND s.doctor = d.doctor "
    "WHERE c.kind = 'monthly' AND c.voided_at IS NULL AND c.period BETWEEN 'YEAR-01' AND "
    "'YEAR-12' ORDER BY c.number, d.doctor";

}  // namespace

int main(int argc, char** argv) {
  const int calculations = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string program = bench::PartshareExecutable();
  const bench::HistoryFolder folder("partshare-bench-books");
  std::filesystem::current_path(folder.path());

  std::tm start{};
  start.tm_year = 90;
  start.tm_mday = 1;
  start.tm_hour = 12;
  const std::time_t first = ::timegm(&start);
  for (int k = 1; k <= calculations; ++k) {
    const std::time_t at = first + std::time_t{k} * 3 * 3600;
    std::tm local{};
    ::localtime_r(&at, &local);
    RecordCalculation(NineDoctors(k, local.tm_mon + 1), kHistoryFile, at);
  }
  std::printf("history of %d calculations of nine doctors in %s: %.1f MB\n", calculations,
              folder.string().c_str(),
              double(std::filesystem::file_size("parthist.db")) / (1024.0 * 1024.0));
  // The year chosen: the one of the calculation halfway through.
  const std::time_t halfway = first + std::time_t{calculations / 2} * 3 * 3600;
  std::tm middle{};
  ::localtime_r(&halfway, &middle);
  const std::string year = std::to_string(middle.tm_year + 1900);
  const std::string next_year = std::to_string(middle.tm_year + 1901);
  const auto with_year = [&](std::string sql) {
    for (const auto& [from, to] : {std::pair{"YEAR", year}, std::pair{"NEXT", next_year}}) {
      for (std::size_t at; (at = sql.find(from)) != std::string::npos;) sql.replace(at, 4, to);
    }
    return sql;
  };

  const struct {
    const char* name;
    std::vector<std::string> partshare;
    std::vector<std::string> sqlite;
  } pairs[] = {
      {"totals --period YEAR",
       {program, "totals", "--period", year},
       {"sqlite3", "-readonly", "-batch", "parthist.db", with_year(kTotalsSelect)}},
      {"export --kind monthly --period YEAR",
       {program, "export", "--kind", "monthly", "--period", year},
       {"sqlite3", "-readonly", "-batch", "-csv", "-header", "parthist.db",
        with_year(kExportSelect)}},
      {"export (all, for the scale)",
       {program, "export"},
       {"sqlite3", "-readonly", "-batch", "-csv", "-header", "parthist.db",
        "SELECT * FROM calculation AS c JOIN doctor AS d ON d.calculation = c.number ORDER BY "
        "c.number, d.doctor"}},
  };
  std::printf("YEAR: %s\n", year.c_str());
  std::printf("%-44s %9s %9s %9s %10s\n", "median of runs", "CPU, ms", "wall, ms", "peak, kB",
              "CPU ratio");
  for (const auto& pair : pairs) {
    const Measured ours = Median(pair.partshare, runs);
    const Measured theirs = Median(pair.sqlite, runs);
    std::printf("%-44s %9.1f %9.1f %9.0f %10.2f\n", (std::string("partshare ") + pair.name).c_str(),
                ours.cpu * 1e3, ours.seconds * 1e3, ours.peak_kb,
                theirs.cpu > 0 ? ours.cpu / theirs.cpu : 0.0);
    std::printf("%-44s %9.1f %9.1f %9.0f\n", "  sqlite3 SELECT of the same rows", theirs.cpu * 1e3,
                theirs.seconds * 1e3, theirs.peak_kb);
  }
  std::filesystem::current_path("/");
  return 0;
}
