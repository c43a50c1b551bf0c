#include "calc/engine.h"

namespace partshare {

PeriodResults ComputePeriodResults(double equal_share_percent, MoneyAmount adjusted_expenses,
                                   MoneyAmount salary_total,
                                   const NumberedList<MoneyAmount>& salaries,
                                   const NumberedList<MoneyAmount>& payments) {
  const int n = payments.count();
  const double p = equal_share_percent;
  PeriodResults results = PeriodResults::ForDoctors(n);
  StoreAmount(results.AdjustedExpenses, adjusted_expenses);
  for (int i = 1; i <= n; ++i) {
    StoreAmount(results.TotalPayments, results.TotalPayments + payments[i]);
  }
  const double total_payments = results.TotalPayments;

  double shared_expenses = 0;
  double equal_part = 0;
  double proportional_pool = 0;
  StoreAmount(shared_expenses, adjusted_expenses - salary_total);
  // With no doctors N x 100 is 0 and the quotient is passed over like any other fault.
  StoreAmount(equal_part, (shared_expenses / static_cast<double>(n * 100)) * p);
  StoreAmount(proportional_pool, ((100 - p) * shared_expenses) / 100);

  NumberedList<double>& expense_share = results.ExpenseShare;
  NumberedList<double>& profit = results.Profit;
  if (total_payments > 0) {
    for (int i = 1; i <= n; ++i) {
      double payment_share = 0;
      StoreAmount(payment_share, payments[i] / total_payments);
      StoreAmount(expense_share.at(i),
                  (salaries[i] + equal_part) + (payment_share * proportional_pool));
      StoreAmount(profit.at(i), payments[i] - expense_share.at(i));
      StoreAmount(results.TotalProfit, results.TotalProfit + profit.at(i));
    }
  } else if (total_payments == 0) {
    // Nobody brought anything in: the expenses fall on all alike, salaries not charged apart.
    for (int i = 1; i <= n; ++i) {
      StoreAmount(expense_share.at(i), adjusted_expenses / n);
      StoreAmount(profit.at(i), payments[i] - expense_share.at(i));
      StoreAmount(results.TotalProfit, results.TotalProfit + profit.at(i));
    }
  }
  // Payments that add up to less than 0 leave every share, profit and the total at 0.

  if (results.TotalProfit > 0) {
    NumberedList<double> positive_profit(n, 0.0);
    double positive_profit_total = 0;
    for (int i = 1; i <= n; ++i) {
      positive_profit.at(i) = profit.at(i) < 0 ? 0.0 : profit.at(i);
      StoreAmount(positive_profit_total, positive_profit_total + positive_profit[i]);
    }
    for (int i = 1; i <= n; ++i) {
      StoreAmount(results.ProfitShare.at(i),
                  (positive_profit[i] / positive_profit_total) * results.TotalProfit);
    }
  }
  return results;
}

}  // namespace partshare
