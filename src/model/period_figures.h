#pragma once
// One period's figures as the user typed them: what a calculation's entry screens collect and
// hand to the profit-share engine, and what the history keeps beside the results.
#include "model/numbered_list.h"

namespace partshare {

// Amounts in dollars, never rounded to cents. Every field starts at 0.
struct PeriodFigures {
  double TotalExpenses = 0;
  NumberedList<double> Salaries;  // one per doctor
  double SalaryTotal = 0;         // summed in doctor order while the salaries are typed
  double BonusPayments = 0;
  double PatientRefunds = 0;
  double OtherDeductibleExpenses = 0;
  // ((TotalExpenses - BonusPayments) - PatientRefunds) - OtherDeductibleExpenses
  double AdjustedExpenses = 0;

  bool operator==(const PeriodFigures&) const = default;
};

}  // namespace partshare
