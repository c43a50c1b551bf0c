#pragma once
// The profit-share arithmetic of one period: a pure function, no console in it.
#include "calc/money.h"
#include "model/numbered_list.h"
#include "model/period_results.h"

namespace partshare {

// The shares of one period, without the label, for the doctors `payments` lists: the
// practice's expenses divided among them (`equal_share_percent` of the shared expenses alike,
// the rest by payments, each doctor's own salary charged to him), each doctor's profit, and
// the practice's total profit divided among the doctors who made one, in proportion to their
// profits. A doctor `salaries` has no entry for counts as 0.
//
// Every formula is evaluated in double precision in the program's fixed order. A formula
// whose result would not be finite (amounts near the largest double, a percentage that is
// not a number) is an arithmetic fault: it is passed over and the value it would have set
// keeps what it held (0, or the sum so far), the answer the engine's skip-and-continue
// recovery gives every fault. So the results are always finite, and never negative zero.
PeriodResults ComputePeriodResults(double equal_share_percent, MoneyAmount adjusted_expenses,
                                   MoneyAmount salary_total,
                                   const NumberedList<MoneyAmount>& salaries,
                                   const NumberedList<MoneyAmount>& payments);

}  // namespace partshare
