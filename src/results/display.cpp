#include "results/display.h"

#include <cmath>
#include <string>

#include "console/boxes.h"
#include "console/console.h"
#include "console/kit/window_kit.h"
#include "console/numbers.h"
#include "console/recovery.h"
#include "results/figures.h"
#include "results/printout.h"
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
  if (after.empty()) {
    PrintWithPattern(console, pattern, value, true);
  } else {
    PrintWithPattern(console, pattern, value, false);
    console.PrintText(after, true);
  }
}

void PauseBetweenPages(Console& console, int row, int empty_lines) {
  console.PlaceCursor(row, 69);
  console.PrintText("PAUSING...", true);
  console.Pause(5);
  console.ClearScreen();
  for (int k = 0; k < empty_lines; ++k) console.LineEnd();
}

// The print question; returns the button chosen, 1 " No " or 2 " Yes ", or 0 when the
// question was left without a choice.
int AskToPrint(WindowKit& kit) {
  const std::string question = " PRINT RESULTS?    YES OR NO ";
  const int length = static_cast<int>(question.size());
  const int left = (80 - length) / 2;
  const int top = 8;
  int handle = 1;
  kit.OpenWindow(left, top, length + left + 5, top + 6, 1, 116, "", WindowSaveArea{}, handle);
  kit.ClearWindow(handle);
  kit.SetWindowCursor(handle, 2, 0);
  kit.PrintInWindow(handle, question);
  // Half of 29 is 14.5, which goes to the even 14.
  const int half = static_cast<int>(std::nearbyint(length / 2.0));
  kit.AddButton(handle, 1, 0, 0, 241, 2, 121, half - 9, 2, " No ");
  kit.AddButton(handle, 2, 0, 0, 241, 2, 121, half + 5, 2, " Yes ");

  int current = 1;
  int chosen = 0;
  do {
    kit.RunButtons(current, 1, 2, chosen);
    if (current == 0 && chosen == 0) break;
    if (current < 1) {
      current = 2;
    } else if (current > 2) {
      current = 1;
    }
  } while (chosen == 0);
  kit.CloseWindow(handle);
  return chosen;
}

}  // namespace

void ShowResults(Console& console, WindowKit& kit) {
  console.ClearScreen();
  console.SetColour(15, 9);
  console.ClearScreen();

  Recovery& recovery = console.recovery();
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  const PracticeSettings settings = LoadSettings(console);
  recovery.SetErrorRecovery(RecoveryMode::kOff);
  recovery.SetErrorRecovery(RecoveryMode::kSkip);
  const int n = settings.DoctorCount;
  const PeriodResults results = ReadResultsFile(console, n);

  TitleBanner(console, 3);
  console.PlaceCursor(6, 1);
  console.PrintText("RESULTS FOR " + results.ReportLabel, true);
  ShowTotal(console, 7, "TOTAL PAYMENTS ", results.TotalPayments);
  ShowTotal(console, 8, "TOTAL EXPENSES", results.AdjustedExpenses);
  ShowTotal(console, 9, "TOTAL PROFIT(LOSS) ", results.TotalProfit);
  console.LineEnd();

  RisingTone(console);
  const double divisor = PercentDivisor(results.AdjustedExpenses);

  for (int i = 1; i <= n; ++i) {
    const std::size_t d = std::size_t(i);
    const std::string name = d < settings.DoctorNames.size() ? settings.DoctorNames[d] : "";
    console.PrintText("Dr. " + name, true);
    ShowFigure(console, 5, "SHARE OF EXPENSES", kMoneyPattern, results.ExpenseShare[d]);
    ShowFigure(console, 7, "PERCENT OF EXPENSES", kPercentPattern,
               PercentOf(results.ExpenseShare[d], divisor), "%");
    ShowFigure(console, 5, "ACTUAL PROFIT(LOSS)", kMoneyPattern, results.Profit[d]);
    ShowFigure(console, 5, "SHARE OF PROFIT", kMoneyPattern, results.ProfitShare[d]);
    // Three doctors fill a page (the third scrolls it up by two lines), four the next.
    if (n > 3 && i == 3) PauseBetweenPages(console, 23, 3);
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
  const int chosen = AskToPrint(kit);

  console.PlaceCursor(21, 1);
  if (chosen == 0) {
    console.PrintText("You've exited without making a selection.", true);
  } else if (chosen == 2) {
    PrintResults(console);
  }
}

}  // namespace partshare
