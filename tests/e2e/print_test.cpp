// The printed report through real CUPS queues: by name and as the default destination, a
// fault on the way, and a printer setting the program does not know.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "documents.h"
#include "program_screens.h"
#include "pty_terminal.h"
#include "test_queue.h"

namespace partshare::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReEnter = "Do you wish to re-enter figures?   Type (Y)es or (N)o";

// The report of the calculation below: two doctors, 20,000 of payments and 10,000 of expenses.
std::string ExpectedReport() {
  // A label from `column`, then a 16-character figure from column `at`.
  auto line = [](const std::string& label, int column, const std::string& figure, int at) {
    std::string text = std::string(std::size_t(column - 1), ' ') + label;
    text.resize(std::size_t(at - 1), ' ');
    return text + std::string(16 - figure.size(), ' ') + figure + "\r\n";
  };
  std::string report = "\r\n\r\n" + std::string(29, ' ') +
                       "VORANTIQUELLASTRIDE 1.0\r\n\r\n\r\n\r\nRESULTS FOR JANUARY\r\n\r\n" +
                       line("TOTAL PAYMENTS ", 1, "$20,000.00", 30) +
                       line("TOTAL EXPENSES", 1, "$10,000.00", 30) +
                       line("TOTAL PROFIT(LOSS) ", 1, "$10,000.00", 30) + "\r\n";
  const char* blocks[2][4] = {{"ONE", "$4,000.00", "40.0", "$2,000.00"},
                              {"TWO", "$6,000.00", "60.0", "$8,000.00"}};
  for (const auto& block : blocks) {
    report += std::string("Dr. ") + block[0] + "\r\n";
    report += line("SHARE OF EXPENSES", 5, block[1], 40);
    // The percentage's field is 15 characters wide, the "%" right after it.
    const std::string percent = line("PERCENT OF EXPENSES", 7, block[2], 39);
    report += percent.substr(0, percent.size() - 2) + "%\r\n";
    report += line("ACTUAL PROFIT(LOSS)", 5, block[3], 40);
    report += line("SHARE OF PROFIT", 5, block[3], 40);
  }
  for (int k = 0; k < 45; ++k) report += "\r\n";
  return report;
}

void WriteSettings(const PtyTerminal& t) {
  WriteFile(fs::path(t.Directory()) / "partdat.dat", "2,50\r\n\"ONE\"\r\n\"TWO\"\r\n");
}

// From the menu through a monthly calculation to the print question.
bool CalculateToThePrintQuestion(PtyTerminal& t) {
  if (!ReachMonthPrompt(t)) return false;
  t.SendText("january");
  t.SendKey(VTERM_KEY_ENTER);
  if (!t.WaitForText(5, 33, "REPORT FOR JANUARY") || !t.Settle()) return false;
  for (const char* amount : {"10,000", "2,000", "3,000"}) {
    t.SendText(amount);
    t.SendKey(VTERM_KEY_ENTER);
  }
  if (!t.WaitForText(23, 13, kReEnter) || !t.Settle()) return false;
  t.SendText("n");
  if (!t.WaitForText(23, 13, "Are there any Deductible Expenses?") || !t.Settle()) return false;
  t.SendText("n");
  if (!t.WaitForText(8, 1, "PAYMENTS TO Dr. ONE  ") || !t.Settle()) return false;
  for (const char* amount : {"6000", "14000"}) {
    t.SendText(amount);
    t.SendKey(VTERM_KEY_ENTER);
  }
  if (!t.WaitForText(23, 13, kReEnter) || !t.Settle()) return false;
  t.SendText("n");
  if (!t.WaitForText(23, 60, "PRESS ANY KEY ...", 10) || !t.Settle()) return false;
  t.SendText(" ");
  return t.WaitForText(9, 28, kPrintQuestion) && t.Settle();
}

// The completion box, then a key back to the menu.
bool FinishPrinting(PtyTerminal& t, double seconds = 30) {
  if (!t.WaitForText(9, 32, "PRINTING COMPLETE", seconds) || !t.Settle()) return false;
  EXPECT_EQ(t.Text(14, 31, 19), "** PRESS ANY KEY **");
  EXPECT_EQ(t.Colours(9, 32, 48), "14/4");
  t.SendText(" ");
  return t.WaitFor([&] { return MenuShown(t); });
}

// The January results in place (those CalculateToThePrintQuestion types), from the start through
// the menu and "Redisplay Last Calculation" to the print question.
bool StartWithJanuaryAtThePrintQuestion(PtyTerminal& t) {
  WriteFile(fs::path(t.Directory()) / "partend.dat", kJanuaryResults);
  return ReachMenu(t) && RedisplayToThePrintQuestion(t);
}

TEST(PrintedReport, AMonthlyCalculationThroughACupsQueueByName) {
  PARTSHARE_NEED_CUPSD();
  testing::TestQueue queue("e2e-name");
  ASSERT_TRUE(queue.made());
  PtyTerminal t(PrinterSetting("cups:" + queue.name()));
  WriteSettings(t);
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(CalculateToThePrintQuestion(t)) << t.Dump();
  AnswerYes(t);
  ASSERT_TRUE(FinishPrinting(t)) << t.Dump();
  EXPECT_EQ(queue.PrintedJobs(), std::vector<std::string>{ExpectedReport()});
}

TEST(PrintedReport, TheDefaultDestinationFromLpoptions) {
  PARTSHARE_NEED_CUPSD();
  testing::TestQueue queue("e2e-default");
  ASSERT_TRUE(queue.made());
  PtyTerminal t;
  // What lpoptions -d writes for a user who is not root.
  fs::create_directories(fs::path(t.Directory()) / ".cups");
  WriteFile(fs::path(t.Directory()) / ".cups" / "lpoptions", "Default " + queue.name() + "\n");
  WriteSettings(t);
  ASSERT_TRUE(StartWithJanuaryAtThePrintQuestion(t)) << t.Dump();
  AnswerYes(t);
  ASSERT_TRUE(FinishPrinting(t)) << t.Dump();
  EXPECT_EQ(queue.PrintedJobs(), std::vector<std::string>{ExpectedReport()});
}

TEST(PrintedReport, OutOfPaperThenAKeyOnceThePaperIsIn) {
  PARTSHARE_NEED_CUPSD();
  testing::TestQueue queue("e2e-paper");
  ASSERT_TRUE(queue.made());
  PtyTerminal t(PrinterSetting("cups:" + queue.name()));
  WriteSettings(t);
  ASSERT_TRUE(StartWithJanuaryAtThePrintQuestion(t)) << t.Dump();
  queue.SetReasons("media-empty-error");
  AnswerYes(t);
  // The first line fails: from row 1 of the cyan screen, after the rising tone, the cause
  // and the advice.
  ASSERT_TRUE(t.WaitForText(3, 1, "INSERT PAPER THEN PRESS ANY KEY") && t.Settle()) << t.Dump();
  const std::string cause = "Queue \"" + queue.name() + "\" reports media-empty-error";
  EXPECT_EQ(t.Text(1, 1, int(cause.size())), cause);
  EXPECT_EQ(t.Text(2, 1, 38), "IT HELPS TO HAVE PAPER IN THE PRINTER!");
  EXPECT_EQ(t.Colours(4, 1, 80), "0/3");
  // A key while the paper is still out: the cause and the advice again below.
  t.SendText(" ");
  ASSERT_TRUE(t.WaitForText(6, 1, "INSERT PAPER THEN PRESS ANY KEY", 10) && t.Settle()) << t.Dump();
  queue.SetReasons("none");
  t.SendText(" ");
  ASSERT_TRUE(FinishPrinting(t)) << t.Dump();
  EXPECT_EQ(queue.PrintedJobs(), std::vector<std::string>{ExpectedReport()});
}

TEST(PrintedReport, ADriverlessPrinterGetsAPageWithTheNamesAsTyped) {
  PARTSHARE_NEED_CUPSD();
  testing::TestQueue queue("e2e-driverless", testing::QueueKind::kDriverless);
  ASSERT_TRUE(queue.made());
  PtyTerminal t(PrinterSetting("cups:" + queue.name()));
  WriteFile(fs::path(t.Directory()) / "partdat.dat",
            "2,50\r\n\"M\x81ller\"\r\n\"Pe\xA4"
            "a\"\r\n");
  ASSERT_TRUE(StartWithJanuaryAtThePrintQuestion(t)) << t.Dump();
  AnswerYes(t);
  // The job is followed until the printer has it: the status stays meanwhile.
  ASSERT_TRUE(t.WaitForText(12, 32, "*** Printing ***")) << t.Dump();
  ASSERT_TRUE(FinishPrinting(t, 60)) << t.Dump();
  const std::vector<std::string> printed = queue.PrintedJobs(60);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(testing::PageCount(printed[0]), 1);
  const std::string text = testing::DocumentText(printed[0]);
  for (const char* line : {"VORANTIQUELLASTRIDE 1.0", "RESULTS FOR JANUARY", "Dr. M\xC3\xBCller",
                           "Dr. Pe\xC3\xB1"
                           "a",
                           "PERCENT OF EXPENSES"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

// Stops the shared scheduler: runs alone.
TEST(StoppedScheduler, ASilentPrintServerIsLeftWithEscOrRetriedWithAKey) {
  PARTSHARE_NEED_CUPSD();
  testing::TestQueue queue("e2e-silent");
  ASSERT_TRUE(queue.made());
  PtyTerminal t(PrinterSetting("cups:" + queue.name()));
  WriteSettings(t);
  WriteFile(fs::path(t.Directory()) / "partend.dat", kJanuaryResults);
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  {
    testing::StoppedScheduler stopped;
    // The program waits for the server, and reads the keys meanwhile: Esc gives up at once.
    ASSERT_TRUE(RedisplayToThePrintQuestion(t)) << t.Dump();
    AnswerYes(t);
    ASSERT_TRUE(t.WaitFor([&] { return t.Colours(1, 1, 80) == "0/3"; })) << t.Dump();
    t.SendKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.WaitForText(1, 1, "THE REPORT WAS NOT PRINTED. PRESS ANY KEY") && t.Settle())
        << t.Dump();
    t.SendText(" ");
    ASSERT_TRUE(t.WaitFor([&] { return MenuShown(t); })) << t.Dump();
    // Without Esc, no answer within 10 seconds is a printer that does not answer.
    ASSERT_TRUE(RedisplayToThePrintQuestion(t)) << t.Dump();
    AnswerYes(t);
    ASSERT_TRUE(
        t.WaitForText(2, 1, "THE PRINTER DOES NOT ANSWER: IS IT CONNECTED AND SET UP?", 20) &&
        t.Settle())
        << t.Dump();
    EXPECT_EQ(t.Text(1, 1, 49), "The print server did not answer within 10 seconds");
  }
  t.SendText(" ");
  ASSERT_TRUE(FinishPrinting(t)) << t.Dump();
  EXPECT_EQ(queue.PrintedJobs(), std::vector<std::string>{ExpectedReport()});
}

// Esc at a fault of the job: a job that failed is cancelled and the report said not printed;
// one still in a queue that stopped for it is left to print when the queue starts again, and
// said so.
TEST(PrintedReport, EscAtAFaultOfTheJobCancelsItOnlyWhenItCannotPrint) {
  PARTSHARE_NEED_CUPSD();
  struct Case {
    const char* policy;
    const char* cause;  // after the queue's name
    const char* after_esc;
    std::size_t jobs_left;
  } cases[] = {
      {"abort-job", "\" was aborted", "THE REPORT WAS NOT PRINTED. PRESS ANY KEY", 0},
      {"stop-printer", "\" is paused", "THE REPORT IS STILL QUEUED AS JOB", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    testing::TestQueue queue("e2e-failing", testing::QueueKind::kFailing);
    ASSERT_TRUE(queue.made());
    queue.SetOption("printer-error-policy", c.policy);
    PtyTerminal t(PrinterSetting("cups:" + queue.name()));
    WriteSettings(t);
    ASSERT_TRUE(StartWithJanuaryAtThePrintQuestion(t)) << t.Dump();
    AnswerYes(t);
    // The job is in and fails: the cause above the advice, from row 6.
    ASSERT_TRUE(
        t.WaitFor([&] { return t.ScreenContains("PRESS ANY KEY AFTER TURNING IT ON."); }, 20) &&
        t.Settle())
        << t.Dump();
    EXPECT_NE(t.Text(6, 1, 80).find("\"" + queue.name() + c.cause), std::string::npos) << t.Dump();
    t.SendKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.WaitFor([&] { return t.ScreenContains(c.after_esc); }) && t.Settle()) << t.Dump();
    EXPECT_EQ(queue.JobIds().size(), c.jobs_left);
    EXPECT_FALSE(t.ScreenContains("PRINTING COMPLETE"));
  }
}

// The printer runs out of paper with the job in and stops its queue; the paper is put in and
// the queue started again while the prompt is up: the key, or Esc, finds the report printed,
// and nothing is sent again.
TEST(PrintedReport, AReportPrintedWhileTheFaultIsShownIsCompleteAtTheKeyOrEsc) {
  PARTSHARE_NEED_CUPSD();
  for (const bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "a key");
    testing::TestQueue queue("e2e-fixed");
    ASSERT_TRUE(queue.made());
    queue.SetOption("printer-error-policy", "stop-printer");
    queue.Cue("stop media-empty-error Out of paper in tray 1");
    PtyTerminal t(PrinterSetting("cups:" + queue.name()));
    WriteSettings(t);
    ASSERT_TRUE(StartWithJanuaryAtThePrintQuestion(t)) << t.Dump();
    AnswerYes(t);
    ASSERT_TRUE(
        t.WaitFor([&] { return t.ScreenContains("INSERT PAPER THEN PRESS ANY KEY"); }, 20) &&
        t.Settle())
        << t.Dump();
    EXPECT_TRUE(t.Text(6, 1, 80).starts_with("Queue \"" + queue.name() +
                                             "\" reports media-empty-error: Out of paper"))
        << t.Dump();
    queue.Resume();
    EXPECT_EQ(queue.PrintedJobs(20).size(), 1u) << "printed once the queue runs";
    if (esc) {
      t.SendKey(VTERM_KEY_ESCAPE);
    } else {
      t.SendText(" ");
    }
    ASSERT_TRUE(FinishPrinting(t)) << t.Dump();
    EXPECT_EQ(queue.PrintedJobs(), std::vector<std::string>{ExpectedReport()});
    EXPECT_EQ(queue.Jobs(testing::WhichJobs::kAll).size(), 1u) << "never sent again";
  }
}

// Without libcups the cause names the library, its package and the command that installs it,
// and the advice does not blame the printer.
TEST(PrintedReport, AMissingCupsLibraryIsNamedWithItsPackage) {
  PtyOptions options;
  options.environment = WithShim(
      {{"PARTSHARE_PRINTER", "cups:office"}, {"PARTSHARE_SHIM_NO_LIBRARY", "libcups.so.2"}});
  PtyTerminal t(options);
  WriteSettings(t);
  ASSERT_TRUE(StartWithJanuaryAtThePrintQuestion(t)) << t.Dump();
  AnswerYes(t);
  ASSERT_TRUE(t.WaitForText(1, 1, "The CUPS library cannot be loaded: ") && t.Settle()) << t.Dump();
  EXPECT_TRUE(t.ScreenContains("libcups.so.2: cannot open")) << t.Dump();
  EXPECT_TRUE(
      t.ScreenContains("It comes with the package libcups2: apt-get install libcups2 "
                       "installs it."))
      << t.Dump();
  EXPECT_TRUE(t.ScreenContains("THE PRINTOUT COULD NOT BE SENT")) << t.Dump();
  EXPECT_FALSE(t.ScreenContains("IS IT CONNECTED")) << t.Dump();
  t.SendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.WaitFor([&] {
    return t.ScreenContains("THE REPORT WAS NOT PRINTED. PRESS ANY KEY");
  })) << t.Dump();
}

TEST(PrintedReport, AnUnknownPrinterSettingIsRefusedAtTheStart) {
  PtyTerminal t(PrinterSetting("laser"));
  EXPECT_EQ(t.WaitExit(), ExitedWith(2));
  EXPECT_TRUE(t.ScreenContains("PARTSHARE_PRINTER=\"laser\" is not a printer destination"))
      << t.Dump();
}

}  // namespace
}  // namespace partshare::e2e
