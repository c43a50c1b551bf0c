#pragma once
// One calculation as the history keeps it: what was typed, the set-up in force, the payments
// and the results.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/numbered_list.h"
#include "model/period_figures.h"
#include "model/period_results.h"
#include "model/practice_settings.h"

namespace partshare {

enum class CalculationKind { kMonthly, kQuarterly, kYearly };
// "monthly", "quarterly", "yearly".
constexpr std::string_view KindName(CalculationKind kind) {
  switch (kind) {
    case CalculationKind::kMonthly:
      return "monthly";
    case CalculationKind::kQuarterly:
      return "quarterly";
    case CalculationKind::kYearly:
      return "yearly";
  }
  return "monthly";
}

// The period a calculation is for: `Months` months from `FirstMonth` of `FirstYear`; a month
// (1), a quarter (3) or a year (12, from January). Months 0: not known.
struct CalculationPeriod {
  int FirstYear = 0;
  int FirstMonth = 0;  // 1 to 12
  int Months = 0;
  bool Known() const { return Months > 0; }
  friend bool operator==(const CalculationPeriod&, const CalculationPeriod&) = default;
};

// One period's figures with the heading of its entry screens.
struct EnteredPeriod {
  std::string Heading;
  PeriodFigures Figures;
};

// What a calculation screen typed before the payments.
struct EnteredFigures {
  CalculationKind Kind = CalculationKind::kMonthly;
  // The figures the shares are computed from; for a quarter, the sums of its periods.
  PeriodFigures Figures;
  // A quarter's periods as they were entered: its three months, its totals entered once
  // ("QUARTER"), or none when the mode question was left without a choice. Empty for a month
  // and a year.
  std::vector<EnteredPeriod> Periods;
  // A quarter's beginning month as the quarterly screen matched it, 1 to 12, in both modes;
  // 0 when not known (and for a month and a year).
  int BeginningMonth = 0;
};

// One calculation of the history.
struct CalculationRecord {
  std::int64_t Number = 0;  // given when it is recorded
  std::string RecordedAt;   // UTC, ISO 8601: "2026-12-25T07:53:12Z"
  std::string ProgramVersion;
  EnteredFigures Entered;
  // The set-up in force: DoctorCount, EqualSharePercent, the names of doctors 1 to DoctorCount.
  PracticeSettings Settings;
  NumberedList<double> Payments;
  PeriodResults Results;
  // The period it is for: derived when it is recorded, or set afterwards.
  CalculationPeriod Period;
  // A calculation marked void (wrong, redone) is kept, with when and why.
  bool Void = false;
  std::string VoidedAt;  // UTC, as RecordedAt
  std::string VoidReason;
};

}  // namespace partshare
