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
#include "model/period_results.h"

namespace partshare {

class Console;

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
