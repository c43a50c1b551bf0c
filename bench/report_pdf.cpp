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
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string folder = (base / "partshare-bench-pdf-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no scratch folder");
    std::filesystem::current_path(folder);
    RecordCalculation(bench::NineDoctors(1, "JUNE", {"", "", ""}), kHistoryFile);

    const std::vector<std::string> ours = {program,      "show",    "1", "--output",
                                           "report.pdf", "--paper", "a4"};
    const std::vector<std::string> theirs = {"/bin/sh", "-c",
                                             "'" + program + "' show 1 | " + *enscript +
                                                 " -q -B -M A4 -f Courier10 -p - | " + *ps2pdf +
                                                 " - enscript.pdf"};
    std::vector<double> cpu[2], seconds[2], peak[2];
    for (int r = 0; r < runs; ++r) {
      for (int k = 0; k < 2; ++k) {
        const bench::CommandFigures m = bench::RunCommand(k == 0 ? ours : theirs);
        cpu[k].push_back(m.cpu);
        seconds[k].push_back(m.seconds);
        peak[k].push_back(m.peak_kb);
      }
    }
    const double cpu_ours = bench::Median(cpu[0]), cpu_theirs = bench::Median(cpu[1]);
    const double peak_ours = bench::Median(peak[0]), peak_theirs = bench::Median(peak[1]);
    std::printf("a report of nine doctors as a PDF, medians of %d runs\n", runs);
    std::printf("%-44s %9s %9s %9s\n", "", "CPU, ms", "wall, ms", "peak, kB");
    std::printf("%-44s %9.1f %9.1f %9.0f\n", "partshare show 1 --output report.pdf", cpu_ours * 1e3,
                bench::Median(seconds[0]) * 1e3, peak_ours);
    std::printf("%-44s %9.1f %9.1f %9.0f\n", "partshare show 1 | enscript | ps2pdf",
                cpu_theirs * 1e3, bench::Median(seconds[1]) * 1e3, peak_theirs);
    std::printf("%-44s %9.2f %9s %9.2f\n", "ratio (partshare / enscript and ps2pdf)",
                cpu_theirs > 0 ? cpu_ours / cpu_theirs : 0.0, "",
                peak_theirs > 0 ? peak_ours / peak_theirs : 0.0);
    std::printf("PDF sizes: %ju bytes against %ju\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size("report.pdf")),
                static_cast<std::uintmax_t>(std::filesystem::file_size("enscript.pdf")));
    std::filesystem::current_path("/");
    if (std::getenv("PARTSHARE_BENCH_KEEP") == nullptr) std::filesystem::remove_all(folder);
  });
}
