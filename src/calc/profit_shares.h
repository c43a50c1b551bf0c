#pragma once
// The payments screen, the last step every calculation shares.
#include <string_view>

#include "calc/money.h"
#include "model/calculation_record.h"
#include "model/numbered_list.h"
#include "model/practice_settings.h"

namespace partshare {

class Console;
class WindowKit;

// One calculation from the payments on, with the `settings` the calling screen read when the
// calculation began: switches on the skip-and-continue recovery (and leaves it in force), asks
// for each doctor's payments until the user declines to re-enter them, computes the shares,
// replaces partend.dat and shows the results. `salaries` holds one salary per doctor of
// `settings`, which stay the calculation's to the end: when partdat.dat has other doctors (their
// number or their names) by the time the payments are typed, a notice says so, and the
// calculation goes on with the set-up it began with. The calculation, with the figures
// `entered` as the calling screen collected them, is added to the history
// (history/history.h); when it cannot be, a notice says why before the results are shown.
void ComputeProfitShares(Console& console, WindowKit& kit, const PracticeSettings& settings,
                         std::string_view report_label, MoneyAmount salary_total,
                         MoneyAmount adjusted_expenses, const NumberedList<MoneyAmount>& salaries,
                         const EnteredFigures& entered);

}  // namespace partshare
