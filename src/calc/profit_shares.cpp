#include "calc/profit_shares.h"

#include <filesystem>
#include <string>

#include "calc/engine.h"
#include "calc/period_figures.h"
#include "console/console.h"
#include "console/line_entry.h"
#include "console/recovery.h"
#include "results/display.h"
#include "settings/settings.h"

namespace partshare {

namespace {

// The skip-and-continue recovery passes over a failed save without a word, and the display
// then shows what partend.dat held before: said here first, so that those figures are never
// taken for this calculation's.
void ReportUnsavedResults(Console& console, const ErrorCondition& failure) {
  console.ClearScreen();
  console.Beep();
  console.PlaceCursor(8, 1, 0);
  console.SetColour(15, 4);
  console.PrintText(" THE RESULTS OF THIS CALCULATION COULD NOT BE SAVED ", true);
  console.SetColour(1, 11);
  console.LineEnd();
  console.PrintText(failure.Explained(), true);
  // The folder too: where the new file could not be made, or the old one replaced.
  std::error_code unknown;
  const std::filesystem::path folder = std::filesystem::current_path(unknown);
  console.PrintText(
      "when " + failure.place() + (unknown ? "" : " in the folder " + folder.string()), true);
  console.LineEnd();
  console.PrintText("THE RESULTS SHOWN NEXT ARE THOSE SAVED BEFORE, NOT THESE.", true);
  console.LineEnd();
  console.PrintText("PRESS ANY KEY", true);
  console.ReadKeyPress();
}

}  // namespace

void ComputeProfitShares(Console& console, WindowKit& kit, std::string_view report_label,
                         MoneyAmount salary_total, MoneyAmount adjusted_expenses,
                         const NumberedList<MoneyAmount>& salaries) {
  console.ClearScreen();
  console.recovery().SetErrorRecovery(RecoveryMode::kSkip);
  console.ClearScreen();
  const PracticeSettings settings = LoadSettings(console);
  const int n = settings.DoctorCount;

  NumberedList<MoneyAmount> payments(n, 0.0);
  for (;;) {
    console.SetColour(1, 11);
    console.ClearScreen();
    console.PlaceCursor(3, 30);
    console.PrintText(" PAYMENTS TO DOCTORS");
    console.PlaceCursor(4, 30);
    console.PrintText(std::string(21, '-'));
    int row = 8;
    for (int i = 1; i <= n; ++i) {
      console.PlaceCursor(row, 1);
      console.PrintText("PAYMENTS TO Dr. " + settings.DoctorNames[i] + "  ");
      console.PlaceCursor(row, 45, 1);
      console.SetColour(11, 1);
      console.PrintText(Console::Blanks(10));
      console.PlaceCursor(row, 45, 1, 6, 7);
      console.SetColour(14, 11);
      const std::string typed = LineEntry(console, "", false);
      console.SetColour(1, 11);
      payments.at(i) = ParseMoneyEntry(typed);
      row += 4;
      // Four doctors fill the first page; the rest go on a second one, from row 4.
      if (i == 4) {
        console.ClearScreen();
        row = 4;
      }
    }
    if (!AskToReEnter(console, 0)) break;
    console.ClearScreen();
    payments.Fill(0.0);
  }

  // The payments' sum is taken in the computation, in doctor order as they were typed.
  PeriodResults results = ComputePeriodResults(settings.EqualSharePercent, adjusted_expenses,
                                               salary_total, salaries, payments);
  results.ReportLabel = std::string(report_label);
  if (const std::optional<ErrorCondition> failure = WriteResultsFile(console, results))
    ReportUnsavedResults(console, *failure);
  ShowResults(console, kit);
}

}  // namespace partshare
