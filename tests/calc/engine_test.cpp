/*
 * Checks the arithmetic of ComputePeriodResults on its own, without a console or files. Inputs are
 * written as plain vectors, turned by From1 into the lists numbered from 1 that the engine takes,
 * and the results are compared doctor by doctor. A table of ordinary cases fixes the exact
 * figures; a second table, of overflowing, infinite and not-a-number inputs, asks through AllSound
 * only that what comes out can be stored and shown.
 */
#include "calc/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace partshare {
namespace {

// Doctors 1, 2, ... as the engine takes them.
NumberedList<double> From1(const std::vector<double>& values) {
  // The list is sized first and then filled by number: values[0] becomes doctor 1. An empty vector
  // gives a list without doctors.
  NumberedList<double> list(static_cast<int>(values.size()));
  for (int i = 1; i <= list.count(); ++i) list.at(i) = values[std::size_t(i - 1)];
  return list;
}

std::string Describe(const std::vector<double>& list) {
  std::ostringstream out;
  for (std::size_t i = 0; i < list.size(); ++i) out << (i > 0 ? "," : "") << list[i];
  return out.str();
}

// A doctor bears the salary, an equal part of P percent of the remaining expenses, and a part of
// the rest in proportion to payments. With three doctors and P 40, 15000 remains: 6000 makes 2000
// each, and 9000 goes by payments, so doctor 1 with 22000 of 33000 bears 5000 + 2000 + 6000 =
// 13000. The total profit of 3000 is then divided among those with a profit: 9000 of 10000 gives
// 2700, and a loss gives 0.
TEST(ComputePeriodResults, Cases) {
  struct Case {
    std::string name;
    int n;
    double p, adjusted, salary_total;
    std::vector<double> salaries, payments;
    double total_payments, total_profit;
    // These lists count from 0, the results from 1, hence the i - 1 in the comparisons.
    std::vector<double> expense_share, profit, profit_share;
  } cases[] = {
      // clang-format off
      {"two doctors, half equal",
       2, 50, 10000, 5000, {2000, 3000}, {6000, 14000},
       20000, 10000, {4000, 6000}, {2000, 8000}, {2000, 8000}},
      {"three doctors, one with a loss",
       3, 40, 30000, 15000, {5000, 5000, 5000}, {22000, 11000, 0},
       33000, 3000, {13000, 10000, 7000}, {9000, 1000, -7000}, {2700, 300, 0}},
      {"the loss reduces what the others share",
       2, 100, 12000, 2000, {1000, 1000}, {14000, 2000},
       16000, 4000, {6000, 6000}, {8000, -4000}, {4000, 0}},
      {"all payments 0: salaries not charged apart",
       2, 50, 10000, 5000, {2000, 3000}, {0, 0},
       0, -10000, {5000, 5000}, {-5000, -5000}, {0, 0}},
      {"payments below 0: nothing computed",
       2, 50, 10000, 5000, {2000, 3000}, {-100, 50},
       -50, 0, {0, 0}, {0, 0}, {0, 0}},
      {"P 0: all shared by payments",
       2, 0, 10000, 5000, {2000, 3000}, {6000, 14000},
       20000, 10000, {3500, 6500}, {2500, 7500}, {2500, 7500}},
      {"P 100: nothing by payments",
       2, 100, 10000, 5000, {2000, 3000}, {6000, 14000},
       20000, 10000, {4500, 5500}, {1500, 8500}, {1500, 8500}},
      {"salaries above the expenses: credits",
       2, 50, 4000, 6000, {3000, 3000}, {5000, 5000},
       10000, 6000, {2000, 2000}, {3000, 3000}, {3000, 3000}},
      {"one doctor",
       1, 100, 5000, 1000, {1000}, {8000},
       8000, 3000, {5000}, {3000}, {3000}},
      {"nine doctors, the first with a loss",
       9, 100, 9000, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000},
       44000, 35000, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
       {-1000, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000},
       {0, 972.2222222222222, 1944.444444444444, 2916.666666666667, 3888.888888888889,
        4861.111111111111, 5833.333333333333, 6805.555555555556, 7777.777777777778}},
      {"whole practice at a loss: no shares",
       2, 50, 30000, 0, {0, 0}, {10000, 5000},
       15000, -15000, {17500, 12500}, {-7500, -7500}, {0, 0}},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ": N " + std::to_string(c.n) + ", P " + std::to_string(c.p) +
                 ", payments " + Describe(c.payments));
    const PeriodResults r =
        ComputePeriodResults(c.p, c.adjusted, c.salary_total, From1(c.salaries), From1(c.payments));
    // The totals of payments are whole numbers that a double holds exactly, so they can be
    // compared for equality; the figures that come from divisions get a tolerance.
    EXPECT_EQ(r.TotalPayments, c.total_payments);
    EXPECT_EQ(r.AdjustedExpenses, c.adjusted);
    EXPECT_NEAR(r.TotalProfit, c.total_profit, 1e-9);
    // Stops here on a wrong count, since the loop below would index past the end of the results.
    ASSERT_EQ(r.doctor_count(), c.n);
    for (int i = 1; i <= c.n; ++i) {
      EXPECT_NEAR(r.ExpenseShare[i], c.expense_share[i - 1], 1e-9) << "doctor " << i;
      EXPECT_NEAR(r.Profit[i], c.profit[i - 1], 1e-9) << "doctor " << i;
      EXPECT_NEAR(r.ProfitShare[i], c.profit_share[i - 1], 1e-9) << "doctor " << i;
    }
  }
}

// The salary list is empty while there are two payments. At 100 percent the 1000 is split into 500
// each, with nothing added for salaries and the payments of 300 and 700 having no influence.
TEST(ComputePeriodResults, MissingSalariesCountAsZero) {
  const PeriodResults r = ComputePeriodResults(100, 1000, 0, From1({}), From1({300, 700}));
  EXPECT_EQ(r.ExpenseShare[1], 500);
  EXPECT_EQ(r.ExpenseShare[2], 500);
}

// Every stored value is finite and no zero carries a minus sign into the file or the screen.
::testing::AssertionResult AllSound(const PeriodResults& r) {
  // -0.0 compares equal to 0, so only the sign bit tells them apart; isfinite turns away both
  // infinities and not-a-number.
  auto sound = [](double v) { return std::isfinite(v) && !(v == 0 && std::signbit(v)); };
  if (!sound(r.TotalPayments) || !sound(r.AdjustedExpenses) || !sound(r.TotalProfit))
    return ::testing::AssertionFailure()
           << "totals " << r.TotalPayments << " " << r.AdjustedExpenses << " " << r.TotalProfit;
  // Without doctors this loop does nothing, and the totals alone decide.
  for (int i = 1; i <= r.doctor_count(); ++i) {
    if (!sound(r.ExpenseShare[i]) || !sound(r.Profit[i]) || !sound(r.ProfitShare[i]))
      return ::testing::AssertionFailure() << "doctor " << i << ": " << r.ExpenseShare[i] << " "
                                           << r.Profit[i] << " " << r.ProfitShare[i];
  }
  return ::testing::AssertionSuccess();
}

TEST(ComputePeriodResults, FaultsArePassedOverAndResultsStayFinite) {
  const double big = std::numeric_limits<double>::max();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // There are no expected figures here, only the demand that results are sound. The inputs break
  // different steps: two of the largest doubles add up to infinity, -big less big is minus
  // infinity, and 1e308 percent of 5000 overflows in the multiplication.
  struct Case {
    std::string name;
    int n;
    double p, adjusted, salary_total;
    std::vector<double> salaries, payments;
  } cases[] = {
      {"payments overflow their sum", 2, 50, 1000, 0, {0, 0}, {big, big}},
      {"salaries near the largest double", 2, 50, 1000, big, {big, 0}, {100, 100}},
      {"expenses near the largest double", 3, 30, -big, big, {big, 0, 0}, {big, 1, big}},
      {"percentage not a number", 2, nan, 10000, 5000, {2000, 3000}, {6000, 14000}},
      {"percentage far above 100", 2, 1e308, 10000, 5000, {2000, 3000}, {6000, 14000}},
      {"infinite inputs", 2, 50, inf, -inf, {inf, 0}, {inf, -inf}},
      {"no doctors", 0, 50, 10000, 0, {}, {}},
  };
  for (const Case& c : cases) {
    const PeriodResults r =
        ComputePeriodResults(c.p, c.adjusted, c.salary_total, From1(c.salaries), From1(c.payments));
    EXPECT_TRUE(AllSound(r)) << c.name;
  }

  // The sum that would overflow keeps what it held.
  const PeriodResults r = ComputePeriodResults(50, 1000, 0, From1({0, 0}), From1({big, big}));
  // The first payment brings the total to big; adding the second would give infinity, so that
  // addition is passed over and big stays.
  EXPECT_EQ(r.TotalPayments, big);

  // A percentage that is not a number leaves the equal part and the pool at 0: each doctor
  // bears his own salary only.
  const PeriodResults q =
      ComputePeriodResults(nan, 10000, 5000, From1({2000, 3000}), From1({6000, 14000}));
  EXPECT_EQ(q.ExpenseShare[1], 2000);
  EXPECT_EQ(q.ExpenseShare[2], 3000);
}

TEST(ComputePeriodResults, NoNegativeZero) {
  // P 0 with negative shared expenses makes the equal part -0, and a doctor without payments
  // and salary would bear (-0) + (-0).
  const PeriodResults r = ComputePeriodResults(0, 0, 1000, From1({0, 1000}), From1({0, 500}));
  // EXPECT_EQ would accept -0 as 0, so the sign has to be checked through AllSound.
  EXPECT_TRUE(AllSound(r));
  // Doctor 2 has the only payments and so takes the whole -1000 left after salaries: 1000 - 1000 =
  // 0 to bear, and the 500 paid is all profit.
  EXPECT_EQ(r.Profit[2], 500);
  EXPECT_EQ(r.ProfitShare[2], 500);
}

}  // namespace
}  // namespace partshare
