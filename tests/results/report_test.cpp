/*
 * Tests the printed results report from end to end: small data files go into a scratch directory,
 * PrintResults runs on a console whose key presses are scripted, and a fake printer records the
 * lines it is given or fails at a chosen one. The fixture sets up the console and offers the
 * write, print and look-back steps, in that order. Each key carries a time, so a test can fetch
 * the screen as it stood just before that key and compare it with the expected text and colours.
 * The report itself is judged by the lines the device received and by how often it was begun,
 * ended or abandoned.
 */
#include "results/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/print_channel.h"
#include "console/recovery.h"
#include "settings/settings.h"
#include "support/screen_test_support.h"
#include "support/test_support.h"

namespace partshare {
namespace {

using testing::AttrsAre;
using testing::RowsMatch;
using testing::TestConsole;
using testing::TextAt;
using testing::Trimmed;

constexpr char kEsc = 27;

std::string Blanks(int count) { return std::string(std::size_t(count), ' '); }

// The report's lines for doctors DOC1..DOCn who each have the figures 1000, 100 and 10, under
// totals of 20000, 10000 and 10000 for JUNE.
std::vector<std::string> ReportOf(int n) {
  // Labels of the totals are padded to 29 columns and those of the doctors to 39, each followed by
  // a 16-column figure. "TOTAL PAYMENTS " is 15 characters, hence 14 blanks; "    SHARE OF
  // EXPENSES" is 21, hence 18. A changed label needs its blanks changed too.
  std::vector<std::string> lines = {
      "\r\n",
      "\r\n",
      Blanks(29) + "VORANTIQUELLASTRIDE 1.0\r\n",
      "\r\n",
      "\r\n",
      "\r\n",
      "RESULTS FOR JUNE\r\n",
      "\r\n",
      "TOTAL PAYMENTS " + Blanks(14) + "      $20,000.00\r\n",
      "TOTAL EXPENSES" + Blanks(15) + "      $10,000.00\r\n",
      "TOTAL PROFIT(LOSS) " + Blanks(10) + "      $10,000.00\r\n",
      "\r\n",
  };
  for (int i = 1; i <= n; ++i) {
    lines.push_back("Dr. DOC" + std::to_string(i) + "\r\n");
    lines.push_back("    SHARE OF EXPENSES" + Blanks(18) + "       $1,000.00\r\n");
    // The share 1000 of the total expenses 10000 gives 10.0%.
    lines.push_back("      PERCENT OF EXPENSES" + Blanks(14) + "           10.0%\r\n");
    lines.push_back("    ACTUAL PROFIT(LOSS)" + Blanks(16) + "         $100.00\r\n");
    lines.push_back("    SHARE OF PROFIT" + Blanks(20) + "          $10.00\r\n");
  }
  return lines;
}

class PrintResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lets a test run without partdat.dat: the hook writes the default settings when the file is
    // found missing.
    t_.console.recovery().set_missing_file([this] { CreateDefaultSettings(t_.console); });
    t_.console.recovery().set_alert([this] { ++alerts_; });
    // ShownBefore and CompletionShown search the recorded frames, so recording must be on before
    // anything is printed.
    t_.backend.set_record_frames(true);
  }
  void WriteDoctors(int n) {
    std::string settings = std::to_string(n) + ",50\r\n";
    // Payments, expenses, profit and the label come first; each doctor's line then holds the share
    // of expenses, the actual profit and the share of profit, in that order.
    std::string results = "20000,10000,10000,\"JUNE\"\r\n";
    for (int i = 1; i <= n; ++i) {
      settings += "\"DOC" + std::to_string(i) + "\"\r\n";
      results += "1000,100,10\r\n";
    }
    scratch_.Write("partdat.dat", settings);
    scratch_.Write("partend.dat", results);
  }
  // Runs the printout on `device`, with a key for the completion box (or for each wait of
  // `keys`), and checks it ran every key and left the standard recovery in force.
  void Print(FaultyPrinterDevice& device, const std::string& keys = "k") {
    t_.console.printer().set_device(device);
    double at = 0;
    // The keys fall due at 10, 20, 30 and so on, which are the times the tests pass to
    // ShownBefore. A key too many stays in the script and fails the check below.
    for (const char key : keys) t_.backend.PushChar(key, at += 10);
    PrintResults(t_.console);
    EXPECT_TRUE(t_.backend.script_empty());
    EXPECT_EQ(t_.console.recovery().mode(), RecoveryMode::kStandard);
    EXPECT_EQ(Trimmed(t_.console.screen().RowText(9)), "") << "the screen is cleared";
  }
  // The last frame shown before the key at `at`.
  const Screen& ShownBefore(double at) {
    // Looks a moment before the key, since the key's own time could already show what the key
    // brought about. If there is no frame the check fails, and the live screen is returned so that
    // no null pointer is followed.
    const Screen* shown = t_.backend.FrameAt(at - 0.001);
    EXPECT_NE(shown, nullptr);
    return shown ? *shown : t_.console.screen();
  }
  // Searches every recorded frame, not just the last, so a false result means the box was at no
  // time on a recorded screen.
  bool CompletionShown() const {
    for (const HeadlessBackend::Frame& frame : t_.backend.frames())
      if (TextAt(frame.screen, 9, 32, 17) == "PRINTING COMPLETE") return true;
    return false;
  }

  // Declared before the console, so the directory is made first and removed after the console is
  // gone.
  testing::ScratchDirectory scratch_{"partshare-printout"};
  TestConsole t_;
  int alerts_ = 0;
};

TEST_F(PrintResultsTest, ReportLinesForOneFiveSixAndNineDoctors) {
  // The text takes 12 + 5n lines: 17 for one doctor, 57 for nine. The empty lines that follow
  // shrink by four per doctor, from 49 for one through 45 for two to 33 for five, and there are
  // none for six or nine.
  struct Case {
    int n;
    std::size_t report_lines;
    int empty_lines_after;
  } cases[] = {{1, 17, 49}, {5, 37, 33}, {6, 42, 0}, {9, 57, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " doctors");
    WriteDoctors(c.n);
    FaultyPrinterDevice device({});
    Print(device);
    std::vector<std::string> expected = ReportOf(c.n);
    ASSERT_EQ(expected.size(), c.report_lines);
    expected.insert(expected.end(), std::size_t(c.empty_lines_after), "\r\n");
    EXPECT_EQ(device.lines(), expected);
    EXPECT_EQ(device.reports_begun(), 1);
    EXPECT_EQ(device.reports_ended(), 1);
  }
}

TEST_F(PrintResultsTest, ZeroExpensesOverflowAndAMissingResultsFile) {
  scratch_.Write("partdat.dat", "2,100\r\n\"A\"\r\n\"B\"\r\n");
  scratch_.Write("partend.dat", "1234567890,0,0,\"X\"\r\n250,0,0\r\n");
  FaultyPrinterDevice device({});
  Print(device);
  ASSERT_EQ(device.lines().size(), 22u + 45u);
  // The amount needs 17 characters and the field has 16, so it is printed whole behind a "%" and
  // the line grows by two columns instead of losing digits.
  EXPECT_EQ(device.lines()[8], "TOTAL PAYMENTS " + Blanks(14) + "%$1,234,567,890.00\r\n");
  EXPECT_EQ(device.lines()[9], "TOTAL EXPENSES" + Blanks(15) + "           $0.00\r\n");
  // The divisor 100: the percentage is the share itself; doctor B has no line: zeros.
  EXPECT_EQ(device.lines()[14], "      PERCENT OF EXPENSES" + Blanks(14) + "          250.0%\r\n");
  // Twelve heading lines and five for doctor A put doctor B's name at index 17 and the percentage
  // at 19.
  EXPECT_EQ(device.lines()[17], "Dr. B\r\n");
  EXPECT_EQ(device.lines()[19], "      PERCENT OF EXPENSES" + Blanks(14) + "            0.0%\r\n");

  // Neither file: the default doctors, zeros and an empty label.
  std::filesystem::remove("partdat.dat");
  std::filesystem::remove("partend.dat");
  // A fresh device, so that the first report's lines are not counted with the second's.
  FaultyPrinterDevice empty({});
  Print(empty);
  ASSERT_EQ(empty.lines().size(), 22u + 45u);
  EXPECT_EQ(empty.lines()[6], "RESULTS FOR \r\n");
  EXPECT_EQ(empty.lines()[10], "TOTAL PROFIT(LOSS) " + Blanks(10) + "           $0.00\r\n");
  EXPECT_EQ(empty.lines()[12], "Dr. No Name\r\n");
  // The defaults are not only used for the printout but also left on disk.
  EXPECT_EQ(scratch_.Read("partdat.dat"), "2,100\r\n\"No Name\"\r\n\"No Name\"\r\n");
}

TEST_F(PrintResultsTest, PrintingScreenAndCompletionBox) {
  WriteDoctors(2);
  FaultyPrinterDevice device({});
  Print(device);
  const Screen& box = ShownBefore(10);
  // "*** Printing ***" stood in blinking black on cyan on an otherwise empty screen.
  const Screen* printing = nullptr;
  // Without a break the last matching frame wins. The loop variable must be a reference, as its
  // address is kept after the loop.
  for (const HeadlessBackend::Frame& frame : t_.backend.frames())
    if (TextAt(frame.screen, 12, 32, 16) == "*** Printing ***") printing = &frame.screen;
  ASSERT_NE(printing, nullptr);
  EXPECT_TRUE(AttrsAre(*printing, 12, 32, 16, MakeAttribute(16, 11)));
  EXPECT_TRUE(AttrsAre(*printing, 1, 1, 80, MakeAttribute(0, 11)));

  // Frame style 3 (double across, single down); the shadow's frame is black on black.
  EXPECT_EQ(TextAt(box, 7, 25, 30), "\xD5" + std::string(28, '\xCD') + "\xB8");
  EXPECT_EQ(TextAt(box, 8, 25, 30), "\xB3" + Blanks(28) + "\xB3");
  // The box fills columns 25 to 54. After the border and six blanks the text begins at column 32,
  // where CompletionShown looks for it.
  EXPECT_EQ(TextAt(box, 9, 25, 30), "\xB3      PRINTING COMPLETE     \xB3");
  EXPECT_EQ(TextAt(box, 14, 25, 30), "\xB3     ** PRESS ANY KEY **    \xB3");
  EXPECT_EQ(TextAt(box, 16, 25, 30), "\xD4" + std::string(28, '\xCD') + "\xBE");
  EXPECT_TRUE(AttrsAre(box, 9, 25, 30, MakeAttribute(14, 4)));
  // The shadow is the box moved two columns right and one row down: row 17 lies below the bottom
  // border, and columns 55 and 56 stick out at the right.
  EXPECT_TRUE(AttrsAre(box, 17, 27, 30, MakeAttribute(0, 0))) << "the shadow";
  EXPECT_TRUE(AttrsAre(box, 8, 55, 2, MakeAttribute(0, 0)));
  EXPECT_TRUE(AttrsAre(box, 20, 1, 80, MakeAttribute(0, 11)));
}

TEST_F(PrintResultsTest, FaultMessagesWhereThePrintoutStands) {
  const std::string on =
      "IT USUALLY WORKS BETTER IF THE PRINTER IS TURNED ON\n"
      "PRESS ANY KEY AFTER TURNING IT ON.";
  const std::string paper =
      "IT HELPS TO HAVE PAPER IN THE PRINTER!\n"
      "INSERT PAPER THEN PRESS ANY KEY";
  const std::string no_answer =
      "THE PRINTER DOES NOT ANSWER: IS IT CONNECTED AND SET UP?\n"
      "PRESS ANY KEY TO TRY AGAIN, ESC NOT TO PRINT.";
  // A fault names the line that fails (0 for the end of the report), the error code and how often
  // it fails. The row is where the messages begin: directly below the status text of row 12 in the
  // second case, and at row 6 for the later faults.
  struct Case {
    const char* name;
    FaultyPrinterDevice::Fault fault;
    int row;
    std::string messages;
    std::uint8_t attribute;
  } cases[] = {
      {"before the title", {1, 25, 1}, 1, on, MakeAttribute(0, 11)},
      {"after the status text", {4, 27, 1}, 13, paper, MakeAttribute(16, 11)},
      {"the totals, twice", {9, 25, 2}, 6, on + "\n" + on, MakeAttribute(16, 11)},
      {"a doctor's line, no answer", {15, 24, 1}, 6, no_answer, MakeAttribute(16, 11)},
      {"the print job", {0, 24, 1}, 6, no_answer, MakeAttribute(16, 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own console, so no text, cursor position or key time carries over from the
    // case before. The alert count belongs to the fixture and is therefore set back by hand below.
    TestConsole t;
    t.backend.set_record_frames(true);
    t.console.recovery().set_alert([this] { ++alerts_; });
    WriteDoctors(2);
    FaultyPrinterDevice device({c.fault});
    t.console.printer().set_device(device);
    // One key answers each failure and one more closes the completion box. With two failures the
    // keys come at 10, 20 and 30: both messages are checked just before 20, the box just before
    // 30.
    const int waits = c.fault.times + 1;
    for (int k = 1; k <= waits; ++k) t.backend.PushChar('k', 10.0 * k);
    alerts_ = 0;
    PrintResults(t.console);
    EXPECT_TRUE(t.backend.script_empty());
    EXPECT_EQ(alerts_, c.fault.times);
    // The last fault's messages stand on the screen before the key that retries.
    const Screen* before_retry = t.backend.FrameAt(10.0 * c.fault.times - 0.001);
    ASSERT_NE(before_retry, nullptr);
    EXPECT_TRUE(RowsMatch(*before_retry, c.row, c.messages));
    EXPECT_TRUE(AttrsAre(*before_retry, c.row, 1, 30, c.attribute));
    // The report is whole, every line once.
    std::vector<std::string> expected = ReportOf(2);
    // 45 is the number of empty lines after a report for two doctors.
    expected.insert(expected.end(), 45, "\r\n");
    EXPECT_EQ(device.lines(), expected);
    EXPECT_EQ(device.reports_ended(), 1);
    const Screen* done = t.backend.FrameAt(10.0 * waits - 0.001);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(TextAt(*done, 9, 32, 17), "PRINTING COMPLETE");
  }
}

TEST_F(PrintResultsTest, EscAtAFaultGivesThePrintoutUp) {
  WriteDoctors(2);
  FaultyPrinterDevice device({{10, 27, 9}});
  // The blank retries at 10, Esc gives up at 20 and "k" answers the closing notice at 30. Starting
  // from a std::string matters: adding a char to a bare literal would move its pointer instead of
  // appending.
  Print(device, std::string(" ") + kEsc + "k");
  const Screen& shown = ShownBefore(30);
  EXPECT_TRUE(RowsMatch(shown, 6,
                        "IT HELPS TO HAVE PAPER IN THE PRINTER!\n"
                        "INSERT PAPER THEN PRESS ANY KEY\n"
                        "IT HELPS TO HAVE PAPER IN THE PRINTER!\n"
                        "INSERT PAPER THEN PRESS ANY KEY\n"
                        "THE REPORT WAS NOT PRINTED. PRESS ANY KEY"));
  EXPECT_EQ(device.lines().size(), 9u) << "nothing after the line given up";
  EXPECT_EQ(device.reports_ended(), 0) << "no print job";
  EXPECT_EQ(device.reports_abandoned(), 1) << "the device may take back what it holds";
  EXPECT_FALSE(CompletionShown());
}

// Esc at a fault of a report handed over before it: what became of the report is said, the
// device having looked (the report's end, the print job, fails once).
TEST_F(PrintResultsTest, EscAfterTheHandOverOfAReportPrintedMeanwhileShowsItComplete) {
  WriteDoctors(1);
  FaultyPrinterDevice device({{0, 27, 1}});
  // The device reports the job as printed although its end failed, so Esc must lead to the
  // completion box and not to the notice that nothing was printed.
  device.set_fate({ReportFate::Kind::kPrinted, ""});
  Print(device, std::string(1, kEsc) + "k");
  EXPECT_EQ(device.reports_abandoned(), 1);
  EXPECT_EQ(TextAt(ShownBefore(20), 9, 32, 17), "PRINTING COMPLETE");
}

TEST_F(PrintResultsTest, EscAfterTheHandOverOfAReportStillOnItsWaySaysItIsQueued) {
  WriteDoctors(1);
  FaultyPrinterDevice device({{0, 27, 1}});
  device.set_fate({ReportFate::Kind::kQueued,
                   "THE REPORT IS STILL QUEUED AS JOB 7 ON \"office\":\n"
                   "IT WILL BE PRINTED WHEN THE PRINTER GETS TO IT."});
  Print(device, std::string(1, kEsc) + "k");
  // The fault's own two lines occupy rows 6 and 7, so what became of the report is told from row
  // 8.
  EXPECT_TRUE(RowsMatch(ShownBefore(20), 8,
                        "THE REPORT IS STILL QUEUED AS JOB 7 ON \"office\":\n"
                        "IT WILL BE PRINTED WHEN THE PRINTER GETS TO IT.\n"
                        "PRESS ANY KEY"));
  EXPECT_FALSE(CompletionShown());
}

TEST_F(PrintResultsTest, AReportLeftQueuedIsSaidInsteadOfTheCompletionBox) {
  WriteDoctors(1);
  FaultyPrinterDevice device({});
  // No fault occurs here: the report is handed over normally, and the device's message takes the
  // place of the box, starting at row 6 and waiting for a single key.
  device.LeaveQueued("THE REPORT IS HELD AS JOB 7 ON \"office\"\nUNTIL IT IS RELEASED.");
  Print(device);
  EXPECT_EQ(device.title(), "RESULTS FOR JUNE");
  EXPECT_TRUE(RowsMatch(ShownBefore(10), 6,
                        "THE REPORT IS HELD AS JOB 7 ON \"office\"\n"
                        "UNTIL IT IS RELEASED.\n"
                        "PRESS ANY KEY"));
  EXPECT_FALSE(CompletionShown());
}

}  // namespace
}  // namespace partshare
