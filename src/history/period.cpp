/*
 * Turns calculation periods into text and back, and works out a period for a calculation from its
 * kind, label, first month and recording date. Months are handled as one running index, so ranges
 * cross a year end by plain addition and subtraction. Text that fits no accepted form gives an
 * empty optional, a month of 0 or a default period, not an exception. The functions share no
 * mutable state and can be called in any order.
 */
#include "history/period.h"

#include <array>

#include "model/month_names.h"

namespace partshare {

namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2099;

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// `digits` decimal digits, exactly, as a number; -1 otherwise.
int Digits(std::string_view text, std::size_t digits) {
  // The exact length keeps signs, blanks and missing digits out, and bounds the value: callers
  // here ask for at most four digits.
  if (text.size() != digits) return -1;
  int value = 0;
  for (char ch : text) {
    if (!IsDigit(ch)) return -1;
    value = value * 10 + (ch - '0');
  }
  return value;
}

std::optional<int> Year(std::string_view text) {
  const int year = Digits(text, 4);
  // The lower limit also catches the -1 that Digits returns for text that is not four digits.
  if (year < kFirstYear || year > kLastYear) return std::nullopt;
  return year;
}

// "YYYY-MM" as a month index.
std::optional<int> Month(std::string_view text) {
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  const auto year = Year(text.substr(0, 4));
  const int month = Digits(text.substr(5), 2);
  if (!year || month < 1 || month > 12) return std::nullopt;
  return MonthIndex(*year, month);
}

// Index 24289 is 2024 * 12 + 1, so it gives year 2024 and month 2. This must stay the inverse of
// MonthIndex.
CalculationPeriod FromIndex(int first, int months) { return {first / 12, first % 12 + 1, months}; }

std::string TwoDigits(int value) {
  return std::string(1, char('0' + value / 10)) + char('0' + value % 10);
}

std::string MonthText(int index) {
  return std::to_string(index / 12) + "-" + TwoDigits(index % 12 + 1);
}

// The latest month `month` that began on or before `recorded`.
CalculationPeriod LatestMonth(int month, LocalDate recorded, int months) {
  // For a recording in February 2024, month 2 gives 2024 but month 11 gives 2023. Only the first
  // month is compared, so a quarter may still be running when it is recorded.
  const int year = month <= recorded.Month ? recorded.Year : recorded.Year - 1;
  return {year, month, months};
}

}  // namespace

// Uses the short form only when the period lines up with the calendar; otherwise it writes both
// end months. Three months from April 2024 give "2024-Q2", three from November 2023 give
// "2023-11..2024-01". ParsePeriod reads these forms back, but not "unknown".
std::string PeriodText(const CalculationPeriod& p) {
  if (!p.Known()) return "unknown";
  const int first = MonthIndex(p.FirstYear, p.FirstMonth);
  switch (p.Months) {
    case 1:
      return MonthText(first);
    case 12:
      if (p.FirstMonth == 1) return std::to_string(p.FirstYear);
      break;
    case 3:
      if ((p.FirstMonth - 1) % 3 == 0)
        return std::to_string(p.FirstYear) + "-Q" + char('0' + (p.FirstMonth + 2) / 3);
      break;
    default:
      break;
  }
  return MonthText(first) + ".." + MonthText(first + p.Months - 1);
}

// Nothing is trimmed, so a surrounding blank makes the text invalid. The forms cannot be confused:
// a year has 4 characters, a month or quarter 7, and Month refuses the "Q" as a non-digit.
std::optional<CalculationPeriod> ParsePeriod(std::string_view typed) {
  if (const auto year = Year(typed)) return CalculationPeriod{*year, 1, 12};
  if (const auto month = Month(typed)) return FromIndex(*month, 1);
  if (typed.size() == 7 && typed[4] == '-' && (typed[5] == 'Q' || typed[5] == 'q')) {
    const auto year = Year(typed.substr(0, 4));
    const int quarter = Digits(typed.substr(6), 1);
    if (!year || quarter < 1 || quarter > 4) return std::nullopt;
    return CalculationPeriod{*year, quarter * 3 - 2, 3};
  }
  const std::size_t dots = typed.find("..");
  if (dots == std::string_view::npos) return std::nullopt;
  const auto first = Month(typed.substr(0, dots));
  const auto last = Month(typed.substr(dots + 2));
  if (!first || !last || *last < *first) return std::nullopt;
  // Both ends count, hence the 1: "2023-11..2024-01" is 3 months, and equal ends give 1.
  return FromIndex(*first, *last - *first + 1);
}

int MonthsOf(CalculationKind kind) {
  switch (kind) {
    case CalculationKind::kMonthly:
      return 1;
    case CalculationKind::kQuarterly:
      return 3;
    case CalculationKind::kYearly:
      return 12;
  }
  return 1;
}

LocalDate LocalDateOf(std::time_t moment) {
  std::tm local{};
  ::localtime_r(&moment, &local);
  return {local.tm_year + 1900, local.tm_mon + 1};
}

std::optional<LocalDate> LocalDateOfStored(std::string_view at) {
  if (at.size() != 20 || at[4] != '-' || at[7] != '-' || at[10] != 'T' || at[13] != ':' ||
      at[16] != ':' || at[19] != 'Z')
    return std::nullopt;
  std::tm utc{};
  utc.tm_year = Digits(at.substr(0, 4), 4) - 1900;
  utc.tm_mon = Digits(at.substr(5, 2), 2) - 1;
  utc.tm_mday = Digits(at.substr(8, 2), 2);
  utc.tm_hour = Digits(at.substr(11, 2), 2);
  utc.tm_min = Digits(at.substr(14, 2), 2);
  utc.tm_sec = Digits(at.substr(17, 2), 2);
  // A field with a non-digit came back as -1 and is negative here, as is month "00" after the
  // subtraction.
  if (utc.tm_year < 0 || utc.tm_mon < 0 || utc.tm_mday < 0 || utc.tm_hour < 0 || utc.tm_min < 0 ||
      utc.tm_sec < 0)
    return std::nullopt;
  // The stored time is UTC, so timegm reads it as such before the local month is taken. Near a
  // month's end the local month can differ from the one in the text.
  return LocalDateOf(::timegm(&utc));
}

// Returns 1 to 12, or 0 for no match. Without `with_year` the whole trimmed label must be a month
// name; with it a year may follow, and `*with_year` becomes 0 when none does. It is left untouched
// when the result is 0.
int MonthOfName(std::string_view label, int* with_year) {
  label = Trimmed(label);
  std::string_view name = label;
  std::string_view year;
  if (with_year) {
    const std::size_t blank = label.find_first_of(" \t");
    if (blank != std::string_view::npos) {
      name = label.substr(0, blank);
      year = Trimmed(label.substr(blank));
    }
  }
  for (std::size_t m = 0; m < kMonthNames.size(); ++m) {
    if (name.size() != kMonthNames[m].size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) {
      const char ch = name[k] >= 'a' && name[k] <= 'z' ? char(name[k] - 'a' + 'A') : name[k];
      same = ch == kMonthNames[m][k];
    }
    if (!same) continue;
    if (year.empty()) {
      if (with_year) *with_year = 0;
      return static_cast<int>(m) + 1;
    }
    const auto number = Year(year);
    // Other text after the name rejects the label, so "March 2024 x" is not taken as March without
    // a year.
    if (!number) return 0;
    *with_year = *number;
    return static_cast<int>(m) + 1;
  }
  return 0;
}

CalculationPeriod DerivePeriod(CalculationKind kind, std::string_view label, int beginning_month,
                               LocalDate recorded) {
  switch (kind) {
    case CalculationKind::kMonthly: {
      int year = 0;
      const int month = MonthOfName(label, &year);
      if (month == 0) return {};
      // A year in the label wins over the one guessed from the recording date.
      if (year != 0) return {year, month, 1};
      return LatestMonth(month, recorded, 1);
    }
    case CalculationKind::kQuarterly:
      if (beginning_month < 1 || beginning_month > 12) return {};
      return LatestMonth(beginning_month, recorded, 3);
    case CalculationKind::kYearly: {
      // Exactly one run of digits in the label, and it a year.
      std::optional<int> year;
      for (std::size_t k = 0; k < label.size();) {
        if (!IsDigit(label[k])) {
          ++k;
          continue;
        }
        std::size_t end = k;
        while (end < label.size() && IsDigit(label[end])) ++end;
        // A second run of digits makes the label ambiguous, even if it repeats the year: "2023/24"
        // gives a default period, "Year 2023" gives 2023.
        if (year) return {};
        year = Year(label.substr(k, end - k));
        if (!year) return {};
        k = end;
      }
      if (!year) return {};
      return {*year, 1, 12};
    }
  }
  return {};
}

// A heading that also holds a year gives 0, as does an empty list; DerivePeriod then returns a
// default period for a quarterly calculation.
int BeginningMonthOf(const EnteredFigures& entered) {
  if (entered.Periods.empty()) return 0;
  return MonthOfName(entered.Periods.front().Heading);
}

}  // namespace partshare
