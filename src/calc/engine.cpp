#include "calc/engine.h"

#include <string>

#include "console/console.h"
#include "console/kit/window_kit.h"
#include "console/line_entry.h"
#include "console/recovery.h"
#include "results/display.h"
#include "settings/settings.h"

namespace partshare {

namespace {

double At(const std::vector<MoneyAmount>& list, int i) {
  return i >= 0 && std::size_t(i) < list.size() ? list[std::size_t(i)] : 0.0;
}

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
  std::string why(ConditionMessage(failure.number()));
  if (!failure.reason().empty()) why += ": " + failure.reason();
  console.PrintText(why, true);
  console.LineEnd();
  console.PrintText("THE RESULTS SHOWN NEXT ARE THOSE SAVED BEFORE, NOT THESE.", true);
  console.LineEnd();
  console.PrintText("PRESS ANY KEY", true);
  console.ReadKeyPress();
}

}  // namespace

bool AskYesNo(Console& console) {
  for (;;) {
    // The whole key press: a key without a character must not answer with its scan code
    // (Shift+F6 sends 89, the code of "Y").
    const KeyPress key = console.ReadKeyPress();
    if (key.ch == 'y' || key.ch == 'Y') return true;
    if (key.ch == 'n' || key.ch == 'N') return false;
    console.Beep();
  }
}

PeriodResults ComputePeriodResults(int doctor_count, double equal_share_percent,
                                   MoneyAmount adjusted_expenses, MoneyAmount salary_total,
                                   const std::vector<MoneyAmount>& salaries,
                                   const std::vector<MoneyAmount>& payments) {
  const int n = doctor_count > 0 ? doctor_count : 0;
  const double p = equal_share_percent;
  PeriodResults results = PeriodResults::ForDoctors(n);
  StoreAmount(results.AdjustedExpenses, adjusted_expenses);
  for (int i = 1; i <= n; ++i) {
    StoreAmount(results.TotalPayments, results.TotalPayments + At(payments, i));
  }
  const double total_payments = results.TotalPayments;

  double shared_expenses = 0;
  double equal_part = 0;
  double proportional_pool = 0;
  StoreAmount(shared_expenses, adjusted_expenses - salary_total);
  // With no doctors N x 100 is 0 and the quotient is passed over like any other fault.
  StoreAmount(equal_part, (shared_expenses / static_cast<double>(n * 100)) * p);
  StoreAmount(proportional_pool, ((100 - p) * shared_expenses) / 100);

  std::vector<double>& expense_share = results.ExpenseShare;
  std::vector<double>& profit = results.Profit;
  if (total_payments > 0) {
    for (int i = 1; i <= n; ++i) {
      double payment_share = 0;
      StoreAmount(payment_share, At(payments, i) / total_payments);
      StoreAmount(expense_share[i],
                  (At(salaries, i) + equal_part) + (payment_share * proportional_pool));
      StoreAmount(profit[i], At(payments, i) - expense_share[i]);
      StoreAmount(results.TotalProfit, results.TotalProfit + profit[i]);
    }
  } else if (total_payments == 0) {
    // Nobody brought anything in: the expenses fall on all alike, salaries not charged apart.
    for (int i = 1; i <= n; ++i) {
      StoreAmount(expense_share[i], adjusted_expenses / n);
      StoreAmount(profit[i], At(payments, i) - expense_share[i]);
      StoreAmount(results.TotalProfit, results.TotalProfit + profit[i]);
    }
  }
  // Payments that add up to less than 0 leave every share, profit and the total at 0.

  if (results.TotalProfit > 0) {
    std::vector<double> positive_profit(std::size_t(n) + 1, 0.0);
    double positive_profit_total = 0;
    for (int i = 1; i <= n; ++i) {
      positive_profit[i] = profit[i] < 0 ? 0.0 : profit[i];
      StoreAmount(positive_profit_total, positive_profit_total + positive_profit[i]);
    }
    for (int i = 1; i <= n; ++i) {
      StoreAmount(results.ProfitShare[i],
                  (positive_profit[i] / positive_profit_total) * results.TotalProfit);
    }
  }
  return results;
}

void ComputeProfitShares(Console& console, WindowKit& kit, std::string_view report_label,
                         MoneyAmount salary_total, MoneyAmount adjusted_expenses,
                         const std::vector<MoneyAmount>& salaries) {
  console.ClearScreen();
  console.recovery().SetErrorRecovery(RecoveryMode::kSkip);
  console.ClearScreen();
  const PracticeSettings settings = LoadSettings(console);
  const int n = settings.DoctorCount;

  std::vector<MoneyAmount> payments(std::size_t(n) + 1, 0.0);
  for (;;) {
    console.SetColour(1, 11);
    console.ClearScreen();
    console.PlaceCursor(3, 30);
    console.PrintText(" PAYMENTS TO DOCTORS");
    console.PlaceCursor(4, 30);
    console.PrintText(std::string(21, '-'));
    int row = 8;
    for (int i = 1; i <= n; ++i) {
      const std::size_t d = std::size_t(i);
      console.PlaceCursor(row, 1);
      console.PrintText("PAYMENTS TO Dr. " + settings.DoctorNames[d] + "  ");
      console.PlaceCursor(row, 45, 1);
      console.SetColour(11, 1);
      console.PrintText(Console::Blanks(10));
      console.PlaceCursor(row, 45, 1, 6, 7);
      console.SetColour(14, 11);
      const std::string typed = LineEntry(console, "", false);
      console.SetColour(1, 11);
      payments[d] = ParseMoneyEntry(typed);
      row += 4;
      // Four doctors fill the first page; the rest go on a second one, from row 4.
      if (i == 4) {
        console.ClearScreen();
        row = 4;
      }
    }
    console.PlaceCursor(23, 13, 0);
    console.PrintText("Do you wish to re-enter figures?   Type (Y)es or (N)o", true);
    if (!AskYesNo(console)) break;
    console.ClearScreen();
    payments.assign(std::size_t(n) + 1, 0.0);
  }

  // The payments' sum is taken in the computation, in doctor order as they were typed.
  PeriodResults results = ComputePeriodResults(n, settings.EqualSharePercent, adjusted_expenses,
                                               salary_total, salaries, payments);
  results.ReportLabel = std::string(report_label);
  if (const std::optional<ErrorCondition> failure = WriteResultsFile(console, results, n))
    ReportUnsavedResults(console, *failure);
  ShowResults(console, kit);
}

}  // namespace partshare
