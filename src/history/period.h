#pragma once
// The period a calculation is for: a month, a quarter (three months in a row, beginning in
// any month) or a calendar year, as the books keep it.
//
// Written "2026-12" for a month, "2026-Q4" for a calendar quarter, "2026-11..2027-01" for a
// quarter that begins in another month, and "2026" for a year.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "model/calculation_record.h"

namespace partshare {

// The period's text; "unknown" for none.
std::string PeriodText(const CalculationPeriod& period);

// A period as typed: a year, a month, a calendar quarter or a range "YYYY-MM..YYYY-MM" of
// months from the first to the last. Nothing for a form of none of these, a month or quarter
// that does not exist, or a range whose last month comes before its first.
std::optional<CalculationPeriod> ParsePeriod(std::string_view typed);

// The number of months a calculation of `kind` covers: 1, 3 or 12.
int MonthsOf(CalculationKind kind);

// A calendar date, local.
struct LocalDate {
  int Year = 0;
  int Month = 0;  // 1 to 12
};
LocalDate LocalDateOf(std::time_t moment);
// The local date of a stored moment "2026-12-25T07:53:12Z"; none for a text of another form.
std::optional<LocalDate> LocalDateOfStored(std::string_view recorded_at);

// The month 1 to 12 that `label` names: one of the twelve names (any case), on its own;
// 0 for none. Its year follows it when `with_year` is given: "DECEMBER 2026".
int MonthOfName(std::string_view label, int* with_year = nullptr);

// The period of a calculation recorded on `recorded`, worked out from what was typed:
// a monthly label naming a month (with a year, else the latest such month that began on or
// before the recording date); a quarter's beginning month `beginning_month` (1 to 12, 0 when
// not known) the same way; a yearly label holding exactly one four-digit number from 1900 to
// 2099. Unknown where none of these fits.
CalculationPeriod DerivePeriod(CalculationKind kind, std::string_view label, int beginning_month,
                               LocalDate recorded);

// The beginning month a recorded quarter shows in its first period's heading; 0 for none
// ("QUARTER", or no periods).
int BeginningMonthOf(const EnteredFigures& entered);

// A month as one number, for comparing: year * 12 + month - 1.
inline int MonthIndex(int year, int month) { return year * 12 + month - 1; }

}  // namespace partshare
