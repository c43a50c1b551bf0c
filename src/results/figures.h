#pragma once
// What the results display and the printed report show alike: the patterns of their amounts
// and percentages, and how a doctor's percentage of the expenses is worked out.
#include <string_view>

namespace partshare {

inline constexpr std::string_view kMoneyPattern = "$$###,###,###.##";
inline constexpr std::string_view kPercentPattern = "          ###.#";

// The divisor of the percentages: AdjustedExpenses, or 100 when they are exactly 0 (each
// percentage then shows the ExpenseShare itself).
inline double PercentDivisor(double adjusted_expenses) {
  return adjusted_expenses == 0 ? 100 : adjusted_expenses;
}

// ExpenseShare x 100 / divisor. Shares near the largest double would overflow the product:
// the quotient is then taken first, and what still cannot be held comes out as the largest
// amount with its sign (a pattern cannot show an infinity).
double PercentOf(double expense_share, double divisor);

}  // namespace partshare
