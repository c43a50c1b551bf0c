#include "calc/engine.h"

#include "console/console.h"

namespace partshare {

namespace {

double At(const std::vector<MoneyAmount>& list, int i) {
  return i >= 0 && std::size_t(i) < list.size() ? list[std::size_t(i)] : 0.0;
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

}  // namespace partshare
