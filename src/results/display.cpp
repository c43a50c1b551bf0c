/*
 * Shows a period's results on the console and offers to print them. Both entry points paint the
 * screen, put skip recovery in force and hand one settings object and one results object to the
 * same routine, which draws the totals, the doctors' blocks and the question. They differ in where
 * the figures come from: one loads the settings and then the results file, the other takes both
 * from its caller. A yes passes those same two objects on to the printout, so the files are not
 * read again in between.
 */
#include "results/display.h"

#include <cmath>
#include <string>

#include "console/boxes.h"
#include "console/console.h"
#include "console/kit/window_kit.h"
#include "console/kit/yes_no_dialog.h"
#include "console/numbers.h"
#include "console/recovery.h"
#include "results/figures.h"
#include "results/report.h"
#include "results/results_file.h"
#include "settings/settings.h"

namespace partshare {

namespace {

void ShowTotal(Console& console, int row, std::string_view label, double amount) {
  console.PlaceCursor(row, 10);
  console.PrintText(label);
  console.PlaceCursor(row, 40);
  PrintWithPattern(console, kMoneyPattern, amount, true);
}

// One line of a doctor's block: the label at `column`, the figure at column 40.
void ShowFigure(Console& console, int column, std::string_view label, std::string_view pattern,
                double value, std::string_view after = "") {
  console.TabTo(column);
  console.PrintText(label);
  console.TabTo(40);
  // The final flag ends the line, so it goes to whichever part is printed last: the figure itself,
  // or the text after it, as in "25.0%".
  if (after.empty()) {
    PrintWithPattern(console, pattern, value, true);
  } else {
    PrintWithPattern(console, pattern, value, false);
    console.PrintText(after, true);
  }
}

// The new page starts `empty_lines` rows down, which leaves the cursor where the next doctor's
// block begins.
void PauseBetweenPages(Console& console, int row, int empty_lines) {
  console.PlaceCursor(row, 69);
  console.PrintText("PAUSING...", true);
  console.Pause(5);
  console.ClearScreen();
  for (int k = 0; k < empty_lines; ++k) console.LineEnd();
}

// The whole screen takes background 9.
void BeginResultsScreen(Console& console) {
  console.ClearScreen();
  console.SetColour(15, 9);
  console.ClearScreen();
}

// The screen from the banner on, then the print question; `results` for the doctors of
// `settings`.
void ShowResultsOnScreen(Console& console, WindowKit& kit, const PracticeSettings& settings,
                         const PeriodResults& results) {
  const int n = settings.DoctorCount;
  TitleBanner(console, 3);
  console.PlaceCursor(6, 1);
  console.PrintText("RESULTS FOR " + results.ReportLabel, true);
  ShowTotal(console, 7, "TOTAL PAYMENTS ", results.TotalPayments);
  ShowTotal(console, 8, "TOTAL EXPENSES", results.AdjustedExpenses);
  ShowTotal(console, 9, "TOTAL PROFIT(LOSS) ", results.TotalProfit);
  // The totals end on row 9, so this leaves row 10 blank and the first doctor starts on row 11.
  console.LineEnd();

  RisingTone(console);
  // With expenses of 10,000 a share of 2,500 shows as 25.0; with expenses of exactly 0 the divisor
  // is 100 and the share shows unchanged.
  const double divisor = PercentDivisor(results.AdjustedExpenses);

  // Doctors count from 1, so the names and each array of figures must reach index n.
  for (int i = 1; i <= n; ++i) {
    console.PrintText("Dr. " + settings.DoctorNames[i], true);
    ShowFigure(console, 5, "SHARE OF EXPENSES", kMoneyPattern, results.ExpenseShare[i]);
    ShowFigure(console, 7, "PERCENT OF EXPENSES", kPercentPattern,
               PercentOf(results.ExpenseShare[i], divisor), "%");
    ShowFigure(console, 5, "ACTUAL PROFIT(LOSS)", kMoneyPattern, results.Profit[i]);
    ShowFigure(console, 5, "SHARE OF PROFIT", kMoneyPattern, results.ProfitShare[i]);
    // Three doctors fill a page (the third scrolls it up by two lines), four the next.
    if (n > 3 && i == 3) PauseBetweenPages(console, 23, 3);
    // Nine doctors come out as 1 to 3, 4 to 7, then 8 and 9. The second page's 3 empty lines and 4
    // x 5 doctor lines take 23 rows, hence the notice on row 24.
    if (n > 3 && i == 7) PauseBetweenPages(console, 24, 5);
  }

  console.PlaceCursor(23, 60);
  console.SetColour(14, 9);
  console.PrintText("PRESS ANY KEY ...", true);
  // The whole key press, so that no half of a key without a character is left behind.
  console.ReadKeyPress();
  console.ClearScreen();

  kit.InitWindows(4);
  console.ClearScreen();
  const YesNoAnswer answer =
      AskYesNoInWindow(kit, " PRINT RESULTS?    YES OR NO ", 1, YesButton::kRight);

  console.PlaceCursor(21, 1);
  // A plain no falls through both branches and prints nothing.
  if (answer == YesNoAnswer::kNoChoice) {
    console.PrintText(kLeftWithoutChoice, true);
  } else if (answer == YesNoAnswer::kYes) {
    PrintResults(console, settings, results);
  }
}

}  // namespace

void ShowResults(Console& console, WindowKit& kit) {
  BeginResultsScreen(console);
  Recovery& recovery = console.recovery();
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  const PracticeSettings settings = LoadSettings(console);
  recovery.SetErrorRecovery(RecoveryMode::kOff);
  recovery.SetErrorRecovery(RecoveryMode::kSkip);
  // The settings must be loaded first, as the doctor count tells the reader how many doctors to
  // expect.
  ShowResultsOnScreen(console, kit, settings, ReadResultsFile(console, settings.DoctorCount));
}

void ShowResults(Console& console, WindowKit& kit, const PracticeSettings& settings,
                 const PeriodResults& results) {
  BeginResultsScreen(console);
  console.recovery().SetErrorRecovery(RecoveryMode::kSkip);
  ShowResultsOnScreen(console, kit, settings, results);
}

}  // namespace partshare
