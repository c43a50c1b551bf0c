#include "console/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "console/condition.h"
#include "support/screen_test_support.h"
#include "support/test_support.h"

namespace partshare {
namespace {

using testing::TestConsole;
using testing::TextAt;

constexpr double kInf = std::numeric_limits<double>::infinity();

using testing::ConditionOf;

TEST(FormatNumber, StandardFormOfDoubles) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {100, " 100"},
      {100.0 / 3, " 33.33333333333334"},
      {0.5, " .5"},
      {1234567.125, " 1234567.125"},
      {1e-16, " .0000000000000001"},
      {1.5e-16, " 1.5D-16"},
      {1e16, " 1D+16"},
      {-0.25, "-.25"},
      {0, " 0"},
      {-0.0, " 0"},  // negative zero shows as the zero a user expects
      {2, " 2"},
      {-12.5, "-12.5"},
      {0.1 + 0.2, " .3"},  // 0.30000000000000004 to 16 digits
      {2.0 / 3, " .6666666666666666"},
      // 16 and 17 significant digits.
      {1234567890123456.0, " 1234567890123456"},
      {12345678901234567.0, " 1.234567890123457D+16"},
      {123456789012345.6, " 123456789012345.6"},
      {4503599627370497.0, " 4503599627370497"},  // 2^52 + 1, exact
      {99999999999999999.0, " 1D+17"},            // that is 1e17 as a double
      // Powers of ten around the edge of the fixed form.
      {1e15, " 1000000000000000"},
      {1e17, " 1D+17"},
      {-1e16, "-1D+16"},
      {1.5e15, " 1500000000000000"},
      {1.2e-15, " .0000000000000012"},  // e = -16, e + n = -14: fixed
      {1.25e-15, " 1.25D-15"},          // e = -17: exponent form
      {1e-17, " 1D-17"},
      {1e100, " 1D+100"},
      // The smallest and the largest magnitudes.
      {std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324"},
      {std::numeric_limits<double>::min(), " 2.225073858507201D-308"},
      {-std::numeric_limits<double>::max(), "-1.797693134862316D+308"},
      {32767, " 32767"},
      {-32768, "-32768"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.text;
}

TEST(FormatNumber, IntegersAndNonFiniteValues) {
  EXPECT_EQ(FormatNumber(std::int16_t{2}), " 2");
  EXPECT_EQ(FormatNumber(std::int16_t{-5}), "-5");
  EXPECT_EQ(FormatNumber(std::int16_t{0}), " 0");
  EXPECT_EQ(FormatNumber(std::int16_t{32767}), " 32767");
  EXPECT_EQ(FormatNumber(std::int16_t{-32768}), "-32768");
  for (double v : {kInf, -kInf, std::nan("")})
    EXPECT_EQ(ConditionOf([&] { FormatNumber(v); }), condition::kOverflow) << v;
}

TEST(TextToNumber, DecimalConversion) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"12.5", 12.5},
      {"-3", -3},
      {"1.2.3", 1.2},
      {"12-3", 12},
      {"--5", 0},
      {"", 0},
      {"+7", 7},
      {" 1 2\t3\n4\r5 ", 12345},  // blanks, tabs and line ends anywhere are ignored
      {".5", 0.5},
      {"5.", 5},
      {"-.25", -0.25},
      {"1E3", 1000},
      {"1e+3", 1000},
      {"2.5d-2", 0.025},
      {"1D 2", 100},
      {"1E", 1},
      {"1e+", 1},
      {"1e3.5", 1000},
      {"abc", 0},
      {"-", 0},
      {"-0", 0},
      {".", 0},
      {"E5", 0},
      {"12abc", 12},
      {"0.1", 0.1},                            // correctly rounded
      {"9007199254740993", 9007199254740992},  // a tie goes to the even double
      {" 33.33333333333334", 33.33333333333334},
      {"1e-400", 0},  // below the smallest double
      {"3e-324", std::numeric_limits<double>::denorm_min()},
      {"0000000000000000000000000000000000001", 1},
      {"0.0000000000000000000000000000000000001e37", 1},
      {"1.797693134862316D+308", std::numeric_limits<double>::max()},  // its written form
      {"-1.7976931348623157e308", -std::numeric_limits<double>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
  EXPECT_FALSE(std::signbit(TextToNumber("-0")));
}

// Beyond the digits that can matter only whether one of them is not zero counts: a text of
// any length rounds as its whole decimal value.
TEST(TextToNumber, LongTextsRoundAsTheirWholeValue) {
  const std::string tie = "9007199254740993";  // halfway between two doubles
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {tie + "." + std::string(5000, '0'), 9007199254740992},
      {tie + "." + std::string(5000, '0') + "1", 9007199254740994},
      {tie + std::string(5000, '0') + "e-5000", 9007199254740992},
      {tie + std::string(4999, '0') + "1e-5000", 9007199254740994},
      {"0." + std::string(5000, '0') + "1e5001", 1},
      {std::string(100'000, '1') + "e-99999", 1.1111111111111112},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextToNumber(c.text), c.value)
        << c.text.substr(0, 40) << "... (" << c.text.size() << " characters)";
}

TEST(TextToNumber, BeyondTheLargestDoubleIsOverflow) {
  for (const char* text :
       {"1e400", "-1e309", "1.797693134862317D+308", "1e99999999999999999999", "2e308"})
    EXPECT_EQ(ConditionOf([&] { TextToNumber(text); }), condition::kOverflow) << text;
}

TEST(TextToNumber, TellsWhereTheNumberEnds) {
  struct Case {
    const char* text;
    std::size_t end;
  } cases[] = {
      {"12-3", 2}, {" 1 2 x", 4}, {"abc", 0}, {"", 0}, {"1.5e3,7", 5}, {"  ", 0}, {"- 5", 3},
  };
  for (const Case& c : cases) {
    std::size_t end = 99;
    TextToNumber(c.text, end);
    EXPECT_EQ(end, c.end) << '"' << c.text << '"';
  }
}

TEST(TextToNumber, ReadsBackTheStandardForm) {
  for (double v : {100.0 / 3, -12.5, 1e16, 1.5e-16, 1e-16, 1234567.125, 0.1, 6.02214076e23}) {
    const double back = TextToNumber(FormatNumber(v));
    EXPECT_EQ(FormatNumber(back), FormatNumber(v)) << FormatNumber(v);
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-15) << FormatNumber(v);
  }
}

TEST(ToInteger16, RoundsToNearestAndChecksTheRange) {
  struct Case {
    double value;
    int whole;
  } cases[] = {
      {2.4, 2}, {2.6, 3},  {2.5, 2},         {3.5, 4},           {-2.5, -2},         {-2.6, -3},
      {0.5, 0}, {-0.4, 0}, {32767.4, 32767}, {-32768.4, -32768}, {-32768.5, -32768}, {1e-300, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ToInteger16(c.value, "test"), c.whole) << c.value;
  for (double v : {32767.5, 32768.0, -32768.6, -40000.0, 1e300, kInf, std::nan("")})
    EXPECT_EQ(ConditionOf([&] { ToInteger16(v, "test"); }), condition::kOverflow) << v;
}

TEST(UpperCase, OnlyTheLettersAToZ) {
  EXPECT_EQ(UpperCase("january 2024, Dr. m\x81ller {z}"), "JANUARY 2024, DR. M\x81LLER {Z}");
  EXPECT_EQ(UpperCase(""), "");
}

TEST(PrintNumber, AddsABlankAndNeverSplitsANumber) {
  TestConsole t;
  Console& c = t.console;
  c.PlaceCursor(3, 1);
  PrintNumber(c, std::int16_t{2}, true);
  EXPECT_EQ(TextAt(c, 3, 1, 4), " 2  ");
  EXPECT_EQ(c.screen().cursor().row, 4);
  EXPECT_EQ(c.screen().cursor().column, 1);
  PrintNumber(c, 100.0, false);
  PrintNumber(c, -0.25, false);
  EXPECT_EQ(TextAt(c, 4, 1, 12), " 100 -.25   ");
  EXPECT_EQ(c.screen().cursor().column, 11);

  // " 12345 " takes 7 columns: from column 74 it just fits; from 75 it goes to the next row.
  c.PlaceCursor(6, 74);
  PrintNumber(c, 12345.0, false);
  EXPECT_EQ(TextAt(c, 6, 74, 7), " 12345 ");
  c.PlaceCursor(8, 75);
  PrintNumber(c, 12345.0, false);
  EXPECT_EQ(TextAt(c, 8, 75, 6), "      ");
  EXPECT_EQ(TextAt(c, 9, 1, 8), " 12345  ");
  // After a character in column 80 the rest of the row is empty.
  c.PlaceCursor(10, 80);
  c.PrintText("x");
  PrintNumber(c, std::int16_t{-5}, false);
  EXPECT_EQ(TextAt(c, 11, 1, 4), "-5  ");

  // On row 24 the line end that keeps the number whole scrolls.
  c.PlaceCursor(24, 78);
  c.PrintText("ab");
  PrintNumber(c, 7.0, false);
  EXPECT_EQ(TextAt(c, 23, 78, 2), "ab");
  EXPECT_EQ(TextAt(c, 24, 1, 3), " 7 ");
}

TEST(PrintWithPattern, PrintsThePatternTextWithoutABlank) {
  TestConsole t;
  Console& c = t.console;
  c.PlaceCursor(2, 5);
  PrintWithPattern(c, "$$###,###,###.##", 1234.5, false);
  PrintWithPattern(c, "          ###.#", 12.34, true);
  EXPECT_EQ(TextAt(c, 2, 5, 31), "       $1,234.50           12.3");
  EXPECT_EQ(c.screen().cursor().row, 3);
  // A pattern is not moved to a new row: it wraps like any text.
  c.PlaceCursor(5, 75);
  PrintWithPattern(c, "$$###,###,###.##", 1.0, false);
  EXPECT_EQ(TextAt(c, 5, 75, 6), "      ");
  EXPECT_EQ(TextAt(c, 6, 1, 10), "     $1.00");
}

}  // namespace
}  // namespace partshare
