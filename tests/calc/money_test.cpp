/*
 * Checks how ParseMoneyEntry turns typed text into a double. A table covers ordinary and malformed
 * entries, a second test the sign of zero, a third digit strings outside a double's range.
 * Comparisons are exact, and an entry with no usable number gives 0 instead of an error.
 */
#include "calc/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace partshare {
namespace {

// Letters, commas, blanks, "$", "+" and brackets are skipped, so "12e3" reads as 123 and "(500)"
// stays positive. Reading stops at a second point or a later minus: "1.2.3" gives 1.2.
TEST(ParseMoneyEntry, TypedTexts) {
  struct Case {
    std::string typed;
    double value;
  } cases[] = {
      {"1,234.50", 1234.5},
      {"$-12", -12},
      {"$1,000,000.00", 1000000},
      {"1.2.3", 1.2},
      {"12-3", 12},
      {"5-", 5},
      {"", 0},
      {"-", 0},
      {".", 0},
      {"letters only", 0},
      {"-.5", -0.5},
      {".5", 0.5},
      {"007", 7},
      {"(500)", 500},
      {"12e3", 123},
      {"1 000", 1000},
      // Beyond the table: a sign after the first kept character, exponent letters, "+".
      {"--5", 0},
      {"+7", 7},
      {"1D3", 13},
      {" $ 2,500.75 ", 2500.75},
      {"0.1", 0.1},
      {"5.", 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseMoneyEntry(c.typed), c.value) << "typed \"" << c.typed << "\"";
  }
}

TEST(ParseMoneyEntry, NoNegativeZero) {
  for (const char* typed : {"-0", "-.00", "-0.000"}) {
    const double value = ParseMoneyEntry(typed);
    EXPECT_EQ(value, 0) << typed;
    // -0.0 compares equal to 0, so the sign bit needs its own check.
    EXPECT_FALSE(std::signbit(value)) << typed;
  }
}

TEST(ParseMoneyEntry, AmountsBeyondADoubleStayFinite) {
  const double largest = std::numeric_limits<double>::max();
  // 400 nines lie far above a double's limit of about 1.8e308; the result stays at that limit.
  const std::string digits(400, '9');
  struct Case {
    std::string typed;
    double value;
  } cases[] = {
      {digits, largest},
      {"-" + digits, -largest},
      {"$" + digits + ".50", largest},
      {"." + std::string(400, '0') + "1", 0},
      {"-0." + std::string(400, '0') + "1", 0},
      {"1" + std::string(308, '0'), 1e308},
  };
  for (const Case& c : cases) {
    const double value = ParseMoneyEntry(c.typed);
    EXPECT_TRUE(std::isfinite(value)) << c.typed.size() << " characters";
    EXPECT_EQ(value, c.value) << c.typed.substr(0, 12) << "... (" << c.typed.size() << ")";
    EXPECT_FALSE(std::signbit(value) && value == 0);
  }
}

}  // namespace
}  // namespace partshare
