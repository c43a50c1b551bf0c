#pragma once
// The entry of one period's figures, which the monthly, quarterly and yearly calculations
// share, and the re-enter question every entry screen of a calculation ends with.
#include <optional>
#include <string>
#include <string_view>

#include "calc/money.h"
#include "model/numbered_list.h"
#include "model/period_figures.h"

namespace partshare {

class Console;

// The figures of a quarter's periods added up, doctor by doctor and figure by figure, in the
// order the periods were entered. A sum that would not be finite keeps what it held.
struct QuarterSums {
  NumberedList<MoneyAmount> Salaries;
  MoneyAmount TotalExpenses = 0;
  MoneyAmount BonusPayments = 0;
  MoneyAmount PatientRefunds = 0;
  MoneyAmount OtherDeductibleExpenses = 0;

  void Add(const PeriodFigures& period);
  // The doctors' quarter salaries summed in doctor order.
  MoneyAmount SalaryTotal() const;
  // ((TotalExpenses - BonusPayments) - PatientRefunds) - OtherDeductibleExpenses
  MoneyAmount AdjustedExpenses() const;
};

// Whether the deductions screen hides the cursor for its re-enter question (the quarterly
// calculation does) or leaves it as the entries left it.
enum class DeductionsCursor { kAsItIs, kHidden };

// The figures screen (total expenses and each doctor's salary, under "REPORT FOR " and
// `label`), the deductible expenses question and, on a yes, the deductions screen, whose
// heading stands at `deductions_heading_column` (30 monthly, 33 quarterly and yearly). Each
// screen asks again for all of its own figures while the user answers yes to its re-enter
// question. There is one salary for each of `doctor_names`.
PeriodFigures EnterPeriodFigures(Console& console, std::string_view label,
                                 int deductions_heading_column,
                                 const NumberedList<std::string>& doctor_names,
                                 DeductionsCursor cursor = DeductionsCursor::kAsItIs);

// "Do you wish to re-enter figures?   Type (Y)es or (N)o" at row 23, column 13 in the
// current colours, the cursor's visibility set to `visible` when given, then the answer:
// true for yes.
bool AskToReEnter(Console& console, std::optional<int> visible);

}  // namespace partshare
