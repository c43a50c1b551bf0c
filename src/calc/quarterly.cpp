#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "calc/calculation_steps.h"
#include "calc/calculations.h"
#include "calc/figures_entry.h"
#include "calc/profit_shares.h"
#include "console/boxes.h"
#include "console/kit/window_kit.h"
#include "console/kit/yes_no_dialog.h"
#include "console/line_entry.h"
#include "console/numbers.h"
#include "model/month_names.h"

namespace partshare {

namespace {

using QuarterHeadings = std::array<std::string, 3>;

// The beginning month and the two after it, the year coming round after DECEMBER; nothing
// when `typed` is not one of the twelve names, compared whole after upper-casing.
std::optional<QuarterHeadings> HeadingsFor(std::string_view typed) {
  const std::string month = UpperCase(typed);
  for (std::size_t m = 0; m < kMonthNames.size(); ++m) {
    if (month != kMonthNames[m]) continue;
    QuarterHeadings headings;
    for (std::size_t k = 0; k < 3; ++k) headings[k] = kMonthNames[(m + k) % 12];
    return headings;
  }
  return std::nullopt;
}

void ShowMonthsOnlyWarning(Console& console) {
  console.Beep();
  DrawWrongEntryBox(console, "MONTHS ONLY", 34);
  console.PlaceCursor(14, 34);
  console.SetColour(15, 4);
  console.PrintText("BE CAREFUL!", true);
  // A key ends the pause early and is the first one typed at the next prompt.
  console.Pause(2);
  console.SetColour(15, 12);
  console.ClearScreen();
}

QuarterHeadings AskBeginningMonth(Console& console) {
  for (;;) {
    console.LineEnd();
    console.PlaceCursor(5, 28, 0);
    console.PrintText("*** QUARTERLY RESULTS ***", true);
    console.LineEnd();
    if (auto headings = HeadingsFor(PromptedText(console, "BEGINNING MONTH OF REPORT "))) {
      return *headings;
    }
    ShowMonthsOnlyWarning(console);
  }
}

}  // namespace

void RunQuarterlyCalculation(Console& console, WindowKit& kit) {
  BeginCalculationScreen(console);
  const PracticeSettings settings = LoadCalculationSettings(console);
  QuarterHeadings headings = AskBeginningMonth(console);
  // The month matched, 1 to 12, which the history keeps in both modes.
  const int beginning_month =
      static_cast<int>(std::find(kMonthNames.begin(), kMonthNames.end(), headings[0]) -
                       kMonthNames.begin()) +
      1;

  kit.InitWindows(4);
  console.ClearScreen();
  const YesNoAnswer by_months =
      AskYesNoInWindow(kit, "Calculate by individual months? YES OR NO ", 9, YesButton::kLeft);
  console.PlaceCursor(21, 1);
  int period_count = 0;
  if (by_months == YesNoAnswer::kYes) {
    period_count = 3;
  } else if (by_months == YesNoAnswer::kNo) {
    period_count = 1;
    headings[0] = "QUARTER";
  } else {
    // Not an abort: the payments are still asked for, with every figure 0.
    console.PrintText(kLeftWithoutChoice, true);
  }

  QuarterSums sums;
  sums.Salaries = NumberedList<MoneyAmount>(settings.DoctorCount, 0.0);
  EnteredFigures entered{CalculationKind::kQuarterly, {}, {}, beginning_month};
  for (int q = 0; q < period_count; ++q) {
    console.ClearScreen();
    const std::string& heading = headings[std::size_t(q)];
    entered.Periods.push_back(
        {heading, EnterPeriodFigures(console, heading, 33, settings.DoctorNames,
                                     DeductionsCursor::kHidden)});
    sums.Add(entered.Periods.back().Figures);
  }
  // What the engine is given, as one period's figures.
  PeriodFigures& total = entered.Figures;
  total.TotalExpenses = sums.TotalExpenses;
  total.Salaries = sums.Salaries;
  total.SalaryTotal = sums.SalaryTotal();
  total.BonusPayments = sums.BonusPayments;
  total.PatientRefunds = sums.PatientRefunds;
  total.OtherDeductibleExpenses = sums.OtherDeductibleExpenses;
  total.AdjustedExpenses = sums.AdjustedExpenses();
  ComputeProfitShares(console, kit, settings, "Quarter", total.SalaryTotal, total.AdjustedExpenses,
                      total.Salaries, entered);
}

}  // namespace partshare
