/*
 * Drives EnterPeriodFigures with scripted keys on a headless console, then checks the screen it
 * leaves or the figures it returns. To look at a screen halfway, a test pushes too few keys: the
 * entry throws ScriptExhausted when it waits for the next one, and the console keeps what was
 * drawn so far. To check results, the script must answer everything in order: total expenses, one
 * salary for each name, the re-enter question, the deductible question and, after a yes, three
 * deductions with a re-enter question of their own. Each run takes a fresh TestConsole, so no keys
 * or bells carry over.
 */
#include "calc/figures_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/headless.h"
#include "support/screen_test_support.h"

namespace partshare {
namespace {

using testing::AttrsAre;
using testing::RowsMatch;
using testing::TestConsole;
using testing::TextAt;

const NumberedList<std::string> kTwoNames = {"SMITH", "JONES"};

// The list counts from 1, so the index is also the number in the name: NamesFor(2) gives DOC1 and
// DOC2.
NumberedList<std::string> NamesFor(int n) {
  NumberedList<std::string> names(n);
  for (int i = 1; i <= n; ++i) names.at(i) = "DOC" + std::to_string(i);
  return names;
}

// The banner's middle line at `row`, drawn from column 19.
bool BannerAt(const Console& console, int row) {
  // Checks one border character and the text inside the box, not the whole frame.
  return TextAt(console, row, 24, 1) == "\xBA" &&
         TextAt(console, row, 30, 19) == "VORANTIQUELLASTRIDE";
}

// No keys are pushed, so this is the screen as it waits for the total expenses.
TEST(EnterPeriodFigures, FiguresScreen) {
  TestConsole t;
  EXPECT_THROW(EnterPeriodFigures(t.console, "JANUARY", 30, kTwoNames), ScriptExhausted);
  const Console& c = t.console;
  EXPECT_TRUE(BannerAt(c, 3));
  EXPECT_TRUE(RowsMatch(c, 5,
                        "                                REPORT FOR JANUARY\n"
                        "\n"
                        "\n"
                        "         TOTAL EXPENSES\n"
                        "\n"
                        "         PARTNERS SALARIES:\n"
                        "\n"
                        "           Dr. SMITH's Salary\n"
                        "           Dr. JONES's Salary\n"
                        "\n"));
  EXPECT_TRUE(AttrsAre(c, 1, 1, 80, MakeAttribute(15, 12)));
  // The total expenses field, its first cell taken by the entry's prompt blank.
  EXPECT_TRUE(AttrsAre(c, 8, 50, 1, MakeAttribute(14, 12)));
  // The field is columns 51 to 61; the cells on both sides are checked too, so a field drawn one
  // cell too wide or too narrow fails.
  EXPECT_TRUE(AttrsAre(c, 8, 51, 11, MakeAttribute(1, 15)));
  EXPECT_TRUE(AttrsAre(c, 8, 62, 1, MakeAttribute(15, 12)));
  // The salaries are not being asked for yet, so column 50 still has the screen's colours here,
  // unlike row 8.
  for (int row : {12, 13}) {
    EXPECT_TRUE(AttrsAre(c, row, 50, 1, MakeAttribute(15, 12))) << row;
    EXPECT_TRUE(AttrsAre(c, row, 51, 11, MakeAttribute(1, 15))) << row;
    EXPECT_TRUE(AttrsAre(c, row, 62, 1, MakeAttribute(15, 12))) << row;
  }
  // The prompt blank took column 50, so typing starts at 51.
  const CursorState& cursor = c.screen().cursor();
  EXPECT_EQ(cursor.row, 8);
  EXPECT_EQ(cursor.column, 51);
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.start_line, 3);
  EXPECT_EQ(cursor.stop_line, 7);
}

// The three entries use up the script, which stops the run at the re-enter question with the typed
// text still in the fields.
TEST(EnterPeriodFigures, TypedFiguresAndTheReEnterQuestion) {
  TestConsole t;
  t.backend.PushText("1,000\r$2,000\r3000\r");
  EXPECT_THROW(EnterPeriodFigures(t.console, "MAY", 30, kTwoNames), ScriptExhausted);
  const Console& c = t.console;
  EXPECT_EQ(TextAt(c, 8, 51, 6), "1,000 ");
  EXPECT_EQ(TextAt(c, 12, 51, 7), "$2,000 ");
  // "$2,000" fills 6 of the field's 11 cells, columns 51 to 56; the 5 left, 57 to 61, keep the
  // empty field's colours.
  EXPECT_TRUE(AttrsAre(c, 12, 51, 6, MakeAttribute(14, 12)));
  EXPECT_TRUE(AttrsAre(c, 12, 57, 5, MakeAttribute(1, 15)));
  EXPECT_EQ(TextAt(c, 23, 13, 53), "Do you wish to re-enter figures?   Type (Y)es or (N)o");
  EXPECT_TRUE(AttrsAre(c, 23, 13, 53, MakeAttribute(14, 12)));
  EXPECT_FALSE(c.screen().cursor().visible);
  EXPECT_EQ(c.screen().cursor().row, 24);
}

TEST(EnterPeriodFigures, ReEnteringTheFiguresClearsThemAll) {
  TestConsole t;
  // First round, a wrong key, yes; second round, no; no deductible expenses.
  t.backend.PushText(
      "1,000\r$2,000\r3000\r"
      "xy"
      "10000\r2000\r\r"
      "n"
      "n");
  const PeriodFigures f = EnterPeriodFigures(t.console, "MAY", 30, kTwoNames);
  EXPECT_EQ(f.TotalExpenses, 10000);
  ASSERT_EQ(f.Salaries.count(), 2);
  EXPECT_EQ(f.Salaries[1], 2000);
  EXPECT_EQ(f.Salaries[2], 0) << "an empty entry is 0, the earlier 3000 is gone";
  EXPECT_EQ(f.SalaryTotal, 2000);
  EXPECT_EQ(f.BonusPayments + f.PatientRefunds + f.OtherDeductibleExpenses, 0);
  // Salaries are not taken off: the 2000 typed for SMITH leaves the adjusted figure at the full
  // 10000.
  EXPECT_EQ(f.AdjustedExpenses, 10000);
  EXPECT_EQ(t.backend.bells().size(), 2u) << "the wrong key and the deductible question";
  EXPECT_TRUE(t.backend.script_empty());
}

// The "n" declines re-entry, so the deductible question takes over row 23 and finds no key.
TEST(EnterPeriodFigures, DeductibleExpensesQuestion) {
  TestConsole t;
  t.backend.PushText("1\r2\r3\rn");
  EXPECT_THROW(EnterPeriodFigures(t.console, "MAY", 30, kTwoNames), ScriptExhausted);
  const Console& c = t.console;
  EXPECT_EQ(TextAt(c, 23, 1, 80), std::string(12, ' ') +
                                      "Are there any Deductible Expenses? Type (Y)es or (N)o" +
                                      std::string(15, ' '));
  // The question's colours cover just its 53 characters, columns 13 to 65; the blanks beside it
  // have the screen's own.
  EXPECT_TRUE(AttrsAre(c, 23, 3, 10, MakeAttribute(15, 12)));
  EXPECT_TRUE(AttrsAre(c, 23, 13, 53, MakeAttribute(14, 12)));
  EXPECT_TRUE(AttrsAre(c, 23, 66, 12, MakeAttribute(15, 12)));
  EXPECT_EQ(t.backend.bells().size(), 1u);
}

// The column argument moves only the report label; the banner and the deduction rows stay put,
// which is why two values are tried.
TEST(EnterPeriodFigures, DeductionsScreen) {
  for (int column : {30, 33}) {
    TestConsole t;
    t.backend.PushText("10000\r\r\rny");
    EXPECT_THROW(EnterPeriodFigures(t.console, "JUNE", column, kTwoNames), ScriptExhausted);
    const Console& c = t.console;
    EXPECT_TRUE(BannerAt(c, 3));
    EXPECT_EQ(TextAt(c, 5, column, 15), "REPORT FOR JUNE") << column;
    EXPECT_EQ(TextAt(c, 5, 1, column - 1), std::string(column - 1, ' ')) << column;
    EXPECT_TRUE(RowsMatch(c, 10,
                          "         BONUS PAYMENTS\n\n\n\n"
                          "         PATIENT REFUNDS\n\n\n\n"
                          "         OTHER DEDUCTIBLE EXPENSES\n"));
    // These fields are columns 50 to 60, one to the left of the salary fields, as no prompt blank
    // comes before the typing.
    for (int row : {10, 14, 18}) {
      EXPECT_TRUE(AttrsAre(c, row, 49, 1, MakeAttribute(15, 12))) << row;
      EXPECT_TRUE(AttrsAre(c, row, 50, 11, MakeAttribute(1, 15))) << row;
      EXPECT_TRUE(AttrsAre(c, row, 61, 1, MakeAttribute(15, 12))) << row;
    }
    EXPECT_EQ(c.screen().cursor().row, 10);
    EXPECT_EQ(c.screen().cursor().column, 50) << "typing starts in the field's first column";
    // The deductible question must be gone from row 23 once it is answered.
    EXPECT_EQ(TextAt(c, 23, 1, 80), std::string(80, ' '));
  }
}

// A yes after the deductions goes back to the deductions alone. The first console stops at that
// question to check the screen; the second answers it and checks the figures.
TEST(EnterPeriodFigures, ReEnteringTheDeductionsKeepsTheFigures) {
  TestConsole t;
  t.backend.PushText(
      "10000\r4000\r5000\r"
      "n"
      "y"
      "$500\r200\r300\r");
  EXPECT_THROW(EnterPeriodFigures(t.console, "JUNE", 30, kTwoNames), ScriptExhausted);
  // Each entry stays on its line; the question follows the last one.
  EXPECT_EQ(TextAt(t.console, 10, 50, 5), "$500 ");
  EXPECT_EQ(TextAt(t.console, 18, 50, 4), "300 ");
  EXPECT_EQ(TextAt(t.console, 23, 13, 53), "Do you wish to re-enter figures?   Type (Y)es or (N)o");
  EXPECT_TRUE(AttrsAre(t.console, 23, 13, 53, MakeAttribute(14, 12)));

  TestConsole u;
  u.backend.PushText(
      "10000\r4000\r5000\r"
      "n"
      "y"
      "$500\r200\r300\r"
      "y"
      "1\r2\r3\r"
      "n");
  const PeriodFigures f = EnterPeriodFigures(u.console, "JUNE", 30, kTwoNames);
  EXPECT_EQ(f.TotalExpenses, 10000);
  EXPECT_EQ(f.SalaryTotal, 9000);
  EXPECT_EQ(f.BonusPayments, 1);
  EXPECT_EQ(f.PatientRefunds, 2);
  EXPECT_EQ(f.OtherDeductibleExpenses, 3);
  // 10000 - (1 + 2 + 3) = 9994: the first round's 500, 200 and 300 are replaced, not added to.
  EXPECT_EQ(f.AdjustedExpenses, 9994);
}

// Adjusted expenses are the total less the three deductions: 10000 - (500 + 200 + 300) = 9000.
// Deductions above the total are not cut off at zero: 1000 - 2000 = -1000.
TEST(EnterPeriodFigures, AdjustedExpenses) {
  struct Case {
    std::string keys;
    double adjusted;
  } cases[] = {
      {"10,000\r\r\r"
       "n"
       "y"
       "500\r200\r300\r"
       "n",
       9000},
      {"10,000\r\r\r"
       "n"
       "n",
       10000},
      {"1000\r\r\r"
       "n"
       "y"
       "2000\r\r\r"
       "n",
       -1000},
  };
  for (const Case& c : cases) {
    TestConsole t;
    t.backend.PushText(c.keys);
    EXPECT_EQ(EnterPeriodFigures(t.console, "X", 30, kTwoNames).AdjustedExpenses, c.adjusted)
        << c.keys;
  }
}

// Salary rows start at 12, so doctor n is on row 11 + n: row 12 for one doctor, row 20 for the
// last of nine.
TEST(EnterPeriodFigures, SalaryRowsForOneToNineDoctors) {
  for (int n : {1, 9}) {
    TestConsole t;
    EXPECT_THROW(EnterPeriodFigures(t.console, "X", 30, NamesFor(n)), ScriptExhausted);
    // The width adds up "Dr. ", "DOC" with one digit, and "'s Salary", so it holds only for n
    // below 10.
    EXPECT_EQ(TextAt(t.console, 11 + n, 12, 4 + 4 + 9), "Dr. DOC" + std::to_string(n) + "'s Salary")
        << n;
    // The row after the last doctor must be blank, which catches a salary line too many.
    EXPECT_EQ(TextAt(t.console, 12 + n, 1, 80), std::string(80, ' ')) << n;
    EXPECT_TRUE(AttrsAre(t.console, 11 + n, 51, 11, MakeAttribute(1, 15))) << n;
  }
}

}  // namespace
}  // namespace partshare
