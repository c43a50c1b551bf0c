// The cost of a report's PDF: `partshare show 1 --output report.pdf` beside what a user would
// do without it, `partshare show 1 | enscript | ps2pdf` (the same text in Courier), run the
// same way, their runs interleaved.
//
//   report_pdf [runs, default 7]
//
// The history holds one calculation of nine doctors, made through the program's own recorder
// in a fresh folder (under /dev/shm where there is one). The figures are the medians of the
// CPU time (user and system of the whole pipeline, from wait4), the wall-clock time and the
// peak memory (ru_maxrss: the largest of the pipeline's programs) of each, and the ratios.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_history.h"
#include "history/history.h"

using namespace partshare;  // NOLINT(google-build-using-namespace)

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  return bench::RunBenchmark([&] {
    const std::string program = bench::PartshareExecutable();
    const auto enscript = bench::FindTool("enscript");
    const auto ps2pdf = bench::FindTool("ps2pdf");
    if (!enscript || !ps2pdf)
      throw std::runtime_error(
          "enscript and ps2pdf are needed: apt-get install --no-install-recommends enscript "
          "ghostscript");
    const bench::HistoryFolder folder("partshare-bench-pdf");
    std::filesystem::current_path(folder.path());
    RecordCalculation(bench::NineDoctors(1, "JUNE", {"", "", ""}), kHistoryFile);

    const std::vector<std::string> ours = {program,      "show",    "1", "--output",
                                           "report.pdf", "--paper", "a4"};
    const std::vector<std::string> theirs = {"/bin/sh", "-c",
                                             "'" + program + "' show 1 | " + *enscript +
                                                 " -q -B -M A4 -f Courier10 -p - | " + *ps2pdf +
                                                 " - enscript.pdf"};
    const bench::SideBySide m = bench::CompareCommands(ours, theirs, runs);
    const double cpu_ours = m.ours.cpu, cpu_theirs = m.theirs.cpu;
    const double peak_ours = m.ours.peak_kb, peak_theirs = m.theirs.peak_kb;
    std::printf("a report of nine doctors as a PDF, medians of %d runs\n", runs);
    std::printf("%-44s %9s %9s %9s\n", "", "CPU, ms", "wall, ms", "peak, kB");
    std::printf("%-44s %9.1f %9.1f %9.0f\n", "partshare show 1 --output report.pdf", cpu_ours * 1e3,
                m.ours.seconds * 1e3, peak_ours);
    std::printf("%-44s %9.1f %9.1f %9.0f\n", "partshare show 1 | enscript | ps2pdf",
                cpu_theirs * 1e3, m.theirs.seconds * 1e3, peak_theirs);
    std::printf("%-44s %9.2f %9s %9.2f\n", "ratio (partshare / enscript and ps2pdf)",
                cpu_theirs > 0 ? cpu_ours / cpu_theirs : 0.0, "",
                peak_theirs > 0 ? peak_ours / peak_theirs : 0.0);
    std::printf("PDF sizes: %ju bytes against %ju\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size("report.pdf")),
                static_cast<std::uintmax_t>(std::filesystem::file_size("enscript.pdf")));
    std::filesystem::current_path("/");
  });
}
