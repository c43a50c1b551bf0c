#pragma once
// The monthly calculation, and the entry of one period's figures that the monthly, quarterly
// and yearly calculations share.
#include <string>
#include <string_view>
#include <vector>

#include "calc/money.h"

namespace partshare {

class Console;
class WindowKit;

// One period's figures. Every field starts at 0.
struct PeriodFigures {
  MoneyAmount TotalExpenses = 0;
  std::vector<MoneyAmount> Salaries;  // indexed from 1 to the doctor count; [0] unused
  MoneyAmount SalaryTotal = 0;        // summed in doctor order while the salaries are typed
  MoneyAmount BonusPayments = 0;
  MoneyAmount PatientRefunds = 0;
  MoneyAmount OtherDeductibleExpenses = 0;
  // ((TotalExpenses - BonusPayments) - PatientRefunds) - OtherDeductibleExpenses
  MoneyAmount AdjustedExpenses = 0;
};

// The figures screen (total expenses and each doctor's salary, under "REPORT FOR " and
// `label`), the deductible expenses question and, on a yes, the deductions screen, whose
// heading stands at `deductions_heading_column` (30 monthly, 33 quarterly and yearly). Each
// screen asks again for all of its own figures while the user answers yes to its re-enter
// question. `doctor_names` is indexed from 1.
PeriodFigures EnterPeriodFigures(Console& console, std::string_view label,
                                 int deductions_heading_column, int doctor_count,
                                 const std::vector<std::string>& doctor_names);

// The main menu's monthly calculation: the month's name (upper-cased into the report label),
// the month's figures, then the payments, shares and results of the profit-share engine.
void RunMonthlyCalculation(Console& console, WindowKit& kit);

}  // namespace partshare
