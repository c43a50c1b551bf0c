/*
 * Checks how Recovery::Step runs a callable and answers an ErrorCondition thrown from it. With
 * kOff the program ends through a thrown ProgramEnd; with kSkip the rest of the step is dropped;
 * with kStandard a printer fault is reported and the step run again after a key, while a missing
 * file is first handed to a hook. A retry starts the step from its beginning, so the tests count
 * runs in variables captured by reference. Keys must be pushed before Step is called, because the
 * wait for them happens inside it.
 */
#include "console/recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/condition.h"
#include "console/print_channel.h"
#include "support/screen_test_support.h"

namespace partshare {
namespace {

using testing::RowsMatch;
using testing::TestConsole;

constexpr const char* kOnLines =
    "IT USUALLY WORKS BETTER IF THE PRINTER IS TURNED ON\n"
    "PRESS ANY KEY AFTER TURNING IT ON.";
constexpr const char* kPaperLines =
    "IT HELPS TO HAVE PAPER IN THE PRINTER!\n"
    "INSERT PAPER THEN PRESS ANY KEY";

// Gives each test a console of its own, with the recovery in its starting mode and an alert that
// only counts. Tests that loop over cases make further consoles, which do not share this alert or
// mode.
struct RecoveryTest : ::testing::Test {
  RecoveryTest() {
    recovery.set_alert([this] { ++alerts; });
  }
  // The text of the ProgramEnd that the step ends the program with; "" when it does not.
  template <class F>
  std::string EndOf(F&& f) {
    // Only ProgramEnd is caught, so another exception, such as ScriptExhausted, still fails the
    // test instead of looking like a step that went on.
    try {
      recovery.Step(f);
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exit_status(), kExitCondition);
      return end.message();
    }
    return "";
  }
  // One printed line as the printout makes it: its text from column 30.
  void PrintTitleLine(Printer& printer) {
    // The tab and the text belong in one step: a refused line is dropped and the column goes back
    // to 1, so a retry has to build the whole line again.
    recovery.Step([&] {
      printer.PrinterTabTo(30);
      printer.PrinterPrintText("TITLE", true);
    });
  }

  // Must stay declared before recovery, which is a reference taken from it; members are
  // initialised in the order of their declaration.
  TestConsole t;
  Recovery& recovery = t.console.recovery();
  int alerts = 0;
};

TEST_F(RecoveryTest, IsOffAtTheStartAndKeepsWhatWasSet) {
  EXPECT_EQ(recovery.mode(), RecoveryMode::kOff);
  recovery.SetErrorRecovery(RecoveryMode::kSkip);
  // The throw must not leave Step here. Neither a condition passed over nor a step that succeeds
  // changes the mode.
  recovery.Step([] { throw ErrorCondition(condition::kIllegalFunctionCall, "X"); });
  recovery.Step([] {});
  EXPECT_EQ(recovery.mode(), RecoveryMode::kSkip);
}

TEST_F(RecoveryTest, OffEndsTheProgramWithTheMessageAndThePlace) {
  // handed_on copies reason unless a case sets it, so only the case whose reason repeats the
  // message has to give an empty one.
  struct Case {
    int number;
    const char* place;
    const char* report;
    std::string reason = "";  // handed on for the message on standard error
    std::string handed_on = reason;
  } cases[] = {
      {5, "PlaceCursor", "Illegal function call in PlaceCursor"},
      // A reason that says what the message says is not said twice.
      {70, "writing partdat.dat", "Permission denied in writing partdat.dat", "Permission denied",
       ""},
      {70, "writing partdat.dat", "Permission denied in writing partdat.dat",
       "Read-only file system"},
      {53, "opening partdat.dat", "File not found in opening partdat.dat",
       "No such file or directory"},
      {61, "", "Disk full", "No space left on device"},
      {99, "Step", "Unprintable error in Step"},
      {0, "Step", "Unprintable error in Step"},
  };
  for (const Case& c : cases) {
    // A fresh console for each case, since the rows checked below count from an empty screen and
    // the mode has to be kOff.
    TestConsole console;
    console.console.PlaceCursor(3, 5);
    console.console.PrintText("before");
    bool rest_ran = false;
    try {
      console.console.recovery().Step([&] {
        throw ErrorCondition(c.number, c.place, c.reason);
        rest_ran = true;
      });
      ADD_FAILURE() << c.number << ": the program went on";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exit_status(), kExitCondition) << c.number;
      // An empty place also drops the " in ", so 61 gives just "Disk full"; 99 and 0 have no text
      // of their own and share "Unprintable error".
      EXPECT_EQ(end.message(), c.report) << c.number;
      EXPECT_EQ(end.reason(), c.handed_on) << c.number;
    }
    EXPECT_FALSE(rest_ran);
    // A line end, the report, a line end.
    EXPECT_TRUE(RowsMatch(console.console, 3, std::string("    before\n") + c.report + "\n"))
        << c.number;
    // "before" stays on row 3 and the report takes row 4, so the last line end leaves the cursor
    // on row 5.
    EXPECT_EQ(console.console.screen().cursor().row, 5) << c.number;
    EXPECT_EQ(console.console.screen().cursor().column, 1) << c.number;
  }
}

// The reason follows the message in brackets unless it is empty or differs from the message only
// in case, as "permission denied" does for 70. The place is not part of this text.
TEST(ErrorCondition, ExplainedGivesTheReasonOnceAndOnlyWhereItAddsSomething) {
  struct Case {
    int number;
    std::string reason;
    std::string explained;
  } cases[] = {
      {61, "No space left on device", "Disk full (No space left on device)"},
      {70, "Permission denied", "Permission denied"},
      {70, "permission denied", "Permission denied"},
      {70, "Read-only file system", "Permission denied (Read-only file system)"},
      {57, "Is a directory", "Device I/O error (Is a directory)"},
      {57, "", "Device I/O error"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorCondition(c.number, "writing partdat.dat", c.reason).Explained(), c.explained)
        << c.number << " " << c.reason;
}

TEST_F(RecoveryTest, PrinterFaultsAreReportedAndTheLineRetriedAfterAKey) {
  struct Case {
    int condition;
    const char* lines;
  } cases[] = {
      {condition::kDeviceFault, kOnLines},
      {condition::kOutOfPaper, kPaperLines},
      // Every other failure of the printer too, rather than losing the line without a word.
      {condition::kDeviceTimeout,
       "THE PRINTER DOES NOT ANSWER: IS IT CONNECTED AND SET UP?\n"
       "PRESS ANY KEY TO TRY AGAIN, ESC NOT TO PRINT."},
      {condition::kDeviceIoError,
       "THE PRINTOUT COULD NOT BE SENT: DEVICE I/O ERROR\n"
       "PRESS ANY KEY TO TRY AGAIN, ESC NOT TO PRINT."},
      {condition::kDiskFull,
       "THE PRINTOUT COULD NOT BE SENT: DISK FULL\n"
       "PRESS ANY KEY TO TRY AGAIN, ESC NOT TO PRINT."},
  };
  for (const Case& c : cases) {
    TestConsole console;
    Recovery& standard = console.console.recovery();
    // The fixture's alert is not set on this console, so it needs its own counter.
    int alerted = 0;
    standard.set_alert([&] { ++alerted; });
    standard.SetErrorRecovery(RecoveryMode::kStandard);
    FaultyPrinterDevice device({{1, c.condition, 1}});
    Printer printer(device);
    console.backend.PushChar('x');
    int tries = 0;
    standard.Step([&] {
      ++tries;
      printer.PrinterTabTo(30);
      printer.PrinterPrintText("TITLE", true);
    });
    EXPECT_EQ(tries, 2) << c.condition;
    EXPECT_EQ(alerted, 1) << c.condition;
    // One line with a single run of 29 blanks shows that nothing of the refused try was kept.
    EXPECT_EQ(device.lines(), std::vector<std::string>{std::string(29, ' ') + "TITLE\r\n"})
        << c.condition;
    EXPECT_TRUE(RowsMatch(console.console, 1, c.lines)) << c.condition;
    EXPECT_FALSE(console.console.HasKey()) << c.condition << ": the key is taken";
  }
}

TEST_F(RecoveryTest, APrinterStillOffAfterTheKeyIsReportedAgainBelow) {
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  // Two refusals need two keys and give two reports: the first on rows 6 and 7, the second on rows
  // 8 and 9.
  FaultyPrinterDevice device({{1, condition::kDeviceFault, 2}});
  Printer printer(device);
  t.console.PlaceCursor(6, 1);
  t.backend.PushChar(' ', 1);
  t.backend.PushChar(' ', 2);
  PrintTitleLine(printer);
  EXPECT_EQ(alerts, 2);
  EXPECT_EQ(device.lines().size(), 1u);
  EXPECT_TRUE(RowsMatch(t.console, 6, std::string(kOnLines) + "\n" + kOnLines + "\n"));
  // Without a key the printout would wait for ever.
  FaultyPrinterDevice stuck({{1, condition::kOutOfPaper, 1}});
  Printer stuck_printer(stuck);
  // No key is left in the script, so ScriptExhausted coming out of Step proves that the recovery
  // was waiting for one.
  EXPECT_THROW(PrintTitleLine(stuck_printer), ScriptExhausted);
}

TEST_F(RecoveryTest, ThePrintersCauseComesWholeOnLinesOfItsOwnBeforeTheAdvice) {
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  t.backend.PushChar(' ');
  // A line too wide for the screen goes on on the next, after its last blank that fits; a
  // word wider than the screen is broken where it must be.
  const std::string words =
      "The printer of queue \"office\" cannot be reached: The printer may not exist or is "
      "unavailable at this time.";
  // Lines hold 79 characters, so this breaks into 79 and 21. In the text above, "is" would bring
  // the first line to 80 and so moves down.
  const std::string long_word(100, 'x');
  int tries = 0;
  // Throws on the first run only, so one key is enough. FromPrinter marks the condition as the
  // printer's, and that mark is what gets its reason shown.
  recovery.Step([&] {
    if (++tries == 1)
      throw ErrorCondition(condition::kDeviceFault, "printing", words + "\n" + long_word)
          .FromPrinter();
  });
  EXPECT_EQ(tries, 2);
  EXPECT_TRUE(RowsMatch(t.console, 1,
                        "The printer of queue \"office\" cannot be reached: The printer may not "
                        "exist or\nis unavailable at this time.\n" +
                            std::string(79, 'x') + "\n" + std::string(21, 'x') + "\n" + kOnLines));
  // The reason of a condition that is not the printer's is no cause to show.
  TestConsole other;
  other.console.recovery().SetErrorRecovery(RecoveryMode::kStandard);
  other.backend.PushChar(' ');
  tries = 0;
  other.console.recovery().Step([&] {
    // Without the mark this number still brings the advice about the printer, but not the reason.
    if (++tries == 1) throw ErrorCondition(condition::kDeviceFault, "x", "not shown");
  });
  EXPECT_TRUE(RowsMatch(other.console, 1, kOnLines));
}

TEST_F(RecoveryTest, StandardPassesOverTheSameNumbersFromAnythingButThePrinter) {
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  // These three are reported only when marked as the printer's. Unmarked, they are passed over
  // after one run, without a key: a wait would end in ScriptExhausted, as no key was pushed.
  for (int number : {condition::kDeviceTimeout, condition::kDeviceIoError, condition::kDiskFull}) {
    int tries = 0;
    recovery.Step([&] {
      ++tries;
      throw ErrorCondition(number, "writing partend.dat");
    });
    EXPECT_EQ(tries, 1) << number;
  }
  EXPECT_EQ(alerts, 0);
  EXPECT_TRUE(RowsMatch(t.console, 1, "\n"));
}

TEST_F(RecoveryTest, EscAtAPrinterFaultGivesThePrintingUp) {
  for (int number : {condition::kDeviceFault, condition::kOutOfPaper, condition::kDeviceTimeout}) {
    TestConsole console;
    Recovery& standard = console.console.recovery();
    standard.SetErrorRecovery(RecoveryMode::kStandard);
    // With five refusals ready the retries would go on failing, so it is Esc that ends the step
    // and not a line that got through.
    FaultyPrinterDevice device({{1, number, 5}});
    Printer printer(device);
    console.backend.PushChar(' ');
    // 27 is Esc. The blank before it answers the first fault and brings the second try; Esc
    // answers the second fault, and PrintingGivenUp leaves Step.
    console.backend.PushChar(27, 1);
    int tries = 0;
    EXPECT_THROW(standard.Step([&] {
      ++tries;
      printer.PrinterPrintText("TITLE", true);
    }),
                 PrintingGivenUp)
        << number;
    EXPECT_EQ(tries, 2) << number << ": any other key retries";
    EXPECT_TRUE(device.lines().empty()) << number;
    EXPECT_TRUE(console.backend.script_empty()) << number;
    // The recovery is not left at work: the next condition is answered as usual.
    standard.SetErrorRecovery(RecoveryMode::kSkip);
    // If the recovery still counted as at work, this condition would end the program even under
    // kSkip.
    standard.Step([] { throw ErrorCondition(condition::kDeviceFault, "printing line 1"); });
  }
}

TEST_F(RecoveryTest, SkipPassesOverEveryConditionSilently) {
  recovery.SetErrorRecovery(RecoveryMode::kSkip);
  int missing_file_calls = 0;
  // Set so that a call would be noticed: 53 is among the numbers below, and under kSkip it must
  // not reach the hook.
  recovery.set_missing_file([&] { ++missing_file_calls; });
  for (int number : {5, 25, 27, 53, 62, 99}) {
    double value = 7;
    recovery.Step([&] {
      throw ErrorCondition(number, "Step");
      value = 1;
    });
    EXPECT_EQ(value, 7) << number << ": a value the step would have read keeps its old one";
  }
  EXPECT_EQ(alerts, 0);
  EXPECT_EQ(missing_file_calls, 0);
  EXPECT_TRUE(RowsMatch(t.console, 1, "\n"));
}

TEST_F(RecoveryTest, MissingFileIsMadeByTheHookAndTheStepRetriedOnce) {
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  bool file_there = false;
  int made = 0;
  // The hook runs between the two tries: the first throws 53, the hook sets file_there, and the
  // second try finds it and counts one opening.
  recovery.set_missing_file([&] {
    ++made;
    file_there = true;
  });
  int opened = 0;
  recovery.Step([&] {
    if (!file_there) throw ErrorCondition(condition::kFileNotFound, "opening partdat.dat");
    ++opened;
  });
  EXPECT_EQ(made, 1);
  EXPECT_EQ(opened, 1);

  // A file the hook does not make is not waited for: the step is passed over.
  made = 0;
  int tries = 0;
  // This step never looks at file_there, so it fails again after the hook. The second 53 is passed
  // over without another call, which leaves made at 1 and tries at 2.
  recovery.Step([&] {
    ++tries;
    throw ErrorCondition(condition::kFileNotFound, "opening partend.dat");
  });
  EXPECT_EQ(made, 1);
  EXPECT_EQ(tries, 2);

  // Without a hook, 53 is passed over like any other condition.
  TestConsole plain;
  plain.console.recovery().SetErrorRecovery(RecoveryMode::kStandard);
  tries = 0;
  plain.console.recovery().Step([&] {
    ++tries;
    throw ErrorCondition(condition::kFileNotFound, "opening partdat.dat");
  });
  EXPECT_EQ(tries, 1);
}

TEST_F(RecoveryTest, AConditionWhileTheRecoveryIsAtWorkEndsTheProgram) {
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  // The hook's own steps are not answered by the recovery, standard or not.
  recovery.set_missing_file([&] {
    // The inner Step throws ProgramEnd, which passes through the hook and the outer Step up to
    // EndOf. The message is therefore the one for the full disk, not for the missing file.
    recovery.Step([] { throw ErrorCondition(condition::kDiskFull, "writing partdat.dat"); });
    ADD_FAILURE() << "the hook went on after its failure";
  });
  EXPECT_EQ(EndOf([] { throw ErrorCondition(condition::kFileNotFound, "opening partdat.dat"); }),
            "Disk full in writing partdat.dat");
  EXPECT_TRUE(RowsMatch(t.console, 1, "\nDisk full in writing partdat.dat\n"));

  // The alert failing while a printer fault is reported.
  TestConsole other;
  Recovery& standard = other.console.recovery();
  standard.SetErrorRecovery(RecoveryMode::kStandard);
  // Thrown straight from the alert, without a Step around it, and still turned into a ProgramEnd
  // that names "Tone" instead of the printer fault being reported.
  standard.set_alert([] { throw ErrorCondition(condition::kIllegalFunctionCall, "Tone"); });
  try {
    standard.Step([] { throw ErrorCondition(condition::kDeviceFault, "printing line 1"); });
    ADD_FAILURE() << "the program went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.message(), "Illegal function call in Tone");
  }
  // After the end the recovery is not left marked as at work.
  standard.SetErrorRecovery(RecoveryMode::kSkip);
  standard.Step([] { throw ErrorCondition(condition::kDeviceFault, "printing line 1"); });
}

TEST_F(RecoveryTest, CtrlCDuringTheKeyWaitEndsTheProgramAsABreak) {
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  // 3 is the character code of Ctrl-C, read by the key wait in place of a key that retries.
  t.backend.PushChar(3);
  try {
    recovery.Step([] { throw ErrorCondition(condition::kOutOfPaper, "printing line 1"); });
    ADD_FAILURE() << "the program went on";
  } catch (const ProgramEnd& end) {
    // A break has its own exit status, so EndOf, which expects kExitCondition, cannot be used
    // here.
    EXPECT_EQ(end.exit_status(), kExitBreak);
  }
}

}  // namespace
}  // namespace partshare
