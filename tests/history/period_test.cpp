// The period of a calculation: worked out from what was typed, written and read back.
#include "history/period.h"

#include <gtest/gtest.h>

namespace partshare {
namespace {

constexpr LocalDate kJanuary4th2027{2027, 1};
constexpr LocalDate kJune2026{2026, 6};

// A month typed without a year takes its year from the date of recording: DECEMBER recorded in
// January 2027 gives 2026-12, not a December still to come, while JANUARY gives 2027-01. A year in
// the label wins over that date. A quarter goes by its beginning month instead: 10 gives 2026-Q4
// and 11 runs over the new year.
TEST(Period, WorkedOutFromTheLabelOrTheBeginningMonth) {
  const struct {
    CalculationKind kind;
    const char* label;
    // 0 stands for no beginning month, which leaves a quarter unknown; the monthly and yearly
    // cases pass 0 and go by the label.
    int beginning_month;
    LocalDate recorded;
    const char* period;
  } cases[] = {
      {CalculationKind::kMonthly, "DECEMBER", 0, kJanuary4th2027, "2026-12"},
      {CalculationKind::kMonthly, "JANUARY", 0, kJanuary4th2027, "2027-01"},
      {CalculationKind::kMonthly, "june", 0, kJune2026, "2026-06"},
      {CalculationKind::kMonthly, " DECEMBER 2025 ", 0, kJanuary4th2027, "2025-12"},
      {CalculationKind::kMonthly, "DECEMBER 1899", 0, kJanuary4th2027, "unknown"},
      {CalculationKind::kMonthly, "DEC", 0, kJanuary4th2027, "unknown"},
      {CalculationKind::kMonthly, "DECEMBER BONUS", 0, kJanuary4th2027, "unknown"},
      {CalculationKind::kMonthly, "12/2026", 0, kJanuary4th2027, "unknown"},
      {CalculationKind::kQuarterly, "Quarter", 10, kJanuary4th2027, "2026-Q4"},
      {CalculationKind::kQuarterly, "Quarter", 11, kJanuary4th2027, "2026-11..2027-01"},
      {CalculationKind::kQuarterly, "Quarter", 1, kJanuary4th2027, "2027-Q1"},
      {CalculationKind::kQuarterly, "Quarter", 0, kJanuary4th2027, "unknown"},
      {CalculationKind::kYearly, "Year 2026", 0, kJanuary4th2027, "2026"},
      {CalculationKind::kYearly, "2026", 0, kJanuary4th2027, "2026"},
      {CalculationKind::kYearly, "FY2026", 0, kJanuary4th2027, "2026"},
      {CalculationKind::kYearly, "2025/26", 0, kJanuary4th2027, "unknown"},
      {CalculationKind::kYearly, "2100", 0, kJanuary4th2027, "unknown"},
      {CalculationKind::kYearly, "Year 26", 0, kJanuary4th2027, "unknown"},
      {CalculationKind::kYearly, "THE YEAR", 0, kJanuary4th2027, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PeriodText(DerivePeriod(c.kind, c.label, c.beginning_month, c.recorded)), c.period);
  }
}

TEST(Period, EachFormReadsBackAsItIsWrittenAndImpossibleOnesAreRefused) {
  for (const char* text : {"2026", "2026-01", "2026-12", "2026-Q1", "2026-Q4", "2026-11..2027-01",
                           "2026-02..2026-04", "2026-03..2026-03"}) {
    SCOPED_TRACE(text);
    const auto period = ParsePeriod(text);
    ASSERT_TRUE(period);
    // A range that is one month or a calendar quarter is written in that form.
    const std::string written = PeriodText(*period);
    // The periods are compared, not the texts, since these may differ: 2026-03..2026-03 is written
    // 2026-03, yet both must read back as the same period.
    EXPECT_EQ(ParsePeriod(written), period);
  }
  EXPECT_EQ(PeriodText(*ParsePeriod("2026-10..2026-12")), "2026-Q4");
  EXPECT_EQ(PeriodText(*ParsePeriod("2026-03..2026-03")), "2026-03");
  // Twelve months from January to December shrink to the bare year.
  EXPECT_EQ(PeriodText(*ParsePeriod("2026-01..2026-12")), "2026");
  for (const char* text :
       {"2026-13", "2026-00", "2026-Q5", "2026-Q0", "2026-05..2026-03", "26", "2026-1", "1899",
        "2100-01", "2026-Q1..2026-Q2", "", "2026-12-01", "2026..2027"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParsePeriod(text));
  }
}

TEST(Period, AStoredMomentIsTakenOnTheLocalDate) {
  // 31 December 2026, 23:30 UTC: still December in London, already January in Berlin.
  const char* moment = "2026-12-31T23:30:00Z";
  const char* zone = std::getenv("TZ");
  // Copied because setenv() below may make the pointer from getenv() stale; after that the pointer
  // is only tested for null, which tells an unset TZ from an empty one.
  const std::string kept = zone ? zone : "";
  ::setenv("TZ", "Europe/London", 1);
  ::tzset();
  const auto london = LocalDateOfStored(moment);
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  // Berlin is an hour ahead of UTC in winter, so the moment falls at 00:30 on 1 January 2027.
  const auto berlin = LocalDateOfStored(moment);
  if (zone) {
    ::setenv("TZ", kept.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  // Checked only after TZ is put back, because a failed ASSERT returns from the test at once and
  // would leave Berlin's zone to the tests after it.
  ASSERT_TRUE(london && berlin);
  EXPECT_EQ(london->Month, 12);
  EXPECT_EQ(berlin->Year, 2027);
  EXPECT_EQ(berlin->Month, 1);
  EXPECT_FALSE(LocalDateOfStored("2026-12-31 23:30:00"));
}

}  // namespace
}  // namespace partshare
