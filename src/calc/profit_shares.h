#pragma once
// The payments screen, the last step every calculation shares.
#include <string_view>

#include "calc/money.h"
#include "console/numbered_list.h"

namespace partshare {

class Console;
class WindowKit;

// One calculation from the payments on: switches on the skip-and-continue recovery (and
// leaves it in force), reads the settings again, asks for each doctor's payments until the
// user declines to re-enter them, computes the shares, replaces partend.dat and shows the
// results. `salaries` holds one salary per doctor of the current settings.
void ComputeProfitShares(Console& console, WindowKit& kit, std::string_view report_label,
                         MoneyAmount salary_total, MoneyAmount adjusted_expenses,
                         const NumberedList<MoneyAmount>& salaries);

}  // namespace partshare
