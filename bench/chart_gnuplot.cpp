// The cost of a year's chart: `partshare chart --output year.FORM` beside what a user would do
// without it, gnuplot drawing the same figures (each doctor's share of the profit and profit,
// month by month, two panels, the names in a legend) at the same size, run the same way, their
// runs interleaved.
//
//   chart_gnuplot [runs, default 7]
//
// The history holds the twelve months of a year of nine doctors, made through the program's
// own recorder in a fresh folder (under /dev/shm where there is one). gnuplot reads the same
// figures from a data file written beforehand (a user would export them first; that is not
// counted), and draws with its cairo terminals: pngcairo 1600x1000, pdfcairo 29.7 x 21 cm (A4
// landscape), svg 1600x1000. The figures are the medians of the CPU time (user and system,
// from wait4), the wall-clock time and the peak memory (ru_maxrss) of each, and the ratios.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_history.h"
#include "history/history.h"
#include "model/month_names.h"

using namespace partshare;  // NOLINT(google-build-using-namespace)

namespace {

// gnuplot's script for `form`: the shares above, the profits below, as the chart has them.
std::string GnuplotScript(const std::string& form, const std::vector<std::string>& names) {
  std::string terminal = form == "png"   ? "pngcairo size 1600,1000 font 'DejaVu Sans,14'"
                         : form == "pdf" ? "pdfcairo size 29.7cm,21cm font 'DejaVu Sans,9'"
                                         : "svg size 1600,1000 font 'DejaVu Sans,14'";
  std::string script = "set terminal " + terminal + "\nset output 'gnuplot." + form +
                       "'\nset datafile separator '\\t'\nset key outside right top\n"
                       "set grid\nset xtics rotate by 0\nset multiplot layout 2,1 title "
                       "\"Each doctor's share of the profit: monthly calculations, 2026\"\n";
  const auto panel = [&](const std::string& title, int first_column) {
    script += "set title '" + title + "'\nplot ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) script += ", ";
      script += "'year.tsv' using 1:" + std::to_string(first_column + int(i)) +
                ":xtic(2) with linespoints dashtype " + std::to_string(i % 5 + 1) + " pointtype " +
                std::to_string(i + 4) + " title '" + names[i] + "'";
    }
    script += "\n";
  };
  panel("Share of the profit, percent", 3);
  panel("Profit", 3 + int(names.size()));
  return script + "unset multiplot\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  return bench::RunBenchmark([&] {
    const std::string program = bench::PartshareExecutable();
    const auto gnuplot = bench::FindTool("gnuplot");
    if (!gnuplot)
      throw std::runtime_error(
          "gnuplot is needed: apt-get install --no-install-recommends "
          "gnuplot-nox");
    const bench::HistoryFolder folder("partshare-bench-chart");
    std::filesystem::current_path(folder.path());

    // The year: each month recorded at noon on the third of the next, so that its label's
    // month is its period; the same figures into the data file gnuplot reads.
    std::ofstream data("year.tsv");
    std::vector<std::string> names;
    for (int m = 1; m <= 12; ++m) {
      // 3m + 1 is never a multiple of three: a month, not a quarter.
      const CalculationRecord record =
          bench::NineDoctors(3 * m + 1, std::string(kMonthNames[m - 1]), {"", "", ""});
      std::tm noon{};
      noon.tm_year = m == 12 ? 127 : 126;
      noon.tm_mon = m % 12;
      noon.tm_mday = 3;
      noon.tm_hour = 12;
      RecordCalculation(record, kHistoryFile, ::timegm(&noon));
      data << m << "\t2026-" << (m < 10 ? "0" : "") << m;
      for (int i = 1; i <= 9; ++i)
        data << '\t' << 100 * record.Results.ProfitShare[i] / record.Results.TotalProfit;
      for (int i = 1; i <= 9; ++i) data << '\t' << record.Results.Profit[i];
      data << '\n';
      if (m == 1)
        for (int i = 1; i <= 9; ++i)
          names.push_back(std::to_string(i) + " " + record.Settings.DoctorNames[i]);
    }
    data.close();

    std::printf("a year's chart of nine doctors (12 months), medians of %d runs\n", runs);
    std::printf("%-40s %9s %9s %9s\n", "", "CPU, ms", "wall, ms", "peak, kB");
    for (const std::string form : {"png", "pdf", "svg"}) {
      std::ofstream("chart." + form + ".gp") << GnuplotScript(form, names);
      const std::vector<std::string> ours = {program, "chart", "--output", "year." + form};
      const std::vector<std::string> theirs = {*gnuplot, "chart." + form + ".gp"};
      const bench::SideBySide m = bench::CompareCommands(ours, theirs, runs);
      const double cpu_ours = m.ours.cpu, cpu_theirs = m.theirs.cpu;
      const double peak_ours = m.ours.peak_kb, peak_theirs = m.theirs.peak_kb;
      std::printf("%-40s %9.1f %9.1f %9.0f\n", ("partshare chart --output year." + form).c_str(),
                  cpu_ours * 1e3, m.ours.seconds * 1e3, peak_ours);
      std::printf("%-40s %9.1f %9.1f %9.0f\n", ("gnuplot, " + form).c_str(), cpu_theirs * 1e3,
                  m.theirs.seconds * 1e3, peak_theirs);
      std::printf("%-40s %9.2f %9s %9.2f\n", "ratio (partshare / gnuplot)",
                  cpu_theirs > 0 ? cpu_ours / cpu_theirs : 0.0, "",
                  peak_theirs > 0 ? peak_ours / peak_theirs : 0.0);
      std::printf("%-40s %ju bytes against %ju\n", "file sizes",
                  static_cast<std::uintmax_t>(std::filesystem::file_size("year." + form)),
                  static_cast<std::uintmax_t>(std::filesystem::file_size("gnuplot." + form)));
    }
    std::filesystem::current_path("/");
  });
}
