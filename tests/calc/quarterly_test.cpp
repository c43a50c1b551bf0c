#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/calculation_fixture.h"
#include "calc/calculations.h"
#include "calc/figures_entry.h"

namespace partshare {
namespace {

using testing::AttrsAre;
using testing::TestConsole;
using testing::TextAt;
using testing::Trimmed;

// Keys as a script, one every hundredth of a second from `at`, so that each arrives at a wait
// of its own and every screen they lead to is recorded. "\0" and a scan code stand for a key
// without a character.
const std::string kRight = std::string(1, '\0') + char(scan::kRight);
const std::string kLeft = std::string(1, '\0') + char(scan::kLeft);
constexpr char kEsc = 27;

void Push(HeadlessBackend& backend, const std::string& keys, double at = 0) {
  for (std::size_t k = 0; k < keys.size(); ++k, at += 0.01) {
    if (keys[k] == '\0') {
      backend.PushScan(static_cast<std::uint8_t>(keys[++k]), at);
    } else {
      backend.PushChar(keys[k], at);
    }
  }
}

// The headings of the entry screens the recorded frames showed, in order.
std::vector<std::string> Headings(const HeadlessBackend& backend) {
  std::vector<std::string> headings;
  for (const HeadlessBackend::Frame& frame : backend.frames()) {
    if (TextAt(frame.screen, 5, 33, 11) != "REPORT FOR ") continue;
    const std::string heading = Trimmed(TextAt(frame.screen, 5, 44, 37));
    if (headings.empty() || headings.back() != heading) headings.push_back(heading);
  }
  return headings;
}

bool WarningShown(const HeadlessBackend& backend) {
  for (const HeadlessBackend::Frame& frame : backend.frames())
    if (TextAt(frame.screen, 12, 34, 11) == "MONTHS ONLY") return true;
  return false;
}

// A month of two doctors with every figure 0 and both questions answered no.
const std::string kEmptyMonth = "\r\r\rnn";

class Quarterly : public testing::CalculationFixture {
 protected:
  // Runs the calculation on a console of its own with `keys`, until they run out.
  static void RunUntilKeysRunOut(TestConsole& t, const std::string& keys, double at = 0) {
    WindowKit kit(t.console);
    t.console.recovery().set_missing_file([&t] { CreateDefaultSettings(t.console); });
    t.backend.set_record_frames(true);
    Push(t.backend, keys, at);
    EXPECT_THROW(RunQuarterlyCalculation(t.console, kit), ScriptExhausted);
  }
};

TEST_F(Quarterly, TheBeginningMonthIsOneOfTheTwelveNames) {
  struct Case {
    std::string typed;
    std::vector<std::string> headings;  // none: the warning, and the prompt again
  } cases[] = {
      {"november", {"NOVEMBER", "DECEMBER", "JANUARY"}},
      {"November", {"NOVEMBER", "DECEMBER", "JANUARY"}},
      {"NOVEMBER", {"NOVEMBER", "DECEMBER", "JANUARY"}},
      {"December", {"DECEMBER", "JANUARY", "FEBRUARY"}},
      {"march ", {"MARCH", "APRIL", "MAY"}},  // the entry drops the trailing blank
      {"JAN", {}},
      {"", {}},
      {"Novembre", {}},
      {"MAY JUNE", {}},
  };
  for (const Case& c : cases) {
    TestConsole t;
    RunUntilKeysRunOut(t, c.typed + "\r\r" + kEmptyMonth + kEmptyMonth + kEmptyMonth);
    EXPECT_EQ(Headings(t.backend), c.headings) << "typed \"" << c.typed << "\"";
    EXPECT_EQ(WarningShown(t.backend), c.headings.empty()) << "typed \"" << c.typed << "\"";
  }
}

TEST_F(Quarterly, TheStartScreenAndTheMonthsOnlyWarning) {
  t_.backend.set_record_frames(true);
  Push(t_.backend, "JAN\r", 0.01);
  // Typed during the warning's pause: it ends the pause and starts the next entry.
  t_.backend.PushText("a", 1.0);
  t_.backend.PushText("pril\r", 5.0);
  EXPECT_THROW(RunQuarterlyCalculation(t_.console, kit_), ScriptExhausted);

  ASSERT_FALSE(t_.backend.frames().empty());
  const Screen* prompt = &t_.backend.frames().front().screen;
  EXPECT_EQ(TextAt(*prompt, 3, 30, 19), "VORANTIQUELLASTRIDE");
  EXPECT_EQ(Trimmed(prompt->RowText(5)), std::string(27, ' ') + "*** QUARTERLY RESULTS ***");
  EXPECT_EQ(Trimmed(prompt->RowText(7)), "BEGINNING MONTH OF REPORT ?");
  EXPECT_EQ(prompt->cursor().row, 7);
  EXPECT_EQ(prompt->cursor().column, 29);
  EXPECT_TRUE(AttrsAre(*prompt, 7, 1, 80, MakeAttribute(15, 12)));

  const Screen* warning = t_.backend.FrameAt(0.9);
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(TextAt(*warning, 8, 32, 15), "CORRECT ENTRIES");
  EXPECT_EQ(TextAt(*warning, 10, 38, 3), "ARE");
  EXPECT_EQ(TextAt(*warning, 12, 34, 11), "MONTHS ONLY");
  EXPECT_EQ(TextAt(*warning, 14, 34, 11), "BE CAREFUL!");
  EXPECT_TRUE(AttrsAre(*warning, 8, 32, 15, MakeAttribute(14, 4)));
  EXPECT_TRUE(AttrsAre(*warning, 14, 34, 11, MakeAttribute(15, 4)));
  EXPECT_TRUE(AttrsAre(*warning, 1, 1, 80, MakeAttribute(0, 11)));
  EXPECT_EQ(TextAt(*warning, 7, 25, 1), "\xC9") << "the double frame's corner";
  EXPECT_EQ(t_.backend.bells().size(), 1u);

  // The key that ended the pause early is the first letter of the next entry; the banner is
  // not drawn again.
  EXPECT_EQ(Headings(t_.backend), (std::vector<std::string>{}));
  const Screen* again = t_.backend.FrameAt(4.0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Trimmed(again->RowText(7)), "BEGINNING MONTH OF REPORT ? a");
  EXPECT_EQ(Trimmed(again->RowText(3)), "");
  EXPECT_LT(t_.console.Now(), 5.0 + 1) << "the pause ended at the key";
  EXPECT_TRUE(AttrsAre(t_.console, 9, 19, 48, 116)) << "the mode question follows April";
}

TEST_F(Quarterly, TheModeQuestionChoosesTheEntryScreens) {
  struct Case {
    std::string name, keys;
    std::vector<std::string> headings;
  } cases[] = {
      {"Enter: month by month", "\r", {"JULY", "AUGUST", "SEPTEMBER"}},
      {"Right Enter: the quarter's totals", kRight + "\r", {"QUARTER"}},
      {"Right on No comes back to Yes", kRight + kRight + "\r", {"JULY", "AUGUST", "SEPTEMBER"}},
      {"Esc: no period", std::string(1, kEsc), {}},
      {"Left on Yes: no period", kLeft, {}},
  };
  for (const Case& c : cases) {
    TestConsole t;
    std::string months;
    for (std::size_t k = 0; k < c.headings.size(); ++k) months += kEmptyMonth;
    RunUntilKeysRunOut(t, "july\r" + c.keys + months);
    EXPECT_EQ(Headings(t.backend), c.headings) << c.name;
    EXPECT_EQ(TextAt(t.console, 8, 1, 21), "PAYMENTS TO Dr. No Na") << c.name;
  }

  // A click on " No " (screen columns 46 to 53).
  TestConsole t;
  t.backend.PushText("july\r");
  t.backend.PushClick(12, 50, 1.0);
  RunUntilKeysRunOut(t, kEmptyMonth, 2.0);
  EXPECT_EQ(Headings(t.backend), (std::vector<std::string>{"QUARTER"}));
}

TEST(QuarterSums, AddThePeriodsFigureByFigure) {
  auto month = [](double expenses, std::vector<double> salaries, double bonus = 0) {
    PeriodFigures f;
    f.TotalExpenses = expenses;
    f.Salaries = NumberedList<double>(int(salaries.size()));
    for (int i = 1; i <= f.Salaries.count(); ++i) f.Salaries.at(i) = salaries[i - 1];
    f.BonusPayments = bonus;
    return f;
  };
  QuarterSums sums;
  sums.Salaries = NumberedList<double>(2, 0.0);
  sums.Add(month(1000, {100, 10}));
  sums.Add(month(2000, {200, 20}, 250));
  sums.Add(month(3000, {300, 30}));
  EXPECT_EQ(sums.AdjustedExpenses(), 5750) << "6,000 less the one month's 250";
  EXPECT_EQ(sums.Salaries, (NumberedList<double>{600, 60}));
  EXPECT_EQ(sums.SalaryTotal(), 660);

  QuarterSums none;
  none.Salaries = NumberedList<double>(2, 0.0);
  EXPECT_EQ(none.AdjustedExpenses(), 0);
  EXPECT_EQ(none.SalaryTotal(), 0);
}

TEST_F(Quarterly, WholeQuarterMonthByMonthWithAReEnterInTheThirdMonth) {
  WriteDoctors(2, 50);
  t_.backend.PushText(
      "october\r"
      "\r"                // Yes: month by month
      "1,000\r100\r\rnn"  // October
      "2,000\r200\r\rny"  // November, with deductible expenses
      "50\r\r\rn"         //   bonus payments 50
      "9,999\r999\r9\ry"  // December, re-entered
      "3,000\r300\r\rnn"  //   December again
      "6000\r4000\rn"     // the payments
      "k");               // after the results
  t_.backend.PushChar(kEsc, 100);
  RunQuarterlyCalculation(t_.console, kit_);
  // Adjusted expenses 6,000 - 50 = 5,950 and salaries 600 and 0 leave 5,350 shared: 1,337.50
  // each equally, 2,675 by payments (0.6 and 0.4).
  EXPECT_EQ(ReadFile("partend.dat"),
            "10000,5950,4050,\"Quarter\"\r\n"
            "3542.5,2457.5,2457.5\r\n"
            "2407.5,1592.5,1592.5\r\n");
  EXPECT_TRUE(t_.backend.script_empty());
}

TEST_F(Quarterly, LeavingTheModeQuestionStillAsksForThePayments) {
  WriteDoctors(1, 100);
  t_.backend.PushText("may\r");
  t_.backend.PushChar(kEsc);
  t_.backend.PushText("1000\rnk");
  t_.backend.PushChar(kEsc, 100);
  RunQuarterlyCalculation(t_.console, kit_);
  EXPECT_EQ(ReadFile("partend.dat"), "1000,0,1000,\"Quarter\"\r\n0,1000,1000\r\n");
}

TEST_F(Quarterly, TheQuartersDeductionsScreenHidesTheCursorForItsQuestion) {
  t_.backend.PushText("may\r");
  Push(t_.backend, kRight + "\r" + "\r\r\rny" + "1\r2\r3\r");
  EXPECT_THROW(RunQuarterlyCalculation(t_.console, kit_), ScriptExhausted);
  EXPECT_EQ(TextAt(t_.console, 5, 33, 18), "REPORT FOR QUARTER");
  EXPECT_EQ(TextAt(t_.console, 23, 13, 32), "Do you wish to re-enter figures?");
  EXPECT_FALSE(t_.console.screen().cursor().visible);
}

}  // namespace
}  // namespace partshare
