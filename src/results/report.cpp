#include "results/report.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/boxes.h"
#include "console/console.h"
#include "console/numbers.h"
#include "console/print_channel.h"
#include "console/product.h"
#include "console/recovery.h"
#include "results/figures.h"
#include "results/results_file.h"
#include "settings/settings.h"

namespace partshare {

namespace {

// Each printed line is one recovery step, so a line retried after a fault is made again from
// its start.
void PrintLine(Console& console, const std::string& line) {
  console.recovery().Step([&] { console.printer().PrinterPrintText(line, true); });
}

// The report, from its head to the end of the print job. Raises PrintingGivenUp when the
// user gives up at a fault.
void SendReport(Console& console, const ReportLines& report) {
  console.recovery().Step([&] {
    console.printer().BeginReport();
    console.printer().NameReport(report.title);
  });
  std::size_t k = 0;
  for (; k < kReportHeadLines; ++k) PrintLine(console, report.lines[k]);

  console.PlaceCursor(12, 32);
  console.SetColour(16, 11);
  console.PrintText("*** Printing ***", true);
  // Shown now: nothing waits for input while the report is sent, which would show it.
  console.Present();

  for (; k < kReportTotalsLine; ++k) PrintLine(console, report.lines[k]);
  // From the totals on, a fault's message starts at row 6.
  console.PlaceCursor(6, 1);
  for (; k < report.lines.size(); ++k) PrintLine(console, report.lines[k]);
  for (int blank = 0; blank < report.padding_lines; ++blank) PrintLine(console, "");
  console.recovery().Step([&] { console.printer().EndReport(); });
}

// A printed line being made: blanks up to a column, and a line of its own when the text
// already stands beyond it, as the printer channel tabs.
class LineMaker {
 public:
  explicit LineMaker(std::vector<std::string>& lines) : lines_(lines) {}
  LineMaker& TabTo(std::size_t column) {
    if (line_.size() + 1 > column) End();
    line_.append(column - 1 - line_.size(), ' ');
    return *this;
  }
  LineMaker& Text(std::string_view text) {
    line_ += text;
    return *this;
  }
  void End() {
    lines_.push_back(std::move(line_));
    line_.clear();
  }

 private:
  std::vector<std::string>& lines_;
  std::string line_;
};

}  // namespace

ReportLines MakeReportLines(int doctor_count, const NumberedList<std::string>& names,
                            const PeriodResults& results) {
  ReportLines report;
  report.title = "RESULTS FOR " + results.ReportLabel;
  std::vector<std::string>& lines = report.lines;
  LineMaker line(lines);
  line.End();
  line.End();
  line.TabTo(30).Text(kVersionedName).End();
  for (int k = 0; k < 3; ++k) line.End();
  line.Text(report.title).End();
  line.End();
  const auto total = [&](std::string_view label, double amount) {
    line.Text(label).TabTo(30).Text(FormatWithPattern(kMoneyPattern, amount)).End();
  };
  total("TOTAL PAYMENTS ", results.TotalPayments);
  total("TOTAL EXPENSES", results.AdjustedExpenses);
  total("TOTAL PROFIT(LOSS) ", results.TotalProfit);
  line.End();

  // One line of a doctor's block: the label at `column`, the figure at column 40.
  const auto figure = [&](std::size_t column, std::string_view label, std::string_view pattern,
                          double value, std::string_view after = "") {
    line.TabTo(column).Text(label).TabTo(40).Text(FormatWithPattern(pattern, value)).Text(after);
    line.End();
  };
  const double divisor = PercentDivisor(results.AdjustedExpenses);
  for (int i = 1; i <= doctor_count; ++i) {
    line.Text("Dr. " + names[i]).End();
    figure(5, "SHARE OF EXPENSES", kMoneyPattern, results.ExpenseShare[i]);
    figure(7, "PERCENT OF EXPENSES", kPercentPattern, PercentOf(results.ExpenseShare[i], divisor),
           "%");
    figure(5, "ACTUAL PROFIT(LOSS)", kMoneyPattern, results.Profit[i]);
    figure(5, "SHARE OF PROFIT", kMoneyPattern, results.ProfitShare[i]);
  }
  // Fewer than six doctors are filled out to a page (no page eject is ever sent).
  if (doctor_count < 6) report.padding_lines = 53 - 4 * doctor_count;
  return report;
}

void PrintResults(Console& console) {
  Recovery& recovery = console.recovery();
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  const PracticeSettings settings = LoadSettings(console);
  recovery.SetErrorRecovery(RecoveryMode::kOff);
  recovery.SetErrorRecovery(RecoveryMode::kSkip);
  PrintResults(console, settings, ReadResultsFile(console, settings.DoctorCount));
}

void PrintResults(Console& console, const PracticeSettings& settings,
                  const PeriodResults& results) {
  Recovery& recovery = console.recovery();
  console.ClearScreen();
  recovery.SetErrorRecovery(RecoveryMode::kOff);
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  console.SetColour(0, 11);
  console.ClearScreen();
  console.PlaceCursor(1, 1);
  // Handed over but not printed yet: said instead of the completion box.
  const auto say_queued = [&](std::string_view queued) {
    console.PrintLines(queued);
    console.PrintText("PRESS ANY KEY", true);
    console.ReadKeyPress();
    console.ClearScreen();
  };
  try {
    SendReport(console, MakeReportLines(settings.DoctorCount, settings.DoctorNames, results));
  } catch (const PrintingGivenUp&) {
    // A report handed over before the fault may have printed meanwhile, or still be on its
    // way: only one that cannot print is said not to be printed.
    const ReportFate fate = console.printer().AbandonReport();
    if (fate.kind == ReportFate::Kind::kQueued) return say_queued(fate.queued);
    if (fate.kind == ReportFate::Kind::kNotPrinted) {
      // Below the fault's messages, in the colours in force.
      console.PrintText("THE REPORT WAS NOT PRINTED. PRESS ANY KEY", true);
      console.ReadKeyPress();
      console.ClearScreen();
      return;
    }
  } catch (const PrintJobQueued& queued) {
    return say_queued(queued.what());
  }

  console.SelectTextMode();
  DrawNoticeBox(console, 3);
  console.PlaceCursor(9, 32);
  console.PrintText("PRINTING COMPLETE", true);
  console.PlaceCursor(14, 31);
  console.PrintText("** PRESS ANY KEY **", true);
  // The whole key press, so that no half of a key without a character is left behind.
  console.ReadKeyPress();
  console.ClearScreen();
}

}  // namespace partshare
