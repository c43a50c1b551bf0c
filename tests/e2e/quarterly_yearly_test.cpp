// A quarter entered month by month and a year, typed into the real program from the menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_screens.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

namespace fs = std::filesystem;

// Both questions are shown at row 23, column 13, so only the wording tells a wait which of them is
// up.
constexpr std::string_view kReEnter = "Do you wish to re-enter figures?   Type (Y)es or (N)o";
constexpr std::string_view kDeductible = "Are there any Deductible Expenses? Type (Y)es or (N)o";

// Entry fields take their text with Enter. The yes/no questions are answered with SendText alone,
// a single letter and no Enter.
void Type(PtyTerminal& t, std::string_view text) {
  t.SendText(text);
  t.SendKey(VTERM_KEY_ENTER);
}

// One entry screen's total expenses and the two salaries, no to both questions.
::testing::AssertionResult EnterMonth(PtyTerminal& t, std::string_view heading,
                                      std::string_view expenses, std::string_view salary) {
  // The heading carries the month's name, so when months follow one another this wait cannot be
  // met by the screen of the month before.
  if (!t.WaitForText(5, 33, "REPORT FOR " + std::string(heading)) || !t.Settle())
    return ::testing::AssertionFailure() << heading << " not shown\n" << t.Dump();
  // The fields come in a fixed order: total expenses, the first doctor's salary, then the
  // second's, which is 0 here. Settings with another number of doctors would not fit these three
  // entries.
  Type(t, expenses);
  Type(t, salary);
  Type(t, "0");
  if (!t.WaitForText(23, 13, kReEnter) || !t.Settle())
    return ::testing::AssertionFailure() << heading << ": no re-enter question\n" << t.Dump();
  t.SendText("n");
  if (!t.WaitForText(23, 13, kDeductible) || !t.Settle())
    return ::testing::AssertionFailure() << heading << ": no deductible question\n" << t.Dump();
  t.SendText("n");
  return ::testing::AssertionSuccess();
}

// The payments of the two doctors, no to re-entering them, and the results up to the key.
::testing::AssertionResult EnterPayments(PtyTerminal& t) {
  // The name comes from partdat.dat, so the caller must have written settings with two doctors,
  // the first named ONE.
  if (!t.WaitForText(8, 1, "PAYMENTS TO Dr. ONE  ") || !t.Settle())
    return ::testing::AssertionFailure() << "no payments screen\n" << t.Dump();
  Type(t, "6000");
  Type(t, "4000");
  if (!t.WaitForText(23, 13, kReEnter) || !t.Settle())
    return ::testing::AssertionFailure() << "no re-enter question\n" << t.Dump();
  t.SendText("n");
  if (!t.WaitForText(23, 60, "PRESS ANY KEY ...", 10) || !t.Settle())
    return ::testing::AssertionFailure() << "no results\n" << t.Dump();
  // The key is not pressed here: the results stay up, so the caller can check them and partend.dat
  // before moving on.
  return ::testing::AssertionSuccess();
}

TEST(QuarterlyCalculation, MonthByMonthFromTheMenu) {
  PtyTerminal t;
  // Two doctors, with 50 percent of the shared amount split equally and the rest by payments. The
  // file has to exist before a calculation reads the settings, or defaults would be used.
  WriteFile(fs::path(t.Directory()) / "partdat.dat", "2,50\r\n\"ONE\"\r\n\"TWO\"\r\n");
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(ChooseItem(t, 3)) << t.Dump();
  ASSERT_TRUE(t.WaitForText(7, 1, "BEGINNING MONTH OF REPORT ? ") && t.Settle()) << t.Dump();
  EXPECT_EQ(t.Text(5, 28, 25), "*** QUARTERLY RESULTS ***");

  // An abbreviation: the warning, then the prompt again.
  Type(t, "Nov");
  // The warning is awaited before the prompt, because the prompt from before the entry stands at
  // the same place and would satisfy a wait at once. No key is sent in between: the warning gives
  // way by itself.
  ASSERT_TRUE(t.WaitForText(12, 34, "MONTHS ONLY") && t.Settle()) << t.Dump();
  EXPECT_EQ(t.Text(14, 34, 11), "BE CAREFUL!");
  EXPECT_EQ(t.Colours(12, 34, 44), "14/4");
  ASSERT_TRUE(t.WaitForText(7, 1, "BEGINNING MONTH OF REPORT ? ", 5)) << t.Dump();

  Type(t, "november");
  ASSERT_TRUE(t.WaitForText(9, 22, "Calculate by individual months? YES OR NO ") && t.Settle())
      << t.Dump();
  EXPECT_EQ(t.Text(12, 34, 5), " Yes ");
  EXPECT_EQ(t.Text(12, 48, 4), " No ");
  // Enter without moving takes Yes, which leads to one entry screen for each month. The quarter
  // runs over the year's end, from November to January.
  t.SendKey(VTERM_KEY_ENTER);

  ASSERT_TRUE(EnterMonth(t, "NOVEMBER", "1,000", "100"));
  ASSERT_TRUE(EnterMonth(t, "DECEMBER", "2,000", "200"));
  ASSERT_TRUE(EnterMonth(t, "JANUARY", "3,000", "300"));
  // Doctor ONE gets 600 + 1,350 + 1,620 (0.6 of 2,700) = 3,570, which leaves 2,430 of the 6,000
  // paid; TWO gets 0 + 1,350 + 1,080 = 2,430, which leaves 1,570 of 4,000.
  ASSERT_TRUE(EnterPayments(t));
  EXPECT_EQ(t.Text(6, 1, 19), "RESULTS FOR Quarter");
  EXPECT_EQ(t.Text(8, 40, 16), "       $6,000.00");
  // 6,000 less the salaries 600 and 0 leaves 5,400 shared: 1,350 each equally, 2,700 by
  // payments (0.6 and 0.4).
  EXPECT_EQ(ReadFile(fs::path(t.Directory()) / "partend.dat"),
            "10000,6000,4000,\"Quarter\"\r\n3570,2430,2430\r\n2430,1570,1570\r\n");

  t.SendText(" ");
  ASSERT_TRUE(t.WaitForText(9, 28, " PRINT RESULTS?    YES OR NO ") && t.Settle()) << t.Dump();
  t.SendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.WaitFor([&] { return MenuShown(t); })) << t.Dump();
}

TEST(YearlyCalculation, FromTheMenuWithTheLabelAsTyped) {
  PtyTerminal t;
  WriteFile(fs::path(t.Directory()) / "partdat.dat", "2,50\r\n\"ONE\"\r\n\"TWO\"\r\n");
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(ChooseItem(t, 4)) << t.Dump();
  ASSERT_TRUE(t.WaitForText(7, 1, "   YEAR FOR REPORT ? ") && t.Settle()) << t.Dump();
  EXPECT_EQ(t.Text(5, 29, 22), "*** YEARLY RESULTS ***");

  // Unlike a month, which is shown in capitals, this label keeps its case in the headings and in
  // partend.dat.
  Type(t, "year 2026");
  ASSERT_TRUE(t.WaitForText(5, 33, "REPORT FOR year 2026") && t.Settle()) << t.Dump();
  Type(t, "10,000");
  Type(t, "2,000");
  Type(t, "3,000");
  ASSERT_TRUE(t.WaitForText(23, 13, kReEnter) && t.Settle()) << t.Dump();
  t.SendText("n");
  ASSERT_TRUE(t.WaitForText(23, 13, kDeductible) && t.Settle()) << t.Dump();
  // Yes opens a further screen of deductible amounts, where EnterMonth's "n" goes straight on.
  t.SendText("y");
  ASSERT_TRUE(t.WaitForText(10, 10, "BONUS PAYMENTS") && t.Settle()) << t.Dump();
  EXPECT_EQ(t.Text(5, 33, 20), "REPORT FOR year 2026");
  // Only the first amount is filled in; the empty entries add nothing, so expenses fall from
  // 10,000 to 9,000.
  Type(t, "1,000");
  Type(t, "");
  Type(t, "");
  ASSERT_TRUE(t.WaitForText(23, 13, kReEnter) && t.Settle()) << t.Dump();
  t.SendText("n");

  // ONE gets 2,000 + 1,000 + 1,200 = 4,200 of 6,000, a profit of 1,800; TWO gets 3,000 + 1,000 +
  // 800 = 4,800 against 4,000, a loss of 800.
  ASSERT_TRUE(EnterPayments(t));
  EXPECT_EQ(t.Text(6, 1, 21), "RESULTS FOR year 2026");
  // 9,000 less the salaries 5,000 leaves 4,000 shared: 1,000 each equally, 2,000 by payments;
  // the whole profit of 1,000 goes to the one doctor who made one.
  EXPECT_EQ(ReadFile(fs::path(t.Directory()) / "partend.dat"),
            "10000,9000,1000,\"year 2026\"\r\n4200,1800,1000\r\n4800,-800,0\r\n");
}

}  // namespace
}  // namespace partshare::e2e
