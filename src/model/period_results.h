#pragma once
// The results of one period: the practice's totals and each doctor's expense share, profit
// and profit share, as the engine computes them, partend.dat holds them and the history keeps
// them.
#include <string>

#include "model/numbered_list.h"

namespace partshare {

struct PeriodResults {
  double TotalPayments = 0;
  double AdjustedExpenses = 0;
  double TotalProfit = 0;
  std::string ReportLabel;
  // Per doctor, 1 to the doctor count.
  NumberedList<double> ExpenseShare;
  NumberedList<double> Profit;
  NumberedList<double> ProfitShare;

  // Zeroed results with room for doctors 1 to `doctor_count` (none for a count below 1).
  static PeriodResults ForDoctors(int doctor_count);
  int doctor_count() const { return ExpenseShare.count(); }
  bool operator==(const PeriodResults&) const = default;
};

inline PeriodResults PeriodResults::ForDoctors(int doctor_count) {
  PeriodResults results;
  results.ExpenseShare = NumberedList<double>(doctor_count, 0.0);
  results.Profit = NumberedList<double>(doctor_count, 0.0);
  results.ProfitShare = NumberedList<double>(doctor_count, 0.0);
  return results;
}

}  // namespace partshare
