#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "calc/calculation_fixture.h"
#include "calc/calculation_steps.h"
#include "calc/calculations.h"
#include "calc/profit_shares.h"
#include "console/kit/window_kit.h"
#include "console/print_channel.h"
#include "console/recovery.h"
#include "history/history.h"
#include "results/report.h"
#include "settings/settings.h"

namespace partshare {
namespace {

namespace fs = std::filesystem;
using testing::AttrsAre;
using testing::ScratchDirectory;
using testing::TestConsole;
using testing::TextAt;

class Calculation : public testing::CalculationFixture {
 protected:
  void Compute(const NumberedList<double>& salaries, double salary_total, double adjusted) {
    ComputeProfitShares(t_.console, kit_, LoadCalculationSettings(t_.console), "JANUARY",
                        salary_total, adjusted, salaries, {});
  }
};

using testing::Trimmed;

constexpr char kEsc = 27;

// Three payments are typed for four doctors, so the run stops with the cursor in the fourth field
// and the whole first page still on the screen.
TEST_F(Calculation, PaymentsScreenFirstPage) {
  WriteDoctors(4, 50);
  t_.backend.PushText("6,000\r$14000\r7\r");
  EXPECT_THROW(Compute({0, 0, 0, 0}, 0, 0), ScriptExhausted);
  Console& c = t_.console;
  // Trimmed leaves leading blanks alone, so the 29 spaces also check the column of the title.
  EXPECT_EQ(Trimmed(c.screen().RowText(3)), std::string(29, ' ') + " PAYMENTS TO DOCTORS");
  EXPECT_EQ(Trimmed(c.screen().RowText(4)), std::string(29, ' ') + std::string(21, '-'));
  const int rows[] = {8, 12, 16, 20};
  const std::string typed[] = {"6,000", "$14000", "7", ""};
  for (int k = 0; k < 4; ++k) {
    const int row = rows[k];
    EXPECT_EQ(TextAt(c, row, 1, 22), "PAYMENTS TO Dr. DOC" + std::to_string(k + 1) + "  ") << row;
    const std::string& text = typed[k];
    EXPECT_EQ(TextAt(c, row, 45, int(text.size())), text) << row;
    EXPECT_TRUE(AttrsAre(c, row, 45, int(text.size()), MakeAttribute(14, 11))) << row;
    // An entry field is ten columns wide, 45 to 54, and the typed part has its own attribute.
    // After "6,000" that part is 45 to 49 and the rest 50 to 54; the fourth doctor has typed
    // nothing, so all ten columns are still the rest.
    EXPECT_TRUE(
        AttrsAre(c, row, 45 + int(text.size()), 10 - int(text.size()), MakeAttribute(11, 1)))
        << row;
    EXPECT_TRUE(AttrsAre(c, row, 55, 26, MakeAttribute(1, 11))) << row;
  }
  EXPECT_TRUE(AttrsAre(c, 1, 1, 80, MakeAttribute(1, 11)));
  const CursorState& cursor = c.screen().cursor();
  EXPECT_EQ(cursor.row, 20);
  EXPECT_EQ(cursor.column, 45);
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.start_line, 6);
  EXPECT_EQ(cursor.stop_line, 7);
  EXPECT_EQ(c.recovery().mode(), RecoveryMode::kSkip);
}

TEST_F(Calculation, PaymentsScreenAfterTheFourthDoctor) {
  struct Case {
    int n;
    std::string keys;
    std::vector<std::pair<int, std::string>> rows;  // rows holding a doctor, and who
  } cases[] = {
      {4, "1\r2\r3\r4\r", {}},
      {5, "1\r2\r3\r4\r", {{4, "DOC5"}}},
      {9,
       "1\r2\r3\r4\r5\r6\r7\r8\r",
       {{4, "DOC5"}, {8, "DOC6"}, {12, "DOC7"}, {16, "DOC8"}, {20, "DOC9"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " doctors");
    WriteDoctors(c.n, 50);
    TestConsole t;
    WindowKit kit(t.console);
    t.backend.PushText(c.keys);
    EXPECT_THROW(ComputeProfitShares(t.console, kit, LoadCalculationSettings(t.console), "X", 0, 0,
                                     NumberedList<double>(9, 0.0), {}),
                 ScriptExhausted);
    std::vector<std::pair<int, std::string>> rows;
    for (int row = 1; row <= 25; ++row) {
      if (TextAt(t.console, row, 1, 16) == "PAYMENTS TO Dr. ")
        rows.push_back({row, TextAt(t.console, row, 17, 4)});
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(Trimmed(t.console.screen().RowText(3)), "") << "no title on the second page";
    if (c.n == 4) {  // the question alone
      EXPECT_EQ(TextAt(t.console, 23, 13, 53),
                "Do you wish to re-enter figures?   Type (Y)es or (N)o");
      EXPECT_TRUE(AttrsAre(t.console, 23, 13, 53, MakeAttribute(1, 11)));
      EXPECT_FALSE(t.console.screen().cursor().visible);
      for (int row = 1; row <= 25; ++row) {
        if (row == 23) continue;
        EXPECT_EQ(Trimmed(t.console.screen().RowText(row)), "") << row;
      }
    }
  }
}

TEST_F(Calculation, ReEnteredPaymentsAreComputedStoredAndShown) {
  WriteDoctors(2, 50);
  t_.backend.set_record_frames(true);
  // Payments, a wrong key and yes; the payments again and no; the key after the results;
  // Esc at the print question.
  t_.backend.PushText(
      "100\r200\r"
      "xy"
      "6000\r$14,000\r"
      "n"
      "k");
  t_.backend.PushChar(kEsc, 100);
  Compute({2000, 3000}, 5000, 10000);
  // Of the 10000 expenses 5000 are salaries. Half of the other 5000 is split equally, 1250 each,
  // and half by payments, 750 and 1750. DOC1 bears 2000 + 1250 + 750 = 4000, which leaves 2000 of
  // the 6000 paid. The first entries, 100 and 200, leave no trace.
  EXPECT_EQ(ReadFile("partend.dat"),
            "20000,10000,10000,\"JANUARY\"\r\n4000,2000,2000\r\n6000,8000,8000\r\n");
  // The bell is for the "x", which is neither yes nor no; the question then still takes the "y".
  EXPECT_EQ(t_.backend.bells().size(), 1u);
  // Esc arrives at 100, so 99 is the last moment at which the print question is still open.
  const Screen* results = t_.backend.FrameAt(99);
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(TextAt(*results, 9, 28, 29), " PRINT RESULTS?    YES OR NO ");
  EXPECT_EQ(TextAt(t_.console, 21, 1, 41), "You've exited without making a selection.");
  EXPECT_EQ(t_.console.recovery().mode(), RecoveryMode::kSkip) << "left in force";
}

TEST_F(Calculation, AResultsFileThatCannotBeWrittenLeavesTheEarlierResultsShownAfterANotice) {
  WriteDoctors(1, 100);
  const std::string earlier = "5,6,7,\"EARLIER\"\r\n1,2,3\r\n";
  WriteFile("partend.dat", earlier);
  t_.backend.set_record_frames(true);
  t_.backend.PushText("500\rn");
  t_.backend.PushChar('x', 20);  // ends the notice
  t_.backend.PushChar('h', 30);  // ends the history's notice: its file cannot grow either
  t_.backend.PushChar('k', 40);
  t_.backend.PushChar(kEsc, 100);
  {
    // Writes fail beyond 10 bytes, as on a full disk (root included).
    const sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error, the "File too large" of the
    // notice; the signal's default action would end the whole test run.
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit limit = old_limit;
    // Only the soft limit is lowered, because a process without privileges can raise it again up
    // to the hard one. Ten bytes are too few for the new results, whose "500,100,400" is already
    // 11 characters.
    limit.rlim_cur = 10;
    setrlimit(RLIMIT_FSIZE, &limit);
    Compute({0}, 0, 100);
    // The limit holds for the whole process, so it has to be lifted before later tests write their
    // files, and before the signal gets its old action back.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
  }
  EXPECT_EQ(ReadFile("partend.dat"), earlier);
  // The notice's key comes at 20, so at 10 it is still waiting.
  const Screen* notice = t_.backend.FrameAt(10);
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(testing::RowsMatch(*notice, 8,
                                 " THE RESULTS OF THIS CALCULATION COULD NOT BE SAVED\n"
                                 "\n"
                                 "Device I/O error (File too large)\n"
                                 "when writing partend.dat in the folder " +
                                     scratch_.path().string() +
                                     "\n"
                                     "\n"
                                     "THE RESULTS SHOWN NEXT ARE THOSE SAVED BEFORE, NOT THESE.\n"
                                     "\n"
                                     "PRESS ANY KEY"));
  EXPECT_TRUE(AttrsAre(*notice, 8, 1, 52, MakeAttribute(15, 4)));
  EXPECT_TRUE(AttrsAre(*notice, 10, 1, 80, MakeAttribute(1, 11)));
  EXPECT_EQ(t_.backend.bells().size(), 2u);  // one for each notice
  const Screen* shown = t_.backend.FrameAt(50);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(TextAt(*shown, 9, 28, 29), " PRINT RESULTS?    YES OR NO ");
  bool earlier_shown = false;
  // The heading may be gone again by the time the print question is up, so all the recorded frames
  // are searched for it.
  for (const HeadlessBackend::Frame& frame : t_.backend.frames())
    earlier_shown = earlier_shown || TextAt(frame.screen, 6, 1, 19) == "RESULTS FOR EARLIER";
  EXPECT_TRUE(earlier_shown);
  // The settings, the earlier results and the history file the calculation could not be
  // written into: no file left over.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.path()), {}), 3);
}

TEST_F(Calculation, MonthlyCalculationStartScreen) {
  // No key is queued, so the run stops at its first question, the month.
  EXPECT_THROW(RunMonthlyCalculation(t_.console, kit_), ScriptExhausted);
  Console& c = t_.console;
  EXPECT_EQ(TextAt(c, 3, 30, 19), "VORANTIQUELLASTRIDE");
  EXPECT_EQ(Trimmed(c.screen().RowText(5)), std::string(28, ' ') + "*** MONTHLY RESULTS ***");
  EXPECT_EQ(Trimmed(c.screen().RowText(6)), "");
  EXPECT_EQ(TextAt(c, 7, 1, 33), "              MONTH FOR REPORT ? ");
  EXPECT_EQ(c.screen().cursor().row, 7);
  EXPECT_EQ(c.screen().cursor().column, 34);
  EXPECT_TRUE(AttrsAre(c, 7, 1, 80, MakeAttribute(15, 12)));
  EXPECT_EQ(c.recovery().mode(), RecoveryMode::kOff);
  EXPECT_EQ(ReadFile("partdat.dat"), "2,100\r\n\"No Name\"\r\n\"No Name\"\r\n")
      << "a missing settings file is made with the defaults";
}

TEST_F(Calculation, MonthlyReportLabel) {
  struct Case {
    std::string typed, label;
  } cases[] = {
      {"january", "JANUARY"},
      {"January", "JANUARY"},
      {"JANUARY", "JANUARY"},
      {"Smarch 3", "SMARCH 3"},
      {"", ""},
  };
  for (const Case& c : cases) {
    TestConsole t;
    WindowKit kit(t.console);
    // The fixture's hook writes through the fixture's own console, so each new console needs one
    // of its own.
    t.console.recovery().set_missing_file([&t] { CreateDefaultSettings(t.console); });
    t.backend.PushText(c.typed + "\r");
    EXPECT_THROW(RunMonthlyCalculation(t.console, kit), ScriptExhausted);
    // Letters are put in capitals while digits and blanks stay. Both sides are trimmed because an
    // empty label leaves a blank after "FOR".
    EXPECT_EQ(Trimmed(t.console.screen().RowText(5)),
              Trimmed(std::string(32, ' ') + "REPORT FOR " + c.label))
        << "typed \"" << c.typed << "\"";
  }
}

TEST_F(Calculation, WholeMonthlyCalculation) {
  WriteFile("partdat.dat", "2,100\r\n\"SMITH\"\r\n\"JONES\"\r\n");
  t_.backend.set_record_frames(true);
  t_.backend.PushText(
      "june\r"
      "12,000\r1000\r$1,000\r"
      "n"
      "y"
      "500\r200\r300\r"
      "y"
      "\r\r\r"
      "n"
      "14000\r2000\r"
      "n");
  t_.backend.PushChar('k', 50);
  t_.backend.PushChar(kEsc, 100);
  RunMonthlyCalculation(t_.console, kit_);
  // At 100 percent the 12000 falls equally on both, 6000 each. SMITH's 14000 leaves 8000 and
  // JONES's 2000 a loss of 4000, so the practice's profit is 4000; it all goes to SMITH, and JONES
  // gets 0 rather than a negative share.
  EXPECT_EQ(ReadFile("partend.dat"),
            "16000,12000,4000,\"JUNE\"\r\n6000,8000,4000\r\n6000,-4000,0\r\n");
  const Screen* results = t_.backend.FrameAt(49);
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(TextAt(*results, 6, 1, 16), "RESULTS FOR JUNE");
  EXPECT_EQ(TextAt(*results, 16, 1, 9), "Dr. JONES");
  EXPECT_EQ(TextAt(*results, 19, 40, 16), "      -$4,000.00");
  // A key left over would mean that the calculation asked fewer questions than the script answers.
  EXPECT_TRUE(t_.backend.script_empty());
}

// A headless back end beside which another program saves partdat.dat: `change` runs once, when
// the first events at or after `at` are delivered and before the program takes them.
class ChangingBackend : public HeadlessBackend {
 public:
  std::function<void()> change;
  double at = 0;
  void WaitInput(std::optional<double> timeout, std::vector<InputEvent>& events) override {
    HeadlessBackend::WaitInput(timeout, events);
    if (change && !events.empty() && Now() >= at) std::exchange(change, nullptr)();
  }
};

// The calculation keeps the set-up it began with to the end, whatever partdat.dat holds by the
// time the payments are typed: its payments, results, file and history are those of the doctors
// its figures were typed for. A change of the doctors (their number or names) is said after
// the payments.
TEST_F(Calculation, ASetUpSavedWhileTheFiguresAreTypedLeavesTheCalculationItsOwn) {
  const std::string began = "3,50\r\n\"DOC1\"\r\n\"DOC2\"\r\n\"DOC3\"\r\n";
  struct Case {
    const char* name;
    const char* saved;   // what partdat.dat holds after the figures; nullptr: removed
    const char* notice;  // the notice's rows after its heading; nullptr: no notice
  } cases[] = {
      {"one doctor", "1,50\r\n\"SOLO\"\r\n",
       "partdat.dat was saved again since this calculation began:\n"
       "The number of doctors was 3, now it is 1.\n"
       "The names were: DOC1, DOC2, DOC3\n"
       "The names are now: SOLO\n"},
      {"a name", "3,50\r\n\"DOC1\"\r\n\"DR NEW\"\r\n\"DOC3\"\r\n",
       "partdat.dat was saved again since this calculation began:\n"
       "The number of doctors is 3, as it was.\n"
       "The names were: DOC1, DOC2, DOC3\n"
       "The names are now: DOC1, DR NEW, DOC3\n"},
      {"the percentage only", "3,0\r\n\"DOC1\"\r\n\"DOC2\"\r\n\"DOC3\"\r\n", nullptr},
      {"the file removed", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory& scratch = scratch_;
    for (const char* file : {"partend.dat", kHistoryFile}) fs::remove(scratch.path() / file);
    scratch.Write("partdat.dat", began);
    ChangingBackend backend;
    Console console(backend, backend);
    WindowKit kit(console);
    console.recovery().set_missing_file([&] { CreateDefaultSettings(console); });
    backend.set_record_frames(true);
    // The month and the figures; the answer to the deductions' question and the payments once
    // the set-up was saved; a key for the notice, one for the results, Esc at the print question.
    backend.PushText("june\r12000\r1000\r1000\r1000\rn");
    backend.PushText("n5000\r10000\r5000\rn", 5);
    backend.at = 5;
    backend.change = [&] {
      if (c.saved != nullptr) {
        scratch.Write("partdat.dat", c.saved);
      } else {
        fs::remove(scratch.path() / "partdat.dat");
      }
    };
    backend.PushChar('x', 20);
    backend.PushChar('k', 40);
    backend.PushChar(kEsc, 100);
    try {
      RunMonthlyCalculation(console, kit);
    } catch (const ScriptExhausted&) {
      // Without a notice its key goes to the display, which then waits for one more.
    }
    EXPECT_EQ(backend.change, nullptr) << "the set-up was not saved";
    const std::string results =
        "20000,12000,8000,\"JUNE\"\r\n3625,1375,1375\r\n4750,5250,5250\r\n"
        "3625,1375,1375\r\n";
    EXPECT_EQ(scratch.Read("partend.dat"), results);
    const Screen* after_payments = backend.FrameAt(10);
    ASSERT_NE(after_payments, nullptr);
    if (c.notice != nullptr) {
      EXPECT_TRUE(testing::RowsMatch(
          *after_payments, 8,
          std::string(" THE SET-UP WAS CHANGED WHILE THIS CALCULATION WAS TYPED\n\n") + c.notice +
              "\nTHIS CALCULATION GOES ON WITH THE SET-UP IT BEGAN WITH.\n\nPRESS ANY KEY"));
      EXPECT_TRUE(AttrsAre(*after_payments, 8, 1, 57, MakeAttribute(15, 4)));
      EXPECT_TRUE(AttrsAre(*after_payments, 10, 1, 80, MakeAttribute(1, 11)));
    }
    // The deductions' question and the notice.
    EXPECT_EQ(backend.bells().size(), c.notice != nullptr ? 2u : 1u);
    // The results shown are the calculation's, under the names it was typed for.
    const Screen* shown = backend.FrameAt(c.notice != nullptr ? 30 : 10);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(TextAt(*shown, 4, 1, 16), "RESULTS FOR JUNE");
    EXPECT_EQ(TextAt(*shown, 19, 1, 8), "Dr. DOC3");
    // The history has the calculation as it was typed: three doctors and their payments.
    std::vector<CalculationRecord> recorded;
    HistoryReader((scratch.path() / kHistoryFile).string())
        .ForEachCalculation(1, 9, [&](const CalculationRecord& r) { recorded.push_back(r); });
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].Settings.DoctorCount, 3);
    EXPECT_EQ(recorded[0].Settings.EqualSharePercent, 50);
    EXPECT_EQ(recorded[0].Settings.DoctorNames,
              (NumberedList<std::string>{"DOC1", "DOC2", "DOC3"}));
    EXPECT_EQ(recorded[0].Payments, (NumberedList<double>{5000, 10000, 5000}));
  }
}

// The results shown after a calculation, and their printout, are those it computed and saved,
// handed over in memory: another program that writes partend.dat and partdat.dat meanwhile
// (here while the history's notice waits for its key) changes neither.
TEST_F(Calculation, TheResultsShownAndPrintedAreThoseComputed) {
  WriteDoctors(2, 50);
  WriteFile(kHistoryFile, "doctor,payments\r\nA,100\r\n");  // not a history: a notice
  ChangingBackend backend;
  Console console(backend, backend);
  WindowKit kit(console);
  FaultyPrinterDevice printer({});
  console.printer().set_device(printer);
  backend.set_record_frames(true);
  backend.PushText("6000\r14000\rn");
  backend.at = 20;
  backend.change = [&] {
    WriteFile("partend.dat", "1,2,3,\"OTHER\"\r\n4,5,6\r\n");
    WriteFile("partdat.dat", "1,0\r\n\"SOMEONE ELSE\"\r\n");
  };
  backend.PushChar('h', 20);  // ends the history's notice
  backend.PushChar('k', 40);  // ends the results
  backend.PushScan(77, 50);   // " Yes " at the print question
  backend.PushChar('\r', 50);
  backend.PushChar('p', 60);  // ends the completion box
  ComputeProfitShares(console, kit, LoadCalculationSettings(console), "JANUARY", 5000, 10000,
                      {2000, 3000}, {});
  ASSERT_EQ(backend.change, nullptr);
  EXPECT_EQ(ReadFile("partend.dat"), "1,2,3,\"OTHER\"\r\n4,5,6\r\n");
  const Screen* shown = backend.FrameAt(39);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(testing::RowsMatch(*shown, 6,
                                 "RESULTS FOR JANUARY\n"
                                 "         TOTAL PAYMENTS                      $20,000.00\n"
                                 "         TOTAL EXPENSES                      $10,000.00\n"
                                 "         TOTAL PROFIT(LOSS)                  $10,000.00\n"
                                 "\n"
                                 "Dr. DOC1"));
  EXPECT_EQ(TextAt(*shown, 16, 1, 8), "Dr. DOC2");
  PeriodResults computed = PeriodResults::ForDoctors(2);
  computed.TotalPayments = 20000;
  computed.AdjustedExpenses = 10000;
  computed.TotalProfit = 10000;
  computed.ReportLabel = "JANUARY";
  computed.ExpenseShare = {4000, 6000};
  computed.Profit = {2000, 8000};
  computed.ProfitShare = {2000, 8000};
  const ReportLines report = MakeReportLines(2, {"DOC1", "DOC2"}, computed);
  ASSERT_GE(printer.lines().size(), report.lines.size());
  for (std::size_t k = 0; k < report.lines.size(); ++k)
    EXPECT_EQ(printer.lines()[k], report.lines[k] + "\r\n") << "line " << k + 1;
}

}  // namespace
}  // namespace partshare
