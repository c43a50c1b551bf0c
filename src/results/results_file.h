#pragma once
// The results of the last calculation and their file, partend.dat in the current directory.
//
// The file holds no count of its own: line 1 is TotalPayments, AdjustedExpenses, TotalProfit
// and the quoted ReportLabel; then one line of ExpenseShare, Profit, ProfitShare per doctor,
// as many lines as the practice had doctors when the results were written. Readers take the
// count from the settings file as it stands when they read.
#include <optional>
#include <string>

#include "console/condition.h"
#include "console/numbered_list.h"

namespace partshare {

class Console;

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

// Replaces partend.dat with `results` for its doctors, one recovery step a record under
// the recovery in force (the engine's skip-and-continue). The new file takes the old one's
// place only once every record is written: a file that cannot be created or written leaves
// the earlier file whole. Returns the first condition raised, when the results were not
// saved, so that the caller can say so whatever the recovery did with it.
[[nodiscard]] std::optional<ErrorCondition> WriteResultsFile(Console& console,
                                                             const PeriodResults& results);

// The results in partend.dat for doctors 1 to `n`, the caller's current doctor count, one
// recovery step a record. Doctors the file has no complete line for, and everything when the
// file is missing, stay 0 (the label empty); lines beyond the n-th are never read.
PeriodResults ReadResultsFile(Console& console, int n);

}  // namespace partshare
