#pragma once
// The profit-share engine.
#include <string_view>
#include <vector>

#include "calc/money.h"
#include "results/results_file.h"

namespace partshare {

class Console;
class WindowKit;

// Waits, without echo, for the answer to a question the caller has printed: "y" or "Y" is
// yes (true), "n" or "N" no. Any other key, one without a character included, beeps and
// the wait goes on.
bool AskYesNo(Console& console);

// The shares of one period, without the label: the practice's expenses divided among
// `doctor_count` doctors (`equal_share_percent` of the shared expenses alike, the rest by
// payments, each doctor's own salary charged to him), each doctor's profit, and the practice's
// total profit divided among the doctors who made one, in proportion to their profits.
// `salaries` and `payments` are indexed from 1; a doctor missing from either counts as 0.
//
// Every formula is evaluated in double precision in the program's fixed order. A formula
// whose result would not be finite (amounts near the largest double, a percentage that is
// not a number) is an arithmetic fault: it is passed over and the value it would have set
// keeps what it held (0, or the sum so far), the answer the engine's skip-and-continue
// recovery gives every fault. So the results are always finite, and never negative zero.
PeriodResults ComputePeriodResults(int doctor_count, double equal_share_percent,
                                   MoneyAmount adjusted_expenses, MoneyAmount salary_total,
                                   const std::vector<MoneyAmount>& salaries,
                                   const std::vector<MoneyAmount>& payments);

// One calculation from the payments on: switches on the skip-and-continue recovery (and
// leaves it in force), reads the settings again, asks for each doctor's payments until the
// user declines to re-enter them, computes the shares, replaces partend.dat and shows the
// results. `salaries` is indexed from 1, one salary per doctor of the current settings.
void ComputeProfitShares(Console& console, WindowKit& kit, std::string_view report_label,
                         MoneyAmount salary_total, MoneyAmount adjusted_expenses,
                         const std::vector<MoneyAmount>& salaries);

}  // namespace partshare
