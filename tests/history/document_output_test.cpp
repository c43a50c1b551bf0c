// The report and the totals written as documents (--output FILE.pdf, FILE.txt or -), read back
// with poppler's tools: the printout's lines in their columns, the page, the metadata; and the
// faults, each one line, leaving no file and the history as it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "calc/engine.h"
#include "console/cp437.h"
#include "history/command_runner.h"
#include "history/history.h"
#include "support/pdf_text.h"
#include "support/test_support.h"

namespace partshare {
namespace {

using testing::MonospacedPages;
using testing::ScratchDirectory;
using testing::ToolOutput;

// Nine doctors, their names as the set-up holds them (code page 437): accents, a Greek letter,
// a box-drawing character and an escape character a hand edit left.
const std::array<std::string, 9> kNames = {"M\x81LLER, J",
                                           "\x90MILE CH\x83TEL",
                                           "\xe1"
                                           "ECKER",
                                           "ESC\x1b[2J",
                                           "NI\xa4O",
                                           "\xc9\xcd\xbb BOX",
                                           "\xe0LPHA",
                                           "\x9c POUND",
                                           "O'BRIEN & SON"};

std::time_t At(int year, int month) { return testing::Noon(year, month, 15); }

// A monthly calculation of `doctors` doctors labelled `label`, recorded in the middle of
// `month` of 2026.
std::int64_t Record(int doctors, const std::string& label, int month) {
  // Takes at most nine doctors, one for each entry of kNames. The month goes into the payments and
  // the adjusted expenses as well as the date, so two records with the same number of doctors
  // still differ in their figures.
  CalculationRecord record;
  record.Settings.DoctorCount = static_cast<std::int16_t>(doctors);
  record.Settings.EqualSharePercent = 40;
  record.Settings.DoctorNames = NumberedList<std::string>(doctors);
  record.Entered.Figures.Salaries = NumberedList<double>(doctors);
  record.Payments = NumberedList<double>(doctors);
  for (int i = 1; i <= doctors; ++i) {
    // The numbered lists count from 1 and kNames from 0, so doctor 1 gets kNames[0].
    record.Settings.DoctorNames.at(i) = kNames[static_cast<std::size_t>(i - 1)];
    // Each doctor gets figures of their own, so a value printed in another doctor's row shows up.
    // Doctor 2 in month 7 has a salary of 3000 + 34.50 = 3034.50 and payments of 10000 + 2469.12 +
    // 7 = 12476.12.
    record.Entered.Figures.Salaries.at(i) = 3000 + 17.25 * i;
    record.Payments.at(i) = 10000 + 1234.56 * i + month;
  }
  record.Entered.Figures.TotalExpenses = 90000;
  record.Entered.Figures.AdjustedExpenses = 85000 + month;
  // The 40 repeats EqualSharePercent above; change the two together.
  record.Results = ComputePeriodResults(40, record.Entered.Figures.AdjustedExpenses, 27776.25,
                                        record.Entered.Figures.Salaries, record.Payments);
  // Must follow the assignment of Results, which replaces the whole structure and any label set
  // before it.
  record.Results.ReportLabel = label;
  return RecordCalculation(record, kHistoryFile, At(2026, month));
}

// Splits text at its newlines and drops them, keeping empty lines: "a\n\nb\n" gives "a", "" and
// "b". The text must be empty, which gives no lines, or end in a newline.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The lines of the printout of calculation `number`: those `show` writes (its second line,
// empty on the printout, names the calculation there), without the lines that fill the page.
std::vector<std::string> PrintoutLines(std::string_view number) {
  std::vector<std::string> lines = LinesOf(RunCommand({"show", number}).out);
  // at() throws when `show` printed fewer than two lines, so a failed command stops the test here
  // instead of giving a wrong expectation.
  lines.at(1).clear();
  return lines;
}

// The tool's error output is joined to its normal output, so a file it cannot read is explained in
// the failure message. The name stands in single quotes for the shell and must not hold one
// itself.
std::string Info(const std::string& file) { return ToolOutput("pdfinfo '" + file + "' 2>&1"); }

// A folder with a history of a report of nine doctors (1), one of three (2) and a void one (3).
class Documents : public ::testing::Test {
 protected:
  // The order of the calls fixes the numbers 1, 2 and 3 that the tests pass to the commands. The
  // history is read only after the void mark is made, so later comparisons show changes made by
  // the commands alone. PAPERSIZE is set so that the paper does not depend on the machine.
  void SetUp() override {
    Record(9, "JUNE \x8e\x99", 6);
    Record(3, "JULY", 7);
    Record(2, "AUGUST", 8);
    ASSERT_EQ(VoidCalculation(3, "typed twice"), MarkOutcome::kDone);
    history_ = dir_.Read("parthist.db");
    ::setenv("PAPERSIZE", "a4", 1);
  }
  // The environment belongs to the whole process, so the variable would otherwise reach tests
  // outside this fixture.
  void TearDown() override { ::unsetenv("PAPERSIZE"); }

  ScratchDirectory dir_{"partshare-documents"};
  // The content of the history file at the end of SetUp, which the tests compare with the file
  // after their commands.
  std::string history_;
};

TEST_F(Documents, AReportsPdfHoldsThePrintoutsLinesOnOnePageOfTheSystemsPaper) {
  // The order matters: a4 comes last, so PAPERSIZE still says a4 when --paper letter is tried
  // below. Both rounds write the same file, so the second also covers replacing an existing
  // report.
  for (const char* paper : {"letter", "a4"}) {
    SCOPED_TRACE(paper);
    ::setenv("PAPERSIZE", paper, 1);
    const Ran ran = RunCommand({"show", "1", "--output", "report.pdf"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out + ran.err, "");
    EXPECT_EQ(MonospacedPages("report.pdf"), testing::AsPages(PrintoutLines("1"), 60));
    const std::string info = Info("report.pdf");
    // The newline after the 1 keeps a count such as 10 from matching.
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find(std::string(paper) == "a4" ? "(A4)" : "(letter)"), std::string::npos)
        << info;
    // The label was recorded with the code page 437 bytes 8E and 99; the title must hold them as Ä
    // and Ö.
    EXPECT_NE(info.find("Title:           RESULTS FOR JUNE ÄÖ\n"), std::string::npos) << info;
  }
  // The names as typed, the escape character as "?".
  const std::string text = ToolOutput("pdftotext report.pdf -");
  for (const char* name :
       {"Dr. MüLLER, J", "Dr. ÉMILE CHâTEL", "Dr. ßECKER", "Dr. ESC?[2J", "Dr. NIñO", "Dr. ╔═╗ BOX",
        "Dr. αLPHA", "Dr. £ POUND", "Dr. O'BRIEN & SON"})
    EXPECT_NE(text.find(name), std::string::npos) << name << " in\n" << text;
  EXPECT_NE(ToolOutput("pdffonts report.pdf").find("DejaVuSansMono"), std::string::npos);
  // --paper overrides the system's.
  EXPECT_EQ(RunCommand({"show", "1", "--paper", "letter", "--output", "report.pdf"}).status, 0);
  EXPECT_NE(Info("report.pdf").find("(letter)"), std::string::npos);
  EXPECT_EQ(dir_.Read("parthist.db"), history_);
}

TEST_F(Documents, TheTextFormAndStandardOutputHoldTheSame) {
  ASSERT_EQ(RunCommand({"show", "2", "--output", "report.txt"}).status, 0);
  // Puts back the newlines that LinesOf took off, so the file is compared whole, its last newline
  // included.
  std::string expected;
  for (const std::string& line : PrintoutLines("2")) expected += line + '\n';
  EXPECT_EQ(dir_.Read("report.txt"), expected);
  // Checks the expectation itself: had `show` garbled the name, the file could be wrong in the
  // same way and still match.
  EXPECT_NE(expected.find("Dr. MüLLER, J\n"), std::string::npos);

  const Ran piped = RunCommand({"show", "2", "--output", "-"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  // The PDF arrives as the command's output and is saved because poppler's tools are given a file
  // name.
  dir_.Write("piped.pdf", piped.out);
  EXPECT_EQ(MonospacedPages("piped.pdf"), testing::AsPages(PrintoutLines("2"), 60));
}

TEST_F(Documents, TheTotalsPdfHoldsTheTotalsAsAnEightyColumnTerminalShowsThem) {
  const Ran ran = RunCommand({"totals", "--period", "2026", "--output", "totals.pdf"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  const Ran shown = RunCommand({"totals", "--period", "2026"}, nullptr, true, 80);
  EXPECT_EQ(MonospacedPages("totals.pdf"), testing::AsPages(LinesOf(shown.out), 60));
  EXPECT_NE(shown.out.find("MüLLER, J"), std::string::npos);
  // August is void and left out, which leaves two calculations. JULY is read as 2026-07; the label
  // of the first gives no period, although it was recorded in June 2026.
  EXPECT_NE(
      Info("totals.pdf").find("Title:           TOTALS, monthly 2026-07, 1 of no known period\n"),
      std::string::npos)
      << Info("totals.pdf");
  // Without --period the totals are still those of `shown`, since the fixture's calculations all
  // belong to 2026.
  ASSERT_EQ(RunCommand({"totals", "--output", "totals.txt"}).status, 0);
  EXPECT_EQ(dir_.Read("totals.txt"), shown.out);
}

TEST_F(Documents, EachFaultIsOneLineLeavingNoFileAndTheHistoryAsItWas) {
  dir_.Write("old.pdf", "the old report");
  // Taken after old.pdf is written, so the listing includes it, and compared after each case, so a
  // stray file is reported under the command that left it.
  const auto entries = dir_.Entries();
  const struct {
    std::vector<std::string_view> args;
    // 2 for a request that is refused, 1 for a document whose folder does not exist.
    int status;
    std::string message;  // the line's beginning
    // Set only for the case that sends a PDF to a terminal; the same command without it succeeds
    // in the test of standard output above.
    bool terminal = false;
  } cases[] = {
      {{"show", "1", "--output", "report.doc"},
       2,
       "partshare: --output report.doc: the name must end in .pdf or .txt (- is a PDF on "
       "standard output); usage: "},
      {{"show", "1", "--output", "report"}, 2, "partshare: --output report: the name must end"},
      {{"show", "1", "--paper", "a4"}, 2, "partshare: --paper is for a PDF (--output FILE.pdf)"},
      {{"show", "1", "--paper", "a4", "--output", "r.txt"}, 2, "partshare: --paper is for a PDF"},
      {{"show", "1", "--paper", "a3", "--output", "r.pdf"},
       2,
       "partshare: unknown paper \"a3\" (a4 or letter)"},
      {{"show", "1", "2", "--output", "r.pdf"},
       2,
       "partshare: show takes the number of one calculation"},
      {{"show", "--kind", "monthly", "1", "--output", "r.pdf"},
       2,
       "partshare: show takes the number of one calculation"},
      {{"show", "9", "--output", "r.pdf"}, 2, "partshare: there is no calculation 9 in"},
      {{"show", "1", "--output", "-"}, 2, "partshare: a PDF is not written to a terminal", true},
      {{"totals", "--period", "2025", "--output", "r.pdf"},
       2,
       "partshare: no calculation that is not void is chosen: r.pdf was not written\n"},
      {{"totals", "3", "--output", "r.pdf"},
       2,
       "partshare: no calculation that is not void is chosen: r.pdf was not written\n"},
      {{"totals", "--format", "csv", "--output", "r.pdf"},
       2,
       "partshare: --output writes the totals as a terminal shows them"},
      {{"show", "1", "--output", "missing/r.pdf"},
       1,
       "partshare: cannot write missing/r.pdf: the folder missing does not exist\n"},
      {{"show", "1", "--output", "old.pdf/r.pdf"},
       1,
       "partshare: cannot write old.pdf/r.pdf: the folder old.pdf does not exist\n"},
      {{"show", "1", "--output", "."}, 2, "partshare: --output .: the name must end"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (std::string_view arg : c.args) shown += std::string(arg) + " ";
    SCOPED_TRACE(shown);
    const Ran ran = RunCommand(c.args, nullptr, c.terminal);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.out, "");
    // Only the beginning is compared, as some messages go on, for instance with the usage. Those
    // that end in a newline in the table are thereby compared whole.
    EXPECT_TRUE(ran.err.starts_with(c.message)) << ran.err;
    // The first newline must be the last character, which makes the message a single line. Empty
    // output would pass here, since npos equals 0 - 1, but fails the check before.
    EXPECT_EQ(ran.err.find('\n'), ran.err.size() - 1) << ran.err;
    EXPECT_EQ(dir_.Entries(), entries);
  }
  // Two cases use old.pdf as if it were a folder; its content must survive them.
  EXPECT_EQ(dir_.Read("old.pdf"), "the old report");
  EXPECT_EQ(dir_.Read("parthist.db"), history_);
}

}  // namespace
}  // namespace partshare
