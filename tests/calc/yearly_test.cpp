/*
 * Runs the yearly calculation from its start screen to the saved partend.dat, using the fixture's
 * console and files. The typed label passes unchanged through both entry screens, the results and
 * the file. Recorded frames give access to screens that later ones replace.
 */
#include <gtest/gtest.h>

#include <string>

#include "calc/calculation_fixture.h"
#include "calc/calculations.h"

namespace partshare {
namespace {

using testing::AttrsAre;
using testing::TextAt;
using testing::Trimmed;

class Yearly : public testing::CalculationFixture {};

TEST_F(Yearly, StartScreen) {
  EXPECT_THROW(RunYearlyCalculation(t_.console, kit_), ScriptExhausted);
  Console& c = t_.console;
  EXPECT_EQ(TextAt(c, 3, 30, 19), "VORANTIQUELLASTRIDE");
  EXPECT_EQ(Trimmed(c.screen().RowText(5)), std::string(28, ' ') + "*** YEARLY RESULTS ***");
  EXPECT_EQ(Trimmed(c.screen().RowText(6)), "");
  EXPECT_EQ(TextAt(c, 7, 1, 21), "   YEAR FOR REPORT ? ");
  // The prompt fills 21 columns, so typing begins in column 22.
  EXPECT_EQ(c.screen().cursor().column, 22);
  EXPECT_TRUE(AttrsAre(c, 7, 1, 80, MakeAttribute(15, 12)));
  EXPECT_EQ(c.recovery().mode(), RecoveryMode::kOff);
}

TEST_F(Yearly, TheLabelIsKeptAsTypedAndTheDeductionsHeadingStandsInColumn33) {
  WriteFile("partdat.dat", "1,100\r\n\"SOLO\"\r\n");
  t_.backend.set_record_frames(true);
  t_.backend.PushText("Fiscal year 2026\r50,000\r10,000\rny");
  // The pauses between key groups hold each screen still: figures until 10 s, deductions until 20
  // s, results until 50 s. The frames at 9, 19 and 49 s fall just before each change.
  t_.backend.PushText("1,000\r\r\r", 10);
  t_.backend.PushText("n60000\rn", 20);
  t_.backend.PushChar('k', 50);
  t_.backend.PushChar(27, 100);
  RunYearlyCalculation(t_.console, kit_);

  const Screen* figures = t_.backend.FrameAt(9);
  ASSERT_NE(figures, nullptr);
  EXPECT_EQ(TextAt(*figures, 5, 33, 27), "REPORT FOR Fiscal year 2026");
  const Screen* deductions = t_.backend.FrameAt(19);
  ASSERT_NE(deductions, nullptr);
  EXPECT_EQ(TextAt(*deductions, 5, 33, 27), "REPORT FOR Fiscal year 2026");
  EXPECT_EQ(TextAt(*deductions, 10, 10, 14), "BONUS PAYMENTS");
  const Screen* results = t_.backend.FrameAt(49);
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(TextAt(*results, 6, 1, 28), "RESULTS FOR Fiscal year 2026");
  // 50,000 - 1,000 = 49,000 in expenses, and 60,000 - 49,000 leaves 11,000. The single doctor
  // carries it all: 10,000 salary plus the other 39,000.
  EXPECT_EQ(ReadFile("partend.dat"),
            "60000,49000,11000,\"Fiscal year 2026\"\r\n49000,11000,11000\r\n");
}

}  // namespace
}  // namespace partshare
