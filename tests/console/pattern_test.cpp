/*
 * Checks FormatWithPattern against tables of exact texts, so blanks, signs and overflow marks
 * count as much as the digits. Two tables run many values through one fixed pattern, a third gives
 * each row its own pattern, and the last test expects an ErrorCondition instead of a text. Rows do
 * not depend on each other, and a failed one prints its value and lets the rest run.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "console/condition.h"
#include "console/numbers.h"

namespace partshare {
namespace {

// The field is 16 characters wide, and "$$" takes two of them while printing one "$" beside the
// first digit. 1234.5 thus gives the 9 characters $1,234.50 behind 7 blanks.
constexpr const char* kMoney = "$$###,###,###.##";
// The ten leading blanks are text: the field is only the 5 characters ###.#, so overflow counts
// from 5 and "%" comes after the blanks.
constexpr const char* kPercent = "          ###.#";

struct Case {
  double value;
  std::string text;
};

std::string Blanks(int count) { return std::string(count, ' '); }

TEST(Pattern, MoneyTable) {
  const Case cases[] = {
      {1234.5, Blanks(7) + "$1,234.50"},
      {-1234.5, Blanks(6) + "-$1,234.50"},
      {0, Blanks(11) + "$0.00"},
      {0.004, Blanks(11) + "$0.00"},
      {0.005, Blanks(11) + "$0.01"},
      {99.995, Blanks(9) + "$100.00"},
      {123456789, Blanks(1) + "$123,456,789.00"},
      {-123456789, "-$123,456,789.00"},
      {1234567890, "%$1,234,567,890.00"},
      {-0.004, Blanks(10) + "-$0.00"},
      // Edge rows: carries, exact groups, the minus of a value rounding to zero.
      {999.995, Blanks(7) + "$1,000.00"},
      {999999999.995, "%$1,000,000,000.00"},
      {1000, Blanks(7) + "$1,000.00"},
      {999, Blanks(9) + "$999.00"},
      {0.5, Blanks(11) + "$0.50"},
      {-0.005, Blanks(10) + "-$0.01"},
      {-0.0, Blanks(11) + "$0.00"},
      {0.0049999, Blanks(11) + "$0.00"},
      {1e-20, Blanks(11) + "$0.00"},
      {12.345, Blanks(10) + "$12.35"},  // 16 digits: 12.34500000000000
      {1.005, Blanks(11) + "$1.01"},    // 16 digits: 1.005000000000000
      {-999999999.99, "-$999,999,999.99"},
      {999999999999, "%$999,999,999,999.00"},    // 3 over
      {-999999999999, "%-$999,999,999,999.00"},  // 4 over
      // 5 or more over: "%" and the exponent form, filling the field's width.
      {12345678901234, "%$1.234567890D+13"},
      {-1e15, "%-$1.00000000D+15"},
      {9.9999999999e15, "%$1.000000000D+16"},
  };
  // The double nearest to 1.005 lies just below it, so $1.01 comes out only if the rounding starts
  // from the 16-digit decimal form and not from the stored binary value.
  for (const Case& c : cases) EXPECT_EQ(FormatWithPattern(kMoney, c.value), c.text) << c.value;
}

TEST(Pattern, PercentTable) {
  const Case cases[] = {
      {12.34, " 12.3"},
      {0.5, "  0.5"},
      {100, "100.0"},
      {99.96, "100.0"},
      {-5.25, " -5.3"},
      {0, "  0.0"},
      {1000, "%1000.0"},
      {-100, "%-100.0"},
      // Edge rows.
      {-0.04, " -0.0"},
      {-0.05, " -0.1"},
      {-99.9, "-99.9"},
      {999.94, "999.9"},
      {999.95, "%1000.0"},
      {0.05, "  0.1"},
      {0.04999, "  0.0"},
      {99999, "%99999.0"},      // 2 over
      {9999999, "%9999999.0"},  // 4 over
      {10000000, "%1D+07"},     // 5 over
      {-12345678, "%-1D+07"},
      {55555555, "%6D+07"},
  };
  // Decimal halves go away from zero (-5.25 gives -5.3), and a negative value that rounds to zero
  // keeps its minus.
  for (const Case& c : cases)
    EXPECT_EQ(FormatWithPattern(kPercent, c.value), Blanks(10) + c.text) << c.value;
}

TEST(Pattern, GeneralFields) {
  struct Row {
    const char* pattern;
    double value;
    const char* text;
  } rows[] = {
      {"Total: $$#,###.## dollars", 1234.567, "Total:  $1,234.57 dollars"},
      {"[###]", 7.5, "[  8]"},  // no point: rounded half up to a whole number
      {"[###]", 0.2, "[  0]"},
      {"[#.##]", -0.5, "[-.50]"},  // no blank left for the "0"
      {"[.##]", 0.5, "[.50]"},
      {"[.##]", -0.5, "[%-.50]"},
      {"[#,###]", 1234567, "[%1,234,567]"},
      {"[##.##]", 0.125, "[ 0.13]"},
      {"[###.]", 12.5, "[ 13.]"},
      {"[$$##]", 5, "[  $5]"},
      {"$###", 5, "$  5"},  // a single "$" is text
      {"##.# and ##.#", 1.25, " 1.3 and ##.#"},
      {"[##,#.##]", 1234.5, "[%1,234.50]"},
  };
  // Text around the field is copied. When a pattern holds two fields, one value fills the first
  // and the second comes back as it was written.
  for (const Row& r : rows)
    EXPECT_EQ(FormatWithPattern(r.pattern, r.value), r.text) << r.pattern << " " << r.value;
}

TEST(Pattern, NoFieldOrNoNumber) {
  // Gives the number of the condition raised, or 0 when the call returned a text.
  auto condition_of = [](const char* pattern, double value) {
    try {
      FormatWithPattern(pattern, value);
    } catch (const ErrorCondition& error) {
      return error.number();
    }
    return 0;
  };
  EXPECT_EQ(condition_of("no field here $", 1), condition::kIllegalFunctionCall);
  EXPECT_EQ(condition_of("", 1), condition::kIllegalFunctionCall);
  EXPECT_EQ(condition_of(kMoney, std::numeric_limits<double>::infinity()), condition::kOverflow);
  EXPECT_EQ(condition_of(kPercent, std::numeric_limits<double>::quiet_NaN()), condition::kOverflow);
}

}  // namespace
}  // namespace partshare
