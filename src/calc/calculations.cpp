/*
 * Runs the monthly and the yearly calculation through one shared sequence; the two differ only in
 * the arguments they pass. The settings are read once, before anything is typed, and that same
 * copy names the doctors for the figures entry and then goes on to ComputeProfitShares. The typed
 * label follows the same path, heading the entry screens and labelling the results.
 */
#include "calc/calculations.h"

#include <string>
#include <string_view>

#include "calc/calculation_steps.h"
#include "calc/figures_entry.h"
#include "calc/profit_shares.h"
#include "console/boxes.h"
#include "console/line_entry.h"
#include "console/numbers.h"
#include "console/recovery.h"

namespace partshare {

void BeginCalculationScreen(Console& console) {
  console.ClearScreen();
  console.SetColour(15, 12);
  // Clearing again once the colours are set spreads the new background over the whole screen.
  console.ClearScreen();
  TitleBanner(console, 2);
}

PracticeSettings LoadCalculationSettings(Console& console) {
  Recovery& recovery = console.recovery();
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  PracticeSettings settings = LoadSettings(console);
  recovery.SetErrorRecovery(RecoveryMode::kOff);
  return settings;
}

namespace {

// The monthly and the yearly calculation: one period, named by the user.
void RunOnePeriodCalculation(Console& console, WindowKit& kit, std::string_view title,
                             std::optional<int> title_cursor, std::string_view prompt,
                             bool upper_case_label, int deductions_heading_column,
                             CalculationKind kind) {
  BeginCalculationScreen(console);
  const PracticeSettings settings = LoadCalculationSettings(console);

  console.PlaceCursor(5, 29, title_cursor);
  console.PrintText(title, true);
  console.LineEnd();
  const std::string typed = PromptedText(console, prompt);
  // For the monthly run "march" becomes "MARCH"; a typed year keeps its case.
  const std::string label = upper_case_label ? UpperCase(typed) : typed;
  console.ClearScreen();

  const PeriodFigures figures =
      EnterPeriodFigures(console, label, deductions_heading_column, settings.DoctorNames);
  // The totals go in ready summed, while the complete figures travel beside them in the entered
  // record, which is stored with the history.
  ComputeProfitShares(console, kit, settings, label, figures.SalaryTotal, figures.AdjustedExpenses,
                      figures.Salaries, {kind, figures, {}, 0});
}

}  // namespace

void RunMonthlyCalculation(Console& console, WindowKit& kit) {
  RunOnePeriodCalculation(console, kit, "*** MONTHLY RESULTS ***", std::nullopt,
                          "              MONTH FOR REPORT ", true, 30, CalculationKind::kMonthly);
}

void RunYearlyCalculation(Console& console, WindowKit& kit) {
  RunOnePeriodCalculation(console, kit, "*** YEARLY RESULTS ***", 0, "   YEAR FOR REPORT ", false,
                          33, CalculationKind::kYearly);
}

}  // namespace partshare
