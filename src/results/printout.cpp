#include "results/printout.h"

#include <string>

#include "console/boxes.h"
#include "console/console.h"
#include "console/printer.h"
#include "console/product.h"
#include "console/recovery.h"
#include "results/figures.h"
#include "results/results_file.h"
#include "settings/settings.h"

namespace partshare {

namespace {

// Each printed line is one recovery step, so a line retried after a fault is made again from
// its start.
template <class F>
void PrintLine(Console& console, F&& make) {
  console.recovery().Step([&] { make(console.printer()); });
}

void PrintEmptyLines(Console& console, int count) {
  for (int k = 0; k < count; ++k) PrintLine(console, [](Printer& p) { p.PrinterLineEnd(); });
}

void PrintTotal(Console& console, std::string_view label, double amount) {
  PrintLine(console, [&](Printer& p) {
    p.PrinterPrintText(label);
    p.PrinterTabTo(30);
    p.PrinterPrintWithPattern(kMoneyPattern, amount, true);
  });
}

// One line of a doctor's block: the label at `column`, the figure at column 40.
void PrintFigure(Console& console, int column, std::string_view label, std::string_view pattern,
                 double value, std::string_view after = "") {
  PrintLine(console, [&](Printer& p) {
    p.PrinterTabTo(column);
    p.PrinterPrintText(label);
    p.PrinterTabTo(40);
    p.PrinterPrintWithPattern(pattern, value);
    p.PrinterPrintText(after, true);
  });
}

// The report, from its head to the end of the print job. Raises PrintingGivenUp when the
// user gives up at a fault.
void SendReport(Console& console, const PracticeSettings& settings, const PeriodResults& results) {
  const int n = settings.DoctorCount;
  console.recovery().Step([&] {
    console.printer().BeginReport();
    console.printer().NameReport("RESULTS FOR " + results.ReportLabel);
  });
  PrintEmptyLines(console, 2);
  PrintLine(console, [](Printer& p) {
    p.PrinterTabTo(30);
    p.PrinterPrintText(kVersionedName, true);
  });

  console.PlaceCursor(12, 32);
  console.SetColour(16, 11);
  console.PrintText("*** Printing ***", true);
  // Shown now: nothing waits for input while the report is sent, which would show it.
  console.Present();

  PrintEmptyLines(console, 3);
  PrintLine(console,
            [&](Printer& p) { p.PrinterPrintText("RESULTS FOR " + results.ReportLabel, true); });
  PrintEmptyLines(console, 1);
  // From the totals on, a fault's message starts at row 6.
  console.PlaceCursor(6, 1);
  PrintTotal(console, "TOTAL PAYMENTS ", results.TotalPayments);
  PrintTotal(console, "TOTAL EXPENSES", results.AdjustedExpenses);
  PrintTotal(console, "TOTAL PROFIT(LOSS) ", results.TotalProfit);
  PrintEmptyLines(console, 1);

  const double divisor = PercentDivisor(results.AdjustedExpenses);
  for (int i = 1; i <= n; ++i) {
    PrintLine(console,
              [&](Printer& p) { p.PrinterPrintText("Dr. " + settings.DoctorNames[i], true); });
    PrintFigure(console, 5, "SHARE OF EXPENSES", kMoneyPattern, results.ExpenseShare[i]);
    PrintFigure(console, 7, "PERCENT OF EXPENSES", kPercentPattern,
                PercentOf(results.ExpenseShare[i], divisor), "%");
    PrintFigure(console, 5, "ACTUAL PROFIT(LOSS)", kMoneyPattern, results.Profit[i]);
    PrintFigure(console, 5, "SHARE OF PROFIT", kMoneyPattern, results.ProfitShare[i]);
  }
  // Fewer than six doctors are filled out to a page (no page eject is ever sent).
  if (n < 6) PrintEmptyLines(console, 53 - 4 * n);
  console.recovery().Step([&] { console.printer().EndReport(); });
}

}  // namespace

void PrintResults(Console& console) {
  Recovery& recovery = console.recovery();
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  const PracticeSettings settings = LoadSettings(console);
  recovery.SetErrorRecovery(RecoveryMode::kOff);
  recovery.SetErrorRecovery(RecoveryMode::kSkip);
  const PeriodResults results = ReadResultsFile(console, settings.DoctorCount);

  console.ClearScreen();
  recovery.SetErrorRecovery(RecoveryMode::kOff);
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  console.SetColour(0, 11);
  console.ClearScreen();
  console.PlaceCursor(1, 1);
  try {
    SendReport(console, settings, results);
  } catch (const PrintingGivenUp&) {
    console.printer().AbandonReport();
    // Below the fault's messages, in the colours in force.
    console.PrintText("THE REPORT WAS NOT PRINTED. PRESS ANY KEY", true);
    console.ReadKeyPress();
    console.ClearScreen();
    return;
  } catch (const PrintJobQueued& queued) {
    // Handed over, but not printed yet: said instead of the completion box.
    std::string_view text = queued.what();
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      console.PrintText(text.substr(0, end), true);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    console.PrintText("PRESS ANY KEY", true);
    console.ReadKeyPress();
    console.ClearScreen();
    return;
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
