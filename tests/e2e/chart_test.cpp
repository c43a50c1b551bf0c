// The chart of the real program: on an 80x25 terminal its text chart fits without a line
// wrapping; without the drawing libraries a drawn chart is one line and no file.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "history/history.h"
#include "model/month_names.h"
#include "program_screens.h"
#include "pty_terminal.h"
#include "support/test_support.h"

namespace partshare::e2e {
namespace {

namespace fs = std::filesystem;

// A year of months of three doctors, the second renamed in July, into `folder`'s history.
void RecordYear(const TemporaryFolder& folder) {
  for (int m = 1; m <= 12; ++m) {
    CalculationRecord record;
    record.Settings.DoctorCount = 3;
    record.Settings.DoctorNames = {"ADAMS", m < 7 ? "BAKER" : "M\x9aLLER", "CLARK"};
    record.Payments = NumberedList<double>(3, 0.0);
    record.Results = PeriodResults::ForDoctors(3);
    record.Results.ReportLabel = kMonthNames[m - 1];
    for (int i = 1; i <= 3; ++i) {
      record.Results.Profit.at(i) = 10000 + 1500.25 * i * (m % 4 + 1);
      record.Results.ProfitShare.at(i) = record.Results.Profit[i];
      record.Results.TotalProfit += record.Results.Profit[i];
    }
    // Recorded at noon on the third of the next month: the label's month is the period.
    RecordCalculation(record, (folder.path() / kHistoryFile).string(),
                      testing::Noon(m == 12 ? 2027 : 2026, m % 12 + 1, 3));
  }
}

// The display width of a UTF-8 line (every character here takes one column).
std::size_t Columns(const std::string& utf8) {
  std::size_t columns = 0;
  for (char ch : utf8) columns += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return columns;
}

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(ChartCommand, OnAnEightyColumnTerminalNoLineWraps) {
  TemporaryFolder folder("partshare-chart");
  RecordYear(folder);
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    PtyOptions options;
    options.argv = {ProgramPath(), "chart"};
    options.directory = folder.string();
    options.environment = {{"LANG", locale}};
    PtyTerminal t(options);
    ASSERT_EQ(t.WaitExit(), ExitedWith(0)) << t.Dump();
    // The lines the program wrote, each as the terminal got it (its line ends made CR LF).
    std::vector<std::string> lines;
    const std::string& out = t.Output();
    for (std::size_t at = 0, end; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(out.substr(at, end - at));
    ASSERT_GT(lines.size(), 40u) << out;
    EXPECT_NE(out.find(locale == std::string("C") ? "#####" : "\u2588\u2588\u2588\u2588"),
              std::string::npos);
    for (const std::string& line : lines) EXPECT_LT(Columns(line), 80u) << line;
    // Each line on a row of its own: the screen's last 24 rows are the last 24 lines.
    for (int row = 1; row <= 24; ++row)
      EXPECT_EQ(Trimmed(t.RowText(row)), Trimmed(lines[lines.size() - 24 + std::size_t(row) - 1]))
          << row << "\n"
          << t.Dump();
    EXPECT_NE(out.find("2 BAKER / M\u00dcLLER"), std::string::npos);
  }
}

TEST(ChartCommand, WithoutPangocairoADrawnChartIsOneLineAndNoFile) {
  TemporaryFolder folder("partshare-chart");
  RecordYear(folder);
  std::string settings;
  for (const auto& [name, value] :
       WithShim({{"PARTSHARE_SHIM_NO_LIBRARY", "libpangocairo-1.0.so.0"}}))
    settings += name + "='" + value + "' ";
  const PlainRun run =
      RunWithoutTerminal({"/bin/sh", "-c",
                          "cd '" + folder.string() + "' && " + settings + "exec '" + ProgramPath() +
                              "' chart --output year.pdf"});
  EXPECT_EQ(run.exit, ExitedWith(1));
  EXPECT_EQ(run.err,
            "partshare: charts and PDF files need libpangocairo-1.0-0: apt-get install "
            "libpangocairo-1.0-0\n");
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder.path()), {}),
            std::vector<fs::path>{folder.path() / kHistoryFile});
}

}  // namespace
}  // namespace partshare::e2e
