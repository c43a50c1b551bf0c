// The commands over the history: the report shown and printed as the printout makes it, the
// list, and the exports read back by a CSV and a JSON reader.
#include "history/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "calc/calculations.h"
#include "calc/engine.h"
#include "console/cp437.h"
#include "console/kit/window_kit.h"
#include "console/numbers.h"
#include "console/print_channel.h"
#include "history/command_runner.h"
#include "history/history.h"
#include "history/period.h"
#include "model/month_names.h"
#include "results/figures.h"
#include "results/report.h"
#include "settings/settings.h"
#include "support/damaged_history.h"
#include "support/screen_test_support.h"
#include "support/test_support.h"

namespace partshare {
namespace {

using testing::ScratchDirectory;

// The printout of partend.dat under partdat.dat as they stand, line by line.
std::vector<std::string> PrintedNow() {
  // Everything the screen code will ask for has to be in place before PrintResults starts, because
  // it runs to its end inside this one call: the device that keeps the lines, and the key waiting
  // in the backend. Any other device set on the printer would leave lines() empty.
  testing::TestConsole t;
  FaultyPrinterDevice device({});
  t.console.printer().set_device(device);
  t.backend.PushChar('k', 1);
  PrintResults(t.console);
  return device.lines();
}

// `printed` as show gives it: LF line ends, UTF-8, the empty lines after the last doctor left
// out.
std::string AsShown(std::vector<std::string> printed, int doctors) {
  // The number of lines to drop depends on the doctors: 2 doctors drop 53 - 8 = 45 lines, 3 drop
  // 41, 5 drop 33, and from 6 on nothing is dropped. `printed` must hold at least that many lines,
  // since the subtraction is unsigned and would wrap round to a huge size.
  if (doctors < 6) printed.resize(printed.size() - static_cast<std::size_t>(53 - 4 * doctors));
  std::string shown;
  // Each printed line carries its CR LF, so two characters come off before the conversion and a
  // single LF goes on after it. Cutting first keeps the line end out of what Cp437ToUtf8 is given.
  for (const std::string& line : printed)
    shown += Cp437ToUtf8(line.substr(0, line.size() - 2)) + "\n";
  return shown;
}

TEST(Show, PrintsThePrintoutsLinesWithTheCalculationsOwnSetUp) {
  // This comes before anything else because the files below go by names relative to the current
  // directory, and RunCommand works there too.
  ScratchDirectory scratch("partshare-show");
  // An accent, a comma, and an escape character a hand edit left in a name.
  scratch.Write("partdat.dat", "2,50\r\n\"M\x81LLER, J\"\r\n\"ESC\x1b[2J\"\r\n");
  // The whole dialogue is queued before the calculation starts, since it runs inside one call. The
  // month typed here, June, is what the expected heading is derived from further down.
  testing::TestConsole t;
  WindowKit kit(t.console);
  t.backend.PushText("june\r10000\r2000\r3000\rnn6000\r14000\rnk");
  t.backend.PushChar(27, 100);
  RunMonthlyCalculation(t.console, kit);
  // This must be taken while partdat.dat still holds the two names above. PrintedNow reads the
  // set-up as it stands, so a call after the file is rewritten gives another report.
  const std::vector<std::string> printed = PrintedNow();

  const Ran shown = RunCommand({"show", "1"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  // The printout's lines, the second (empty there) saying which calculation it is.
  std::vector<std::string> recorded;
  // The calculation was recorded at the time of this run, which the test cannot know beforehand,
  // so the stored text is read back and put into the expected heading.
  HistoryReader().ForEachSummary(
      [&](const HistoryReader::Summary& s) { recorded.push_back(s.RecordedAt); });
  ASSERT_EQ(recorded.size(), 1u);
  std::vector<std::string> with_heading = printed;
  // The second printed line is replaced with its CR LF kept on, since AsShown cuts two characters
  // off each line. A bare month name gives no year, so DerivePeriod is handed the recording date
  // as well.
  with_heading.at(1) = "Calculation 1, monthly, period " +
                       PeriodText(DerivePeriod(CalculationKind::kMonthly, "JUNE", 0,
                                               *LocalDateOfStored(recorded[0]))) +
                       ", recorded " + recorded[0] + "\r\n";
  EXPECT_EQ(shown.out, AsShown(with_heading, 2));
  // Byte 0x81 of the set-up file is ü in code page 437 and must come out as UTF-8. The escape byte
  // in the other name is shown as a question mark.
  EXPECT_NE(shown.out.find("Dr. M\u00fcLLER, J\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Dr. ESC?[2J\n"), std::string::npos) << "no control character";

  // A set-up changed afterwards changes the printout of partend.dat, not the history's.
  scratch.Write("partdat.dat", "3,100\r\n\"A\"\r\n\"B\"\r\n\"C\"\r\n");
  // This inequality gives the next check its force: it shows that the new set-up does change a
  // printout. Without it, an unchanged result of show could just mean that the names had no
  // effect.
  EXPECT_NE(AsShown(PrintedNow(), 3), shown.out);
  EXPECT_EQ(RunCommand({"show", "1"}).out, shown.out);

  // print sends the same report, the page filled out, exactly as the screens print it.
  FaultyPrinterDevice device({});
  const Ran print = RunCommand({"print", "1"}, &device);
  EXPECT_EQ(print.status, 0) << print.err;
  EXPECT_EQ(print.out + print.err, "");
  // The comparison is with `printed` and not with `with_heading`: the line saying which
  // calculation it is belongs to show, while the printed page keeps that line empty.
  EXPECT_EQ(device.lines(), printed);
}

// A printer that takes the report and then leaves the job queued.
struct QueuedJob : PrinterDevice {
  // Lines are taken without complaint, so the failure cannot come before the whole report has been
  // handed over and EndReport is called.
  void WriteLine(std::string_view) override {}
  void EndReport() override {
    // The line break inside the message is there for the command to deal with: its error output
    // must be one line, so the test below expects a blank between "office" and "BUT".
    throw PrintJobQueued("THE REPORT IS QUEUED AS JOB 42 ON office\nBUT NOT PRINTED YET.");
  }
};

// A calculation of a practice of one doctor, `name`.
CalculationRecord OneDoctor(const char* name) {
  // The count, the list of names and the per-doctor results are all made for one doctor so that
  // they agree with each other. Amounts and kind keep their defaults, which is enough for tests
  // that only need some calculation to exist.
  CalculationRecord record;
  record.Settings.DoctorCount = 1;
  record.Settings.DoctorNames = {name};
  record.Results = PeriodResults::ForDoctors(1);
  return record;
}

// Both ways of failing give status 1 with one line on the error stream, but they read differently:
// a fault on a line says that the calculation was not printed, while a queued job does not,
// because the report may still come out.
TEST(Print, TheFirstFaultOrAJobStillQueuedIsOneLineAndStatus1) {
  ScratchDirectory scratch("partshare-print");
  const CalculationRecord record = OneDoctor("DOC");
  RecordCalculation(record);

  // The fault falls on the third line, so two lines have reached the device when the command gives
  // up. A command that tried again or carried on would leave more than two.
  FaultyPrinterDevice no_paper({{3, condition::kOutOfPaper, 1}});
  const Ran fault = RunCommand({"print", "1"}, &no_paper);
  EXPECT_EQ(fault.status, 1);
  EXPECT_EQ(fault.err, "partshare: calculation 1 was not printed: Out of paper: printing line 3\n");
  EXPECT_EQ(no_paper.lines().size(), 2u) << "no retry";

  QueuedJob queued;
  const Ran pending = RunCommand({"print", "1"}, &queued);
  EXPECT_EQ(pending.status, 1);
  EXPECT_EQ(pending.err,
            "partshare: calculation 1: THE REPORT IS QUEUED AS JOB 42 ON office BUT NOT PRINTED "
            "YET.\n");
}

// A fault after the report was handed over: the job may have printed meanwhile, or still be on
// its way; only a report that cannot print is said not to be printed.
TEST(Print, AFaultAfterTheHandOverSaysWhatBecameOfTheReport) {
  ScratchDirectory scratch("partshare-print");
  RecordCalculation(OneDoctor("DOC"));
  FaultyPrinterDevice printed({{0, condition::kDeviceFault, 1}});
  // The same device fault leads to two outcomes, depending on the fate set here. A report known to
  // be printed gives status 0 and no message at all; one still queued gives status 1 and the
  // fate's text, its line break turned into a blank.
  printed.set_fate({ReportFate::Kind::kPrinted, ""});
  const Ran done = RunCommand({"print", "1"}, &printed);
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.err, "");

  FaultyPrinterDevice queued({{0, condition::kDeviceFault, 1}});
  queued.set_fate({ReportFate::Kind::kQueued,
                   "THE REPORT IS STILL QUEUED AS JOB 7 ON \"office\":\n"
                   "IT WILL BE PRINTED WHEN THE PRINTER GETS TO IT."});
  const Ran pending = RunCommand({"print", "1"}, &queued);
  EXPECT_EQ(pending.status, 1);
  EXPECT_EQ(pending.err,
            "partshare: calculation 1: Device fault: THE REPORT IS STILL QUEUED AS JOB 7 ON "
            "\"office\": IT WILL BE PRINTED WHEN THE PRINTER GETS TO IT.\n");
  // The command learns the fate by abandoning the report, and it must do so once only.
  EXPECT_EQ(queued.reports_abandoned(), 1);
}

// --- Reading the exports back ------------------------------------------------------------

// RFC 4180: records ended by CR LF, fields by commas, a quoted field's quotes doubled.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // The parser starts with one row holding one empty field, so there is a current field from the
  // first character on. A comma adds a field and a CR LF adds a row, each starting out empty in
  // the same way.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char ch = text[k];
    // The reference is taken afresh for each character, because adding a field or a row may move
    // the vectors' elements and leave an older reference dangling.
    std::string& field = rows.back().back();
    if (quoted) {
      // Inside quotes a quote is data only if another follows it, so the parser looks one
      // character ahead and skips the second. The field "O""NEIL" therefore reads as O"NEIL, and a
      // quote with anything else after it closes the field.
      if (ch == '"' && k + 1 < text.size() && text[k + 1] == '"') {
        field += '"';
        ++k;
      } else if (ch == '"') {
        quoted = false;
      } else {
        field += ch;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      rows.back().emplace_back();
    } else if (ch == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
      // Only CR and LF together end a record, so the LF is skipped here along with the CR. Either
      // one alone falls through to the last branch and is kept as part of the field.
      ++k;
      rows.emplace_back(1);
    } else {
      field += ch;
    }
  }
  EXPECT_FALSE(quoted);
  // The CR LF of the last record has already opened one more row. For "a,b\r\n" the rows are {a,
  // b} and {""}, and that second one is checked here and then dropped. Text after the last CR LF
  // would make it something other than a single empty field.
  EXPECT_EQ(rows.back(), std::vector<std::string>(1)) << "the last record ends with CR LF";
  rows.pop_back();
  return rows;
}

// The conversion does not depend on the locale, and it has to use up the whole text: an empty
// field or "1.5x" fails the expectation. Since from_chars gives the nearest double, a number
// written in its shortest exact form comes back as the same double, which the tests compare with
// plain equality.
double Double(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
  return value;
}

// A small JSON reader: objects, arrays, strings (with their escapes), numbers, null.
struct Json {
  // The type says which of the members below was filled; the others keep their empty or zero
  // defaults. A null is simply a value that nothing was put into.
  enum Type { kNull, kNumber, kString, kArray, kObject } type = kNull;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;
  // Looking up a key the document lacks throws instead of adding an empty entry, so a misspelt or
  // absent field stops the test. A check that a field is absent has to ask `fields` directly.
  const Json& operator[](const std::string& key) const { return fields.at(key); }
  const Json& operator[](std::size_t k) const { return items.at(k); }
};

// A recursive reader with one cursor, at_, shared by its methods: each starts reading at the
// cursor and leaves it just behind what it has taken. Value calls itself for the members of
// objects and arrays, and mistakes are reported as failed expectations while the reading goes on.
class JsonReader {
 public:
  // Only a view of the text is kept, so the text must outlive the reader. Passing the output of a
  // temporary result works as long as Document is called in the same full expression.
  explicit JsonReader(std::string_view text) : text_(text) {}
  Json Document() {
    // One value is read, blanks after it are passed over, and the cursor must then stand at the
    // end. A second value or stray output behind the document fails here.
    Json value = Value();
    Blanks();
    EXPECT_EQ(at_, text_.size()) << "text after the document";
    return value;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos)
      ++at_;
  }
  bool Take(char ch) {
    // Leading blanks are skipped whether or not the character is found, so a call that returns
    // false may still have moved the cursor, though only over blanks. At the end of the text the
    // answer is false.
    Blanks();
    if (at_ < text_.size() && text_[at_] == ch) return ++at_, true;
    return false;
  }
  std::string String() {
    EXPECT_TRUE(Take('"'));
    std::string text;
    while (at_ < text_.size() && text_[at_] != '"') {
      // Characters are read directly here and not through Take, which would swallow blanks that
      // belong to the string.
      char ch = text_[at_++];
      if (ch == '\\') {
        ch = text_[at_++];
        if (ch == 'u') {
          int code = 0;
          std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
          at_ += 4;
          EXPECT_LT(code, 0x80) << "only control characters are escaped";
          ch = static_cast<char>(code);
        } else if (ch == 'n') {
          ch = '\n';
        }
      }
      text += ch;
    }
    ++at_;
    return text;
  }
  Json Value() {
    Json value;
    // The later branches look at text_[at_] directly, so the cursor must already stand on the
    // first character of the value.
    Blanks();
    if (Take('{')) {
      value.type = Json::kObject;
      while (!Take('}')) {
        // The result is left unused because the first member has no comma before it. The loop
        // itself ends only at the closing brace.
        Take(',');
        std::string key = String();
        EXPECT_TRUE(Take(':'));
        value.fields[key] = Value();
      }
    } else if (Take('[')) {
      value.type = Json::kArray;
      while (!Take(']')) {
        Take(',');
        value.items.push_back(Value());
      }
    } else if (text_[at_] == '"') {
      value.type = Json::kString;
      value.text = String();
    } else if (text_.substr(at_, 4) == "null") {
      at_ += 4;
    } else {
      // Whatever is none of the forms above is read as a number. from_chars stops at the first
      // character that cannot belong to it, as at the comma in "2026,", and the cursor goes there;
      // a word such as true fails the expectation.
      value.type = Json::kNumber;
      const auto [end, error] =
          std::from_chars(text_.data() + at_, text_.data() + text_.size(), value.number);
      EXPECT_TRUE(error == std::errc()) << text_.substr(at_, 20);
      at_ = static_cast<std::size_t>(end - text_.data());
    }
    return value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// 1 February 2026, noon UTC.
constexpr std::time_t kFebruary2026 = 1769947200;

// Two calculations whose texts need quoting and whose amounts have no short decimal form.
void RecordTwo() {
  // Calculation 1 is a quarterly one of two doctors and calculation 2 one of a single doctor,
  // whose kind is left at its default and exported as monthly. The callers count on this order,
  // since the history numbers calculations as they are recorded.
  CalculationRecord first;
  first.Entered.Kind = CalculationKind::kQuarterly;
  first.Settings.DoctorCount = 2;
  first.Settings.EqualSharePercent = 100.0 / 3;
  first.Settings.DoctorNames = {"SMITH, J", "O\"NEIL \x81"};  // ü in code page 437
  // In doubles 0.1 + 0.2 is 0.30000000000000004 and not 0.3, so an export that rounded anywhere on
  // the way would fail the exact comparison.
  first.Entered.Figures.TotalExpenses = 0.1 + 0.2;
  first.Entered.Figures.Salaries = {1.0 / 3, 0};
  first.Entered.Figures.AdjustedExpenses = 0.1 + 0.2;
  // The heading of this single entry is the only thing that tells which months the quarter covers;
  // its report label names none that a month could be read from.
  first.Entered.Periods = {{"OCTOBER", first.Entered.Figures}};
  // Doubles of this size lie 0.03125 apart, so the first payment is kept as 142857142857142.84375.
  // The shortest text that reads back as that value ends in .84, while 16 significant digits stop
  // at .8.
  first.Payments = {1e15 / 7, -2.5};
  first.Results = ComputePeriodResults(first.Settings.EqualSharePercent, 0.1 + 0.2, 1.0 / 3,
                                       first.Entered.Figures.Salaries, first.Payments);
  first.Results.ReportLabel = "Quarter \"Q4\", 2026";
  RecordCalculation(first);
  CalculationRecord second;
  second.Settings.DoctorCount = 1;
  second.Settings.DoctorNames = {"SOLO"};
  second.Payments = {100};
  // With no expenses at all, the percentage of expenses has nothing to be divided by. The CSV test
  // uses this calculation to see the substitute divisor at work.
  second.Results = ComputePeriodResults(100, 0, 0, {0}, second.Payments);
  second.Results.ReportLabel = "JULY";
  RecordCalculation(second);
}

// Expected values come from the history read back as records, not from the literals in RecordTwo,
// so the export is compared with what was kept, including the number, date and period that
// recording adds.
TEST(Export, CsvReadsBackAsTheFiguresKeptOneRowPerDoctor) {
  ScratchDirectory scratch("partshare-csv");
  RecordTwo();
  const Ran ran = RunCommand({"export", "--exact"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const auto rows = ParseCsv(ran.out);
  // One heading row, two rows for the doctors of calculation 1 and one for the doctor of
  // calculation 2.
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<std::string>& header = rows[0];
  EXPECT_EQ(header.size(), 23u);
  std::map<std::string, std::size_t> column;
  for (std::size_t k = 0; k < header.size(); ++k) column[header[k]] = k;
  // The row lengths are checked with a fatal assertion because the cell lookup below indexes each
  // row by the position of its heading and does no checking of its own.
  for (const auto& row : rows) ASSERT_EQ(row.size(), header.size());
  const auto cell = [&](std::size_t row, const char* name) { return rows[row][column.at(name)]; };

  std::vector<CalculationRecord> kept;
  HistoryReader().ForEachCalculation(1, 2, [&](const CalculationRecord& r) { kept.push_back(r); });
  const struct {
    std::size_t row;
    // This refers to an element of `kept`, so nothing may be added to that vector while the table
    // is in use.
    const CalculationRecord& r;
    int doctor;
    const char* name;
  } expected[] = {
      {1, kept[0], 1, "SMITH, J"}, {2, kept[0], 2, "O\"NEIL \u00fc"}, {3, kept[1], 1, "SOLO"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.row);
    EXPECT_EQ(cell(e.row, "number"), std::to_string(e.r.Number));
    EXPECT_EQ(cell(e.row, "date"), e.r.RecordedAt);
    EXPECT_EQ(cell(e.row, "kind"), KindName(e.r.Entered.Kind));
    EXPECT_EQ(cell(e.row, "label"), Cp437ToUtf8(e.r.Results.ReportLabel));
    EXPECT_EQ(cell(e.row, "doctor"), std::to_string(e.doctor));
    EXPECT_EQ(cell(e.row, "name"), e.name);
    // Every amount reads back as the very double kept.
    EXPECT_EQ(Double(cell(e.row, "payments")), e.r.Payments[e.doctor]);
    EXPECT_EQ(Double(cell(e.row, "salary")), e.r.Entered.Figures.Salaries[e.doctor]);
    EXPECT_EQ(Double(cell(e.row, "expense_share")), e.r.Results.ExpenseShare[e.doctor]);
    EXPECT_EQ(Double(cell(e.row, "percent_of_expenses")),
              PercentOf(e.r.Results.ExpenseShare[e.doctor],
                        PercentDivisor(e.r.Results.AdjustedExpenses)));
    EXPECT_EQ(Double(cell(e.row, "profit")), e.r.Results.Profit[e.doctor]);
    EXPECT_EQ(Double(cell(e.row, "profit_share")), e.r.Results.ProfitShare[e.doctor]);
    EXPECT_EQ(Double(cell(e.row, "total_payments")), e.r.Results.TotalPayments);
    EXPECT_EQ(Double(cell(e.row, "adjusted_expenses")), e.r.Results.AdjustedExpenses);
    EXPECT_EQ(Double(cell(e.row, "total_profit")), e.r.Results.TotalProfit);
    EXPECT_EQ(Double(cell(e.row, "total_expenses")), e.r.Entered.Figures.TotalExpenses);
    EXPECT_EQ(Double(cell(e.row, "equal_share_percent")), e.r.Settings.EqualSharePercent);
  }
  EXPECT_EQ(cell(1, "total_expenses"), "0.30000000000000004") << "the shortest exact form";
  EXPECT_EQ(cell(1, "payments"), "142857142857142.84") << "in plain decimal";
  EXPECT_EQ(cell(3, "percent_of_expenses"), "0") << "no expenses: the divisor is 100";
  EXPECT_TRUE(kept[0].Period.Known()) << "the beginning month its first heading names";
  EXPECT_EQ(cell(1, "period"), PeriodText(kept[0].Period));
  EXPECT_EQ(cell(3, "period"), PeriodText(kept[1].Period));

  // By default each amount to the cent, as the screens show it.
  const auto cents = ParseCsv(RunCommand({"export"}).out);
  ASSERT_EQ(cents.size(), 4u);
  EXPECT_EQ(cents[0], header);
  EXPECT_EQ(cents[1][column.at("total_expenses")], "0.30");
  EXPECT_EQ(cents[1][column.at("salary")], "0.33");
  // The value kept, 142857142857142.84375, is cut to 16 significant digits, which gives
  // 142857142857142.8; the second decimal place is then filled with a zero.
  EXPECT_EQ(cents[1][column.at("payments")], "142857142857142.80") << "16 digits, as shown";
  EXPECT_EQ(cents[2][column.at("payments")], "-2.50");
  EXPECT_EQ(cents[3][column.at("payments")], "100.00");
  EXPECT_EQ(cents[1][column.at("equal_share_percent")], rows[1][column.at("equal_share_percent")])
      << "a percentage is no amount";

  // The calculations named, in the order named.
  const auto named = ParseCsv(RunCommand({"export", "2", "1"}).out);
  // Calculation 2 comes first with its one row and calculation 1 follows with two. The export
  // keeps the order of the arguments, whereas the history list sorts the same kind of request by
  // number.
  ASSERT_EQ(named.size(), 4u);
  EXPECT_EQ(named[1][0], "2");
  EXPECT_EQ(named[2][0], "1");
}

// The arrays in the document count doctors from 0 while the lists in the records count from 1, so
// the second doctor is [1] in the one and [2] in the other. The loop over the results below
// converts between them.
TEST(Export, JsonIsOneArrayOfCalculationsNamedAsTheProgramNamesThem) {
  ScratchDirectory scratch("partshare-json");
  RecordTwo();
  const Ran ran = RunCommand({"export", "--format", "json", "--exact"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const Json document = JsonReader(ran.out).Document();
  ASSERT_EQ(document.type, Json::kObject);
  EXPECT_EQ(document.fields.size(), 2u);
  EXPECT_EQ(document["format"].number, 1);
  const Json& all = document["calculations"];
  ASSERT_EQ(all.type, Json::kArray);
  ASSERT_EQ(all.items.size(), 2u);
  std::vector<CalculationRecord> kept;
  HistoryReader().ForEachCalculation(1, 2, [&](const CalculationRecord& r) { kept.push_back(r); });
  const Json& q = all[0];
  const CalculationRecord& r = kept[0];
  EXPECT_EQ(q["Number"].number, 1);
  EXPECT_EQ(q["RecordedAt"].text, r.RecordedAt);
  EXPECT_EQ(q["Kind"].text, "quarterly");
  EXPECT_EQ(q["ProgramVersion"].text, r.ProgramVersion);
  EXPECT_EQ(q["DoctorCount"].number, 2);
  EXPECT_EQ(q["EqualSharePercent"].number, 100.0 / 3);
  EXPECT_EQ(q["DoctorNames"][1].text, "O\"NEIL \u00fc");
  EXPECT_EQ(q["Figures"]["TotalExpenses"].number, 0.1 + 0.2);
  EXPECT_EQ(q["Figures"]["Salaries"][0].number, 1.0 / 3);
  EXPECT_EQ(q["Periods"][0]["Heading"].text, "OCTOBER");
  EXPECT_EQ(q["Periods"][0]["Figures"]["AdjustedExpenses"].number, 0.1 + 0.2);
  EXPECT_EQ(q["Payments"][0].number, 1e15 / 7);
  const Json& results = q["Results"];
  EXPECT_EQ(results["ReportLabel"].text, "Quarter \"Q4\", 2026");
  EXPECT_EQ(results["TotalPayments"].number, r.Results.TotalPayments);
  EXPECT_EQ(results["TotalProfit"].number, r.Results.TotalProfit);
  for (std::size_t k = 0; k < 2; ++k) {
    const int i = static_cast<int>(k) + 1;
    EXPECT_EQ(results["ExpenseShare"][k].number, r.Results.ExpenseShare[i]);
    EXPECT_EQ(results["Profit"][k].number, r.Results.Profit[i]);
    EXPECT_EQ(results["ProfitShare"][k].number, r.Results.ProfitShare[i]);
  }
  EXPECT_EQ(all[1]["Periods"].items.size(), 0u);
  EXPECT_EQ(all[1]["Kind"].text, "monthly");
  EXPECT_EQ(q["Period"].text, PeriodText(kept[0].Period));
  EXPECT_EQ(all[1]["Period"].text, PeriodText(kept[1].Period));
  // The field is counted, not looked up, because the lookup operator throws for a key that is
  // absent.
  EXPECT_EQ(q.fields.count("Void"), 0u) << "only with --all";

  // By default each amount to the cent.
  const Json cents = JsonReader(RunCommand({"export", "--format=json"}).out).Document();
  const Json& c = cents["calculations"][0];
  // The export's text for this amount, to the cent, reads as the same double as the literal 0.3,
  // which is a different double from the 0.1 + 0.2 that was recorded.
  EXPECT_EQ(c["Figures"]["TotalExpenses"].number, 0.3);
  EXPECT_EQ(c["Payments"][0].number, 142857142857142.8);
  EXPECT_EQ(c["Payments"][1].number, -2.5);
  EXPECT_EQ(c["EqualSharePercent"].number, 100.0 / 3);
  const Ran none = RunCommand({"export", "--format=json", "7"});
  // Status 2 marks a request that cannot be met as asked, such as a number without a calculation;
  // the tests below expect 1 when the history itself cannot be used.
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "") << "a number that names nothing writes no document";
}

// The list has two forms. Elsewhere than on a terminal it gives tab-separated fields with amounts
// in their exact form and no heading; on a terminal it gives aligned columns with a heading and
// amounts to the cent. The same two calculations are listed both ways.
TEST(History, OneLinePerCalculationAlignedOnATerminalAndTabSeparatedElsewhere) {
  ScratchDirectory scratch("partshare-list");
  EXPECT_EQ(RunCommand({"history"}, nullptr, true).out,
            "No calculation has been recorded in this folder yet.\n");
  for (const char* label : {"JANUARY", "Fiscal year 2026"}) {
    CalculationRecord record;
    // The first letter of the label chooses between two complete sets of values: a monthly
    // calculation with round amounts, and a yearly one with the largest number of doctors used
    // here and a profit that is not exact in binary.
    record.Entered.Kind = label[0] == 'J' ? CalculationKind::kMonthly : CalculationKind::kYearly;
    record.Settings.DoctorCount = label[0] == 'J' ? 2 : 9;
    record.Results = PeriodResults::ForDoctors(record.Settings.DoctorCount);
    record.Results.ReportLabel = label;
    record.Results.TotalPayments = label[0] == 'J' ? 20000 : 1234.5;
    record.Results.TotalProfit = label[0] == 'J' ? 10000 : 0.1 + 0.2;
    // The recording time is fixed because the label JANUARY has no year and the period is worked
    // out with the date's help. At noon UTC the local date lies in February 2026 in any time zone,
    // so the period is 2026-01.
    RecordCalculation(record, kHistoryFile, kFebruary2026);
  }
  std::vector<std::string> dates;
  HistoryReader().ForEachSummary(
      [&](const HistoryReader::Summary& s) { dates.push_back(s.RecordedAt); });
  ASSERT_EQ(dates.size(), 2u);

  const Ran piped = RunCommand({"history"});
  EXPECT_EQ(piped.status, 0);
  // Nine fields per line, the last being the void mark. It is empty here, which is why each line
  // still ends with a tab before the line end.
  EXPECT_EQ(piped.out, "1\t" + dates[0] + "\tmonthly\tJANUARY\t2\t20000\t10000\t2026-01\t\n" +
                           "2\t" + dates[1] +
                           "\tyearly\tFiscal year 2026\t9\t1234.5\t0.30000000000000004\t2026\t\n");
  // The words after the number are the reason; they need no quoting, as several arguments are
  // accepted for it.
  ASSERT_EQ(RunCommand({"void", "2", "typed", "twice"}).status, 0);
  EXPECT_NE(RunCommand({"history"}).out.find("\t2026\tvoid\n"), std::string::npos);

  // Columns two blanks apart; the label's as wide as the longest label.
  const std::string b2 = "  ";
  // The void mark stands after the last column without a heading of its own, and a line without it
  // ends right after the profit with no trailing blanks.
  EXPECT_EQ(RunCommand({"history"}, nullptr, true).out,
            "No." + b2 + "Period " + b2 + "Kind     " + b2 + "Label           " + b2 + "Dr" + b2 +
                " Payments" + b2 + "   Profit\n" + "  1" + b2 + "2026-01" + b2 + "monthly  " + b2 +
                "JANUARY         " + b2 + " 2" + b2 + "20,000.00" + b2 + "10,000.00\n" + "  2" +
                b2 + "2026   " + b2 + "yearly   " + b2 + "Fiscal year 2026" + b2 + " 9" + b2 +
                " 1,234.50" + b2 + "     0.30" + b2 + "VOID\n");
}

// A reader whose output waits (a pager, a slow pipe) holds no lock while it waits: another
// run records meanwhile.
TEST(History, AReaderWaitingOnItsOutputKeepsNoOneFromRecording) {
  ScratchDirectory scratch("partshare-reader-lock");
  const CalculationRecord record = OneDoctor("SOLO");
  for (int k = 0; k < 300; ++k) RecordCalculation(record);  // more than one batch
  HistoryReader reader;
  std::int64_t recorded = 0, summaries = 0, calculations = 0;
  reader.ForEachSummary([&](const HistoryReader::Summary&) {
    // The recording is done from inside the callback, the very moment at which a slow output would
    // make the reader wait. If the reader held a lock there, this call could not go through.
    if (++summaries == 1) recorded = RecordCalculation(record);
  });
  EXPECT_EQ(recorded, 301) << "recorded while the list was being written";
  // Only a lower bound, because calculation 301 was added while the list was running and may or
  // may not be seen by a later batch.
  EXPECT_GE(summaries, 300);
  reader.ForEachCalculation(1, INT64_MAX, [&](const CalculationRecord&) {
    if (++calculations == 1) {
      // This recording adds number 302 during the walk, yet the count below stays at 301: the end
      // is settled before the first callback, however large the upper limit given.
      EXPECT_EQ(RecordCalculation(record), 302);
    }
  });
  EXPECT_EQ(calculations, 301) << "those recorded meanwhile are not asked for";
}

// A read that fails leaves no snapshot open behind it: the reader, still open, keeps no other
// run from recording.
TEST(History, AFailedReadKeepsNoOneFromRecording) {
  ScratchDirectory scratch("partshare-failed-read");
  const CalculationRecord record = OneDoctor("SOLO");
  RecordCalculation(record);
  {
    Database db(kHistoryFile);
    // The literal is too large for a double and SQLite stores it as infinity. It passes the
    // column's NOT NULL rule, so the damage shows only when the record is read.
    db.Execute("UPDATE calculation SET total_payments = 1e999 WHERE number = 1");
  }
  // The reader has to be in scope still when the recording below runs. If it were destroyed first,
  // that would release whatever the failed read had left open, and the last check would prove
  // nothing.
  HistoryReader reader;
  EXPECT_THROW(reader.ForEachCalculation(1, 1, [](const CalculationRecord&) {}), HistoryError);
  EXPECT_EQ(RecordCalculation(record), 2);
}

// A history that is a symbolic link is neither read nor written, wherever it leads: the
// commands and the recorder refuse it alike, and what it names stays as it was.
TEST(History, ASymbolicLinkIsNeitherReadNorWritten) {
  namespace fs = std::filesystem;
  ScratchDirectory scratch("partshare-link");
  fs::create_directory("elsewhere");
  RecordCalculation(OneDoctor("SOLO"), "elsewhere/parthist.db");
  const std::string bytes = scratch.Read("elsewhere/parthist.db");
  const std::string refused =
      "parthist.db is a symbolic link: the history is kept only in a file of its own in this "
      "folder (put the file itself in place of the link)";
  // The two targets differ in what following the link would do: the first would use a real history
  // kept elsewhere, the second would create a file where there is none. The checks after the loop
  // look for both effects.
  for (const char* target : {"elsewhere/parthist.db", "nowhere.db"}) {
    // Removing a symbolic link removes the link and not its target. On the first round there is
    // nothing to remove yet, which is no error.
    fs::remove("parthist.db");
    fs::create_symlink(target, "parthist.db");
    for (const std::vector<std::string_view>& args : std::vector<std::vector<std::string_view>>{
             {"history"}, {"show", "1"}, {"print", "1"}, {"export"}}) {
      // No printer is handed over, and the runner would dereference that null pointer if a device
      // were asked for, so print must be refused before it gets that far.
      const Ran ran = RunCommand(args);
      EXPECT_EQ(ran.status, 1) << target << ": " << args[0];
      EXPECT_EQ(ran.err, "partshare: " + refused + "\n") << target << ": " << args[0];
      EXPECT_EQ(ran.out, "") << target << ": " << args[0];
    }
    try {
      // A try block is used so that both the kind and the text of the error can be checked.
      // Arriving at the next line means that no error was thrown, which is reported as a failure
      // of its own.
      RecordCalculation(OneDoctor("SOLO"));
      ADD_FAILURE() << "recorded through the link to " << target;
    } catch (const HistoryError& failure) {
      EXPECT_EQ(failure.kind(), HistoryError::Kind::kForeign);
      EXPECT_EQ(failure.what(), refused);
    }
    // The link must still be a link: replacing it with a fresh history file would also be a way of
    // writing through the refusal.
    EXPECT_TRUE(fs::is_symlink("parthist.db"));
  }
  EXPECT_EQ(scratch.Read("elsewhere/parthist.db"), bytes);
  EXPECT_FALSE(fs::exists("nowhere.db"));
}

constexpr const char* kDamaged =
    "parthist.db is damaged (database disk image is malformed): restore it from a copy, or move "
    "it aside so that a new history begins";

// A damaged history: the commands that meet the damage, and the recorder, name the remedy, and
// the file is never changed.
TEST(History, ADamagedHistoryNamesTheRemedy) {
  ScratchDirectory scratch("partshare-damaged");
  // Enough calculations are recorded to fill many pages, so the damage can hit the latest ones
  // while earlier ones and the file's structure stay readable.
  for (int k = 0; k < 300; ++k) RecordCalculation(OneDoctor("SOLO"));
  testing::DamageLatestCalculations(kHistoryFile);
  const std::string bytes = scratch.Read(kHistoryFile);
  // show asks for number 300 because the damage lies in the latest calculations; an early number
  // need not meet it. Standard output is not compared, as lines may have been written before the
  // damaged part was reached.
  for (const std::vector<std::string_view>& args :
       std::vector<std::vector<std::string_view>>{{"history"}, {"show", "300"}, {"export"}}) {
    const Ran ran = RunCommand(args);
    EXPECT_EQ(ran.status, 1) << args[0];
    EXPECT_EQ(ran.err, std::string("partshare: ") + kDamaged + "\n") << args[0];
  }
  try {
    RecordCalculation(OneDoctor("SOLO"));
    ADD_FAILURE() << "recorded into a damaged history";
  } catch (const HistoryError& failure) {
    EXPECT_EQ(failure.kind(), HistoryError::Kind::kDamaged);
    EXPECT_EQ(failure.what(), std::string(kDamaged));
  }
  EXPECT_EQ(scratch.Read(kHistoryFile), bytes);
}

// The way to save what a damaged history still holds, as the README shows it and the manual
// page with it, run: the program reads the new file and records into it.
std::string RescueCommands() {
  std::ifstream readme(PARTSHARE_SOURCE_DIR "/README.md");
  const std::string text{std::istreambuf_iterator<char>(readme), {}};
  // Each search starts where the one before it ended, so the block found is the first shell block
  // after the heading, and its end is the first fence after that.
  const std::size_t paragraph = text.find("**A damaged history**");
  const std::size_t begin = text.find("```sh\n", paragraph);
  const std::size_t end = text.find("```\n", begin + 6);
  // All three positions have to be tested. If `begin` is npos, begin + 6 wraps round to 5, and the
  // last search may well find some unrelated fence. An empty string is how the caller learns that
  // the commands are not there.
  if (paragraph == std::string::npos || begin == std::string::npos || end == std::string::npos)
    return "";
  return text.substr(begin + 6, end - begin - 6);
}

// The documented commands are run exactly as written, after a check that README and manual page
// agree on them. What is recovered must be an unbroken run of whole calculations from number 1,
// and recording must carry on after it.
TEST(History, WhatADamagedHistoryStillHoldsIsSavedIntoANewOne) {
  const std::string commands = RescueCommands();
  ASSERT_NE(commands, "") << "no commands in the README";
  {
    std::ifstream page(PARTSHARE_SOURCE_DIR "/partshare.1");
    std::string roff{std::istreambuf_iterator<char>(page), {}}, shown;
    // The page's roff escapes are undone so that its text can be compared with the README's: \(aq
    // is an apostrophe and \- a hyphen. The index moves on by one less than the escape's length,
    // because the loop adds the last step.
    for (std::size_t at = 0; at < roff.size(); ++at) {
      if (roff.compare(at, 4, "\\(aq") == 0) {
        shown += '\'';
        at += 3;
      } else if (roff.compare(at, 2, "\\-") == 0) {
        shown += '-';
        at += 1;
      } else {
        shown += roff[at];
      }
    }
    // The commands already end with a line break, so the closing macro must follow at the start of
    // a line. Including both macros in the search means that the example holds these commands and
    // nothing more.
    EXPECT_NE(shown.find(".EX\n" + commands + ".EE\n"), std::string::npos)
        << "the manual page shows other commands";
  }
  if (std::system("command -v sqlite3 >/dev/null") != 0) {
    const char* ci = std::getenv("CI");
    // On the build server a missing sqlite3 fails the test, because a skip there could go
    // unnoticed and the commands would no longer be tested anywhere.
    if (ci != nullptr && std::string_view(ci) == "true") FAIL() << "sqlite3 is not installed";
    GTEST_SKIP() << "sqlite3 is not installed (scripts/install-deps installs it)";
  }
  ScratchDirectory scratch("partshare-rescue");
  for (int k = 0; k < 300; ++k) RecordCalculation(OneDoctor("SOLO"));
  testing::DamageLatestCalculations(kHistoryFile);
  const std::string damaged = scratch.Read(kHistoryFile);
  ASSERT_EQ(RunCommand({"history"}).status, 1);

  // The shell runs in the scratch directory, where the commands find the damaged file under its
  // usual name. They have to set it aside as parthist-damaged.db and leave a new history in its
  // place.
  ASSERT_EQ(std::system(commands.c_str()), 0) << commands;
  EXPECT_EQ(scratch.Read("parthist-damaged.db"), damaged) << "the damaged file is kept as it was";

  // The calculations before the damaged page, whole, numbered as they were.
  HistoryReader rescued;
  const std::int64_t kept = rescued.LastNumber();
  // How many calculations survive depends on where the damage begins, so only bounds are given.
  // The upper one makes sure that something was in fact lost.
  EXPECT_GT(kept, 200);
  EXPECT_LT(kept, 300);
  std::int64_t count = 0;
  rescued.ForEachCalculation(1, INT64_MAX, [&](const CalculationRecord& record) {
    // Counting inside the comparison demands the numbers 1, 2, 3 and so on without a gap, so a
    // calculation dropped from the middle would show.
    EXPECT_EQ(record.Number, ++count);
    EXPECT_EQ(record.Settings.DoctorNames[1], "SOLO");
  });
  EXPECT_EQ(count, kept);
  const Ran listed = RunCommand({"history"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // The next calculation follows on, whole, with none of a lost calculation's rows.
  CalculationRecord next = OneDoctor("NEXT");
  next.Payments = NumberedList<double>(1, 1234.5);
  // The new calculation takes over the number of the first one lost. Rows of that lost calculation
  // surviving in another table would clash with the new rows or mix with them, which the name and
  // payment checked below would reveal.
  ASSERT_EQ(RecordCalculation(next), kept + 1);
  std::vector<CalculationRecord> read;
  HistoryReader().ForEachCalculation(
      kept + 1, kept + 1, [&](const CalculationRecord& record) { read.push_back(record); });
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].Settings.DoctorNames[1], "NEXT");
  EXPECT_EQ(read[0].Payments[1], 1234.5);
  EXPECT_EQ(RunCommand({"show", std::to_string(kept + 1)}).status, 0);
}

// What another program put into the file is told, never obeyed or aborted on: an amount that
// is not a number, and control characters in a date.
TEST(History, WhatTheFileHoldsIsNeverWrittenRawNorAbortedOn) {
  ScratchDirectory scratch("partshare-hostile-rows");
  const CalculationRecord record = OneDoctor("SOLO");
  RecordCalculation(record);
  RecordCalculation(record);
  {
    Database db(kHistoryFile);
    // The date gets two escape characters, a bell and a comma. The control characters test what
    // reaches the output; the comma tests that the export quotes a field which normally needs no
    // quotes.
    db.Execute(
        "UPDATE calculation SET recorded_at = '2026-01-31T17:00:00Z\x1b]0;x\x07,' || char(27) "
        "WHERE number = 1");
    db.Execute("UPDATE calculation SET total_payments = 1e999 WHERE number = 2");
  }
  // The list meets the infinite amount of calculation 2, hence status 1 in both forms. Calculation
  // 1 comes before it and may already have been written by then, so the output is searched for the
  // escape character as well.
  for (const bool terminal : {false, true}) {
    const Ran listed = RunCommand({"history"}, nullptr, terminal);
    EXPECT_EQ(listed.status, 1) << listed.out;
    EXPECT_NE(listed.err.find("parthist.db is damaged"), std::string::npos) << listed.err;
    EXPECT_EQ(listed.out.find('\x1b'), std::string::npos) << listed.out;
  }
  const Ran shown = RunCommand({"show", "2"});
  EXPECT_EQ(shown.status, 1);
  EXPECT_NE(shown.err.find("parthist.db is damaged"), std::string::npos) << shown.err;
  // Naming calculation 1 alone keeps the export away from the bad amount in the other one, so it
  // succeeds although the file holds damage elsewhere.
  const Ran exported = RunCommand({"export", "1"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out.find('\x1b'), std::string::npos) << exported.out;
  const auto rows = ParseCsv(exported.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].size(), rows[0].size()) << "the comma in the date split the row";
}

// A history as the first version of the program made it, holding one calculation: the first
// schema's statements as that version wrote them (the engine keeps their text, which a file of
// the program's must match).
void WriteFirstSchemaFile() {
  // Mode x refuses to open a file that already exists, so this cannot alter a history made
  // earlier. SQLite takes the empty file for a new database. The assertion after it leaves only
  // this function, not the calling test.
  std::FILE* file = std::fopen(kHistoryFile, "wx");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  Database db(kHistoryFile);
  // The layout of these statements is part of the data: SQLite stores the text of a CREATE TABLE
  // as given, so even re-indenting it would make another schema. The amounts agree with each
  // other: salaries 2000 + 3000 = 5000, payments 6000 + 14000 = 20000, profits 2000 + 8000 =
  // 10000.
  db.Execute(R"sql(
PRAGMA application_id = 1886611556;
CREATE TABLE calculation (
  number INTEGER PRIMARY KEY,
  recorded_at TEXT NOT NULL,
  kind TEXT NOT NULL,
  report_label TEXT NOT NULL,
  doctor_count INTEGER NOT NULL,
  equal_share_percent REAL NOT NULL,
  total_payments REAL NOT NULL,
  adjusted_expenses REAL NOT NULL,
  total_profit REAL NOT NULL,
  program_version TEXT NOT NULL
);
CREATE TABLE period (
  calculation INTEGER NOT NULL REFERENCES calculation (number),
  period INTEGER NOT NULL,
  heading TEXT NOT NULL,
  total_expenses REAL NOT NULL,
  salary_total REAL NOT NULL,
  bonus_payments REAL NOT NULL,
  patient_refunds REAL NOT NULL,
  other_deductible_expenses REAL NOT NULL,
  adjusted_expenses REAL NOT NULL,
  PRIMARY KEY (calculation, period)
) WITHOUT ROWID;
CREATE TABLE salary (
  calculation INTEGER NOT NULL REFERENCES calculation (number),
  period INTEGER NOT NULL,
  doctor INTEGER NOT NULL,
  salary REAL NOT NULL,
  PRIMARY KEY (calculation, period, doctor)
) WITHOUT ROWID;
CREATE TABLE doctor (
  calculation INTEGER NOT NULL REFERENCES calculation (number),
  doctor INTEGER NOT NULL,
  name TEXT NOT NULL,
  payments REAL NOT NULL,
  expense_share REAL NOT NULL,
  profit REAL NOT NULL,
  profit_share REAL NOT NULL,
  PRIMARY KEY (calculation, doctor)
) WITHOUT ROWID;
INSERT INTO calculation VALUES (1, '2026-01-31T17:00:00Z', 'monthly', 'JANUARY', 2, 50,
  20000, 10000, 10000, '1.0.0');
INSERT INTO period VALUES (1, 0, 'JANUARY', 10000, 5000, 0, 0, 0, 10000);
INSERT INTO salary VALUES (1, 0, 1, 2000), (1, 0, 2, 3000);
INSERT INTO doctor VALUES (1, 1, 'Müller', 6000, 4000, 2000, 2000),
  (1, 2, 'Smith', 14000, 6000, 8000, 8000);
PRAGMA user_version = 1;
)sql");
}

// A file of the first schema stays readable by every later version of the program.
TEST(History, AFileOfTheFirstSchemaIsRead) {
  ScratchDirectory scratch("partshare-schema-1");
  WriteFirstSchemaFile();
  const Ran shown = RunCommand({"show", "1"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("RESULTS FOR JANUARY\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Dr. Müller\n    SHARE OF EXPENSES"), std::string::npos);
  const auto rows = ParseCsv(RunCommand({"export"}).out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][5], "Smith");
  EXPECT_EQ(rows[2][7], "3000.00");
  // The first schema has no column for the period. It is derived from the label JANUARY and the
  // recording date, 31 January 2026, which together give 2026-01.
  EXPECT_EQ(rows[2][22], "2026-01") << "worked out on reading";
  // Each call opens a connection of its own and closes it on return, so the check leaves nothing
  // open that could hinder the recording that follows.
  const auto user_version = [] {
    Database db(kHistoryFile);
    Statement version(db, "PRAGMA user_version");
    return version.Step() ? version.Integer(0) : -1;
  };
  EXPECT_EQ(user_version(), 1) << "a reader never writes";
  // A calculation recorded into it follows on.
  CalculationRecord next;
  next.Settings.DoctorCount = 1;
  next.Settings.DoctorNames = {"SOLO"};
  EXPECT_EQ(RecordCalculation(next), 2);
  // Recording, unlike reading, brings the file up to the present schema. The next check reads
  // calculation 1 again to see that its period came through that change unaltered.
  EXPECT_EQ(user_version(), kHistorySchemaVersion);
  EXPECT_EQ(ParseCsv(RunCommand({"export", "1"}).out).at(2).at(22), "2026-01");
}

// A history whose schema another program changed runs none of its code: every command and
// the recorder refuse it with one message, and the file stays as it was. Each change is made
// to a file of each schema the program reads, as the program made it.
TEST(History, ASchemaChangedByAnotherProgramIsRefusedAndNeverRun) {
  // Each entry pairs a statement with the part of the message it must cause. They cover objects
  // added, a table replaced by a view, a table altered and a table missing. The trigger's name
  // holds an escape character, which the message must show as a question mark.
  const struct {
    const char* sql;
    const char* what;
  } kChanges[] = {
      // At the next calculation recorded it would delete the doctors of all earlier ones.
      {"CREATE TRIGGER \"wipe\x1b[2J\" AFTER INSERT ON calculation BEGIN DELETE FROM doctor "
       "WHERE calculation < new.number; END",
       "it holds a trigger of another program: wipe?[2J"},
      // A view without end in place of a table.
      {"DROP TABLE doctor; CREATE VIEW doctor (calculation, doctor, name, payments, "
       "expense_share, profit, profit_share) AS WITH RECURSIVE n (k) AS (SELECT 1 UNION ALL "
       "SELECT k + 1 FROM n) SELECT 1, k, 'X', 0, 0, 0, 0 FROM n",
       "it holds a view of another program: doctor"},
      {"CREATE VIEW profits AS SELECT sum(total_profit) FROM calculation",
       "it holds a view of another program: profits"},
      {"CREATE INDEX by_name ON doctor (name)", "it holds an index of another program: by_name"},
      {"CREATE TABLE notes (x)", "it holds a table of another program: notes"},
      {"ALTER TABLE doctor ADD COLUMN note TEXT CHECK (length(note) < 9)",
       "its table doctor was changed by another program"},
      {"DROP TABLE salary", "its table salary is missing"},
  };
  for (const int version : {1, 2}) {
    for (const auto& change : kChanges) {
      SCOPED_TRACE(::testing::Message() << "schema " << version << ": " << change.sql);
      // The directory is made anew for each change, so one alteration cannot be mistaken for the
      // effect of another.
      ScratchDirectory scratch("partshare-foreign-schema");
      if (version == 1) {
        WriteFirstSchemaFile();
      } else {
        RecordCalculation(OneDoctor("FIRST"));
        RecordCalculation(OneDoctor("SECOND"));
      }
      {
        Database db(kHistoryFile);
        db.Execute(change.sql);
      }
      // The file is read after the foreign change, with the connection that made it closed, so
      // this is the state that the commands must leave untouched.
      const std::string bytes = scratch.Read(kHistoryFile);
      const std::string refused =
          std::string("parthist.db is not a history file of this program (") + change.what + ")";
      FaultyPrinterDevice device({});
      // The commands that write, period and void, are in the list alongside those that read. A
      // trigger in particular would run only on a write, so reading commands alone would not show
      // that it is kept from running.
      for (const std::vector<std::string_view>& args :
           std::vector<std::vector<std::string_view>>{{"history"},
                                                      {"show", "1"},
                                                      {"print", "1"},
                                                      {"export"},
                                                      {"totals"},
                                                      {"period", "1", "2026-02"},
                                                      {"void", "1"}}) {
        const Ran ran = RunCommand(args, &device);
        EXPECT_EQ(ran.status, 1) << args[0];
        EXPECT_EQ(ran.err, "partshare: " + refused + "\n") << args[0];
        EXPECT_EQ(ran.out, "") << args[0];
      }
      EXPECT_TRUE(device.lines().empty());
      try {
        RecordCalculation(OneDoctor("NEXT"));
        ADD_FAILURE() << "recorded";
      } catch (const HistoryError& failure) {
        EXPECT_EQ(failure.kind(), HistoryError::Kind::kForeign);
        EXPECT_EQ(failure.what(), refused);
      }
      EXPECT_EQ(scratch.Read(kHistoryFile), bytes);
    }
  }
}

// --- The books: periods, void, choosing and totals over a year ----------------------------

namespace books {

using testing::Noon;

// A calculation of `names`' practice whose amounts have awkward cents.
CalculationRecord Calculation(CalculationKind kind, const std::string& label, int k,
                              const NumberedList<std::string>& names) {
  // The argument k shifts each amount a little, so that no two calculations of the year are alike
  // and a total taken over the wrong ones does not come out right by chance.
  const int n = names.count();
  CalculationRecord r;
  r.Entered.Kind = kind;
  r.Settings.DoctorCount = static_cast<std::int16_t>(n);
  r.Settings.EqualSharePercent = 40;
  r.Settings.DoctorNames = names;
  r.Entered.Figures.Salaries = NumberedList<double>(n, 0.0);
  r.Payments = NumberedList<double>(n, 0.0);
  // Amounts that are halves of a cent, or have no short binary form.
  constexpr double kAwkward[] = {0.125, 2.675, 1.005, 0.1 + 0.2, 1e6 / 7, 900000};
  // Doctors are numbered from 1. For k = 1 and doctor 1 the salary is 3000 + 17.255 + 1 =
  // 3018.255, and the payment is 10000 + 1234.567 + 111.11 plus entry (1 + 1) % 6 = 2, which is
  // 1.005, making 11346.682.
  for (int i = 1; i <= n; ++i) {
    r.Entered.Figures.Salaries.at(i) = 3000 + 17.255 * i + k;
    r.Payments.at(i) = 10000 + 1234.567 * i + 111.11 * k + kAwkward[(k + i) % 6];
  }
  double salary_total = 0;
  for (double s : r.Entered.Figures.Salaries) salary_total += s;
  r.Entered.Figures.SalaryTotal = salary_total;
  r.Entered.Figures.TotalExpenses = 25000.3 + 10.01 * k;
  r.Entered.Figures.AdjustedExpenses = 24000.7 + 10.01 * k;
  // The results are computed from the same figures that are stored as entered, so the record is
  // consistent in itself, as one made by the screens would be.
  r.Results = ComputePeriodResults(40, r.Entered.Figures.AdjustedExpenses, salary_total,
                                   r.Entered.Figures.Salaries, r.Payments);
  r.Results.ReportLabel = label;
  return r;
}

// A quarter entered month by month from `first` (1 to 12), or as its totals when `first` is
// given only as the beginning month.
CalculationRecord Quarter(int first, bool by_months, int k,
                          const NumberedList<std::string>& names) {
  CalculationRecord r = Calculation(CalculationKind::kQuarterly, "Quarter", k, names);
  r.Entered.BeginningMonth = first;
  // Entered by months, the quarter has three headings to be recognised by. The index wraps at the
  // end of the year: a first month of 11 would give November, December and January. Entered as
  // totals, it has one heading without a month, and only the beginning month tells when it starts.
  if (by_months) {
    for (int m = 0; m < 3; ++m)
      r.Entered.Periods.push_back({std::string(kMonthNames[(first - 1 + m) % 12]), {}});
  } else {
    r.Entered.Periods.push_back({"QUARTER", r.Entered.Figures});
  }
  return r;
}

// The two practices share ADAMS in first place but differ in the second, and only the later one
// has a third. That is what lets the totals show a position held by two doctors and one that
// exists in part of the calculations only.
const NumberedList<std::string> kTwo = {"ADAMS", "BAKER"};
const NumberedList<std::string> kThree = {"ADAMS", "CLARK", "DAVIS"};

// A year of calculations as a practice makes them: twelve months, each computed early in
// the next; four quarters, two month by month and two as totals; the year; then a set-up
// change and the next year's first calculations, February's redone (19 is voided by the
// tests), a quarter beginning in November, and one whose label names no period.
const char* const kPeriods[] = {
    "2026-01", "2026-02", "2026-03", "2026-04", "2026-05",          "2026-06", "2026-07", "2026-08",
    "2026-09", "2026-10", "2026-11", "2026-12", "2026-Q1",          "2026-Q2", "2026-Q3", "2026-Q4",
    "2026",    "2027-01", "2027-02", "2027-02", "2026-11..2027-01", "unknown"};

// The order of the calls fixes the numbers: twelve months are 1 to 12, the quarters 13 to 16, the
// year 17, and the later ones 18 to 22. The tests and kPeriods refer to these numbers, so a new
// calculation can only be added at the end.
void RecordTheYear() {
  int k = 0;
  for (int m = 1; m <= 12; ++m) {
    // December is treated apart because m + 1 would be month 13. Its label has no year either:
    // recorded on 4 January 2027, it must be taken for December 2026.
    const std::time_t at = m == 12 ? Noon(2027, 1, 4) : Noon(2026, m + 1, 3);
    RecordCalculation(
        Calculation(CalculationKind::kMonthly, std::string(kMonthNames[m - 1]), ++k, kTwo),
        kHistoryFile, at);
  }
  RecordCalculation(Quarter(1, true, ++k, kTwo), kHistoryFile, Noon(2026, 4, 5));
  RecordCalculation(Quarter(4, false, ++k, kTwo), kHistoryFile, Noon(2026, 7, 5));
  RecordCalculation(Quarter(7, true, ++k, kTwo), kHistoryFile, Noon(2026, 10, 5));
  RecordCalculation(Quarter(10, false, ++k, kTwo), kHistoryFile, Noon(2027, 1, 5));
  RecordCalculation(Calculation(CalculationKind::kYearly, "Year 2026", ++k, kTwo), kHistoryFile,
                    Noon(2027, 1, 10));
  RecordCalculation(Calculation(CalculationKind::kMonthly, "JANUARY", ++k, kThree), kHistoryFile,
                    Noon(2027, 2, 3));
  RecordCalculation(Calculation(CalculationKind::kMonthly, "FEBRUARY", ++k, kThree), kHistoryFile,
                    Noon(2027, 3, 2));
  // This label carries its year, unlike the one before it, and must lead to the same period. It is
  // the redone calculation that stands once 19 is void.
  RecordCalculation(Calculation(CalculationKind::kMonthly, "February 2027", ++k, kThree),
                    kHistoryFile, Noon(2027, 3, 3));
  // Beginning in November and recorded in February 2027, this quarter covers 2026-11 to 2027-01
  // and so crosses the turn of the year.
  RecordCalculation(Quarter(11, false, ++k, kThree), kHistoryFile, Noon(2027, 2, 5));
  RecordCalculation(Calculation(CalculationKind::kMonthly, "SPECIAL RUN", ++k, kTwo), kHistoryFile,
                    Noon(2026, 6, 15));
}

std::vector<std::string> Split(const std::string& line, char between) {
  // Starting with one empty field means that n separators give n + 1 fields, so an empty last
  // field is kept. The void mark of a calculation that stands is such a field.
  std::vector<std::string> fields(1);
  for (char ch : line) {
    if (ch == between) {
      fields.emplace_back();
    } else {
      fields.back() += ch;
    }
  }
  return fields;
}

std::vector<std::vector<std::string>> Lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  // An empty text gives no lines and passes the check at the end, which the choices that match
  // nothing rely on. Text without tabs gives one field per line, so terminal output can be
  // measured through field 0.
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(Split(text.substr(at, end - at), '\t'));
  EXPECT_EQ(at, text.size()) << "the last line ends";
  return lines;
}

// The numbers the tab-separated list gives.
std::vector<int> Listed(std::vector<std::string_view> args) {
  // The command's name is put in front of the copy of the arguments. The list is asked for as if
  // piped, so there is no heading line and the first field of each line is a number.
  args.insert(args.begin(), "history");
  const Ran ran = RunCommand(args);
  EXPECT_EQ(ran.status, 0) << ran.err;
  std::vector<int> numbers;
  for (const auto& line : Lines(ran.out)) numbers.push_back(std::stoi(line.at(0)));
  return numbers;
}

// An amount to the cent as the screens show it, without the dollar sign and grouping.
std::string AsOnTheScreens(double value) {
  // The pattern pads the number with blanks on the left, which are removed. An amount such as
  // -0.004 would come out as -0.00; it is given without the sign, and the exports are held to the
  // same rule.
  std::string text = FormatWithPattern("##################.##", value);
  text.erase(0, text.find_first_not_of(' '));
  return text == "-0.00" ? "0.00" : text;
}

// The characters of a UTF-8 text.
std::size_t Width(const std::string& utf8) {
  // Bytes of the form 10xxxxxx continue a character in UTF-8 and are not counted, so ü, stored as
  // C3 BC, counts once.
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  }));
}

// Whether `text` holds a number in exponent form.
bool HasExponent(const std::string& text) {
  // An e counts only between a digit and a digit or sign, so 5e-324 is found while the words of a
  // heading are not. The loop leaves out the first and last characters because both neighbours are
  // looked at.
  for (std::size_t k = 1; k + 1 < text.size(); ++k) {
    if ((text[k] == 'e' || text[k] == 'E') && text[k - 1] >= '0' && text[k - 1] <= '9' &&
        (text[k + 1] == '+' || text[k + 1] == '-' || (text[k + 1] >= '0' && text[k + 1] <= '9')))
      return true;
  }
  return false;
}

TEST(Books, EachCalculationHasItsPeriodAndTheChoicesTakeWhatLiesWithin) {
  ScratchDirectory scratch("partshare-books");
  RecordTheYear();
  ASSERT_EQ(RunCommand({"void", "19", "payments", "mistyped"}).status, 0);

  const auto listed = Lines(RunCommand({"history"}).out);
  // The sizes are compared first because the loop uses the same index for the list and for the
  // expected periods.
  ASSERT_EQ(listed.size(), std::size(kPeriods));
  for (std::size_t k = 0; k < listed.size(); ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_EQ(listed[k].size(), 9u);
    EXPECT_EQ(listed[k][7], kPeriods[k]);
    EXPECT_EQ(listed[k][8], k + 1 == 19 ? "void" : "");
  }

  using Numbers = std::vector<int>;
  // A calculation is taken if its whole period lies in the months chosen: 2026-Q4 takes 10, 11, 12
  // and quarter 16, but not year 17. The list keeps void ones, so 19 appears. Numbers given along
  // with a period are narrowed by it, which is why 5 is dropped in the case for 2027.
  const struct {
    std::vector<std::string_view> args;
    Numbers numbers;
  } cases[] = {
      // A calculation of no known period counts in its recording month.
      {{"--period", "2026", "--kind", "monthly"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 22}},
      {{"--period", "2026-Q4"}, {10, 11, 12, 16}},
      // A quarter beginning in November counts in the year of its first month.
      {{"--kind", "quarterly", "--period", "2026"}, {13, 14, 15, 16, 21}},
      {{"--kind", "quarterly", "--period", "2027"}, {}},
      {{"--from", "2026-11", "--to", "2027-01"}, {11, 12, 18, 21}},
      {{"--from=2027-01"}, {18, 19, 20}},
      {{"--to", "2026-Q1", "--kind=quarterly"}, {13}},
      {{"--kind", "yearly"}, {17}},
      {{"--period", "2026-06"}, {6, 22}},
      {{"--period", "2027-02"}, {19, 20}},
      {{"--period", "2027", "19", "20", "5"}, {19, 20}},
      {{"3", "1"}, {1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(Listed(c.args), c.numbers);
  }

  // The exports leave the void calculation out, unless all are asked for.
  const auto february = ParseCsv(RunCommand({"export", "--period", "2027-02"}).out);
  // A heading and the three doctors of calculation 20. With --all the three rows of the void
  // calculation 19 come first, and two more columns follow the period, for the time of the void
  // and its reason.
  ASSERT_EQ(february.size(), 4u);
  EXPECT_EQ(february[1][0], "20");
  EXPECT_EQ(february[1].back(), "2027-02");
  const auto all = ParseCsv(RunCommand({"export", "--period", "2027-02", "--all"}).out);
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0].size(), 25u);
  EXPECT_EQ(all[0][23], "void");
  EXPECT_EQ(all[1][0], "19");
  EXPECT_FALSE(all[1][23].empty());
  EXPECT_EQ(all[1][24], "payments mistyped");
  EXPECT_EQ(all[4][0], "20");
  EXPECT_EQ(all[4][23], "");
  const Json json =
      JsonReader(RunCommand({"export", "--format", "json", "--all", "19", "20"}).out).Document();
  EXPECT_EQ(json["calculations"][0]["Void"]["Reason"].text, "payments mistyped");
  // With --all the field is present for a calculation that stands too, and is null there; without
  // the option it is left out altogether.
  EXPECT_EQ(json["calculations"][1]["Void"].type, Json::kNull);
  // A period not known: null, and an empty field.
  EXPECT_EQ(JsonReader(RunCommand({"export", "--format", "json", "22"}).out)
                .Document()["calculations"][0]["Period"]
                .type,
            Json::kNull);
  EXPECT_EQ(ParseCsv(RunCommand({"export", "22"}).out).at(1).at(22), "");
  const Json standing =
      JsonReader(RunCommand({"export", "--format", "json", "--kind", "monthly"}).out).Document();
  // The sixteen are the twelve months of 2026, numbers 18 to 20 and the one whose label names no
  // period; 19 is left out as void.
  EXPECT_EQ(standing["calculations"].items.size(), 15u) << "16 monthly ones, one void";

  // show and print say it is void, on the report's first line.
  const Ran shown = RunCommand({"show", "19"});
  EXPECT_EQ(shown.out.substr(0, shown.out.find('\n')),
            "VOID (" + all[1][23] + "): payments mistyped");
  FaultyPrinterDevice device({});
  ASSERT_EQ(RunCommand({"print", "19"}, &device).status, 0);
  EXPECT_EQ(device.lines().at(0), "VOID (" + all[1][23] + "): payments mistyped\r\n");
}

// The sums are worked out again from the stored records and compared without tolerance, then the
// forms to the cent are held against the exact ones. The last part runs a range of commands to
// look at the form of their output.
TEST(Books, TotalsAreTheSumsOfTheCalculationsChosenAndAmountsAreInCents) {
  ScratchDirectory scratch("partshare-totals");
  RecordTheYear();
  ASSERT_EQ(RunCommand({"void", "19"}).status, 0);
  std::vector<CalculationRecord> kept;
  // The upper limit is simply larger than the last number. Void calculations must be read here
  // too, since below a calculation is found at the position of its number less one.
  HistoryReader().ForEachCalculation(1, 99, [&](const CalculationRecord& r) { kept.push_back(r); });

  const struct {
    std::vector<std::string_view> args;
    const char* kind;
    std::vector<int> numbers;
    const char* periods;
  } cases[] = {
      {{"--kind", "monthly", "--period", "2026"},
       "monthly",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 22},
       "2026-01..2026-12, 1 of no known period"},
      {{"--kind", "quarterly", "--period", "2026"},
       "quarterly",
       {13, 14, 15, 16, 21},
       "2026-Q1, 2026-Q2, 2026-Q3, 2026-Q4, 2026-11..2027-01"},
      {{"--kind", "monthly", "--from", "2027-01"}, "monthly", {18, 20}, "2027-01, 2027-02"},
      {{"--kind", "monthly"}, "monthly", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 18, 20, 22}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string_view> args = c.args;
    args.insert(args.begin(), {"totals", "--exact"});
    const Ran ran = RunCommand(args);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const auto lines = Lines(ran.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], Split("kind\tdoctor\tnames\tcalculations\tperiods\tpayments\texpense_"
                              "share\tprofit\tprofit_share\treaching_past",
                              '\t'));
    // The sums, in the order of the calculations, as the command adds them.
    std::map<int, std::array<double, 4>> sums;
    std::map<int, std::vector<std::string>> names;
    std::map<int, int> counts;
    std::array<double, 4> practice{};
    // The order of adding matters, as sums of doubles depend on it in their last digits and the
    // comparison below is exact. The numbers in the table are therefore in the order in which the
    // command goes through the history.
    for (int number : c.numbers) {
      const CalculationRecord& r = kept.at(static_cast<std::size_t>(number - 1));
      // Three of the practice's totals come from the calculation's own totals; the fourth is added
      // up from the doctors' profit shares in the inner loop.
      practice[0] += r.Results.TotalPayments;
      practice[1] += r.Results.AdjustedExpenses;
      practice[2] += r.Results.TotalProfit;
      for (int i = 1; i <= r.Settings.DoctorCount; ++i) {
        auto& s = sums[i];
        s[0] += r.Payments[i];
        s[1] += r.Results.ExpenseShare[i];
        s[2] += r.Results.Profit[i];
        s[3] += r.Results.ProfitShare[i];
        practice[3] += r.Results.ProfitShare[i];
        ++counts[i];
        auto& n = names[i];
        // A name is added only when it is new for this position, so twelve months of the same
        // doctor give it once, and the names stay in the order in which they first appear.
        if (std::find(n.begin(), n.end(), r.Settings.DoctorNames[i]) == n.end())
          n.push_back(r.Settings.DoctorNames[i]);
      }
    }
    // A heading, one line for each position that occurs and the line for the practice. The map's
    // keys run from 1 without a gap, so line k belongs to doctor k.
    ASSERT_EQ(lines.size(), 1 + sums.size() + 1) << ran.out;
    for (std::size_t k = 1; k < lines.size(); ++k) {
      const auto& line = lines[k];
      EXPECT_EQ(line[0], c.kind);
      if (*c.periods) {
        EXPECT_EQ(line[4], c.periods);
      }
      const bool total = k + 1 == lines.size();
      const std::array<double, 4>& expected = total ? practice : sums.at(static_cast<int>(k));
      if (total) {
        EXPECT_EQ(line[1], "total");
        EXPECT_EQ(line[3], std::to_string(c.numbers.size()));
      } else {
        EXPECT_EQ(line[1], std::to_string(k));
        std::string joined;
        for (const std::string& name : names.at(static_cast<int>(k)))
          joined += (joined.empty() ? "" : " / ") + name;
        EXPECT_EQ(line[2], joined);
        // The count is per position: over all monthly calculations positions 1 and 2 have fifteen,
        // while position 3 has only two, numbers 18 and 20.
        EXPECT_EQ(line[3], std::to_string(counts.at(static_cast<int>(k))));
      }
      for (std::size_t f = 0; f < 4; ++f) EXPECT_EQ(Double(line[5 + f]), expected[f]) << f;
    }
  }
  // A position whose doctor changed is named by all its names, in order.
  const auto monthly = Lines(RunCommand({"totals", "--kind", "monthly"}).out);
  EXPECT_EQ(monthly.at(2).at(2), "BAKER / CLARK");
  EXPECT_EQ(monthly.at(3).at(2), "DAVIS");
  // The quarter that reaches past the months chosen is said.
  const auto quarters = Lines(RunCommand({"totals", "--period", "2026", "--kind=quarterly"}).out);
  // Quarter 21 counts in 2026 by its first month although it ends in January 2027, so its number
  // and period are given in the last column.
  EXPECT_EQ(quarters.at(1).at(9), "21 (2026-11..2027-01)");
  // Each kind apart, never summed together.
  const auto kinds = Lines(RunCommand({"totals", "--period", "2026"}).out);
  std::vector<std::string> totals_of;
  for (const auto& line : kinds)
    if (line.at(1) == "total") totals_of.push_back(line.at(0));
  EXPECT_EQ(totals_of, (std::vector<std::string>{"monthly", "quarterly", "yearly"}));

  // Every amount exported reads back, to the cent, as the screens show it.
  const auto exact = ParseCsv(RunCommand({"export", "--all", "--exact"}).out);
  const auto cents = ParseCsv(RunCommand({"export", "--all"}).out);
  ASSERT_EQ(exact.size(), cents.size());
  int amounts = 0;
  for (std::size_t row = 1; row < exact.size(); ++row) {
    for (std::size_t col = 0; col < exact[0].size(); ++col) {
      const std::string& name = exact[0][col];
      // These columns hold no amounts, and their text must be the same in both forms. The first
      // six are the ones that identify the calculation and the doctor.
      if (name == "percent_of_expenses" || name == "equal_share_percent" || col < 6 ||
          name == "doctor_count" || name == "period" || name == "void" || name == "void_reason") {
        EXPECT_EQ(cents[row][col], exact[row][col]) << name;
        continue;
      }
      EXPECT_EQ(cents[row][col], AsOnTheScreens(Double(exact[row][col]))) << name;
      ++amounts;
    }
  }
  // This guards the loop above against passing with nothing compared, for example if headings were
  // renamed. The year gives 48 rows, from eighteen calculations of two doctors and four of three.
  EXPECT_GT(amounts, 500);
  // The totals' cents are those of the sums.
  const auto exact_sums = Lines(RunCommand({"totals", "--exact"}).out);
  // The sum is formed from the full amounts and rounded once at the end; adding amounts already
  // rounded to the cent could give a different figure.
  const auto cent_sums = Lines(RunCommand({"totals"}).out);
  ASSERT_EQ(exact_sums.size(), cent_sums.size());
  for (std::size_t k = 1; k < exact_sums.size(); ++k)
    for (std::size_t f = 5; f < 9; ++f)
      EXPECT_EQ(cent_sums[k][f], AsOnTheScreens(Double(exact_sums[k][f])));

  // No amount anywhere in exponent form, and every line on a terminal within 80 columns.
  const std::vector<std::vector<std::string_view>> commands = {
      {"history"},
      {"export"},
      {"export", "--exact", "--all"},
      {"export", "--format", "json"},
      {"export", "--format", "json", "--exact", "--all"},
      {"totals"},
      {"totals", "--exact"},
      {"totals", "--format", "csv"},
      {"totals", "--format", "json", "--exact"},
      {"show", "5"}};
  for (const auto& args : commands) {
    for (const bool terminal : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(args) + (terminal ? " on a terminal" : ""));
      const Ran ran = RunCommand(args, nullptr, terminal);
      EXPECT_EQ(ran.status, 0) << ran.err;
      EXPECT_FALSE(HasExponent(ran.out)) << ran.out;
      // The forms for other programs are lines of their own length.
      if (!terminal || args[0] == "export" || (args.size() > 1 && args[1] == "--format")) continue;
      // Terminal output has no tabs, so field 0 is the whole line. It is measured in characters,
      // as an accented letter takes more than one byte.
      for (const auto& line : Lines(ran.out)) EXPECT_LE(Width(line.at(0)), 80u) << line.at(0);
    }
  }
  const Json json = JsonReader(RunCommand({"totals", "--format", "json"}).out).Document();
  EXPECT_EQ(json["format"].number, 1);
  EXPECT_EQ(json["totals"][0]["Kind"].text, "monthly");
  EXPECT_EQ(json["totals"][0]["Doctors"][1]["Names"][1].text, "CLARK");
}

// The history's file as bytes, to see that a refusal left it as it was.
std::string FileBytes() {
  std::FILE* file = std::fopen(kHistoryFile, "rb");
  std::string bytes;
  // A missing file gives an empty string, the same as an empty file, so whether a file exists has
  // to be asked separately.
  if (!file) return bytes;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

// After a few accepted changes the file's bytes are kept, and each refused command must leave
// exactly those bytes. The later parts change the file again, so each takes a new copy to compare
// with.
TEST(Books, PeriodAndVoidRefuseWhatIsWrongAndLeaveTheFileAsItWas) {
  ScratchDirectory scratch("partshare-marks");
  // No history yet: nothing to mark, and no file made.
  EXPECT_EQ(RunCommand({"void", "1"}).status, 2);
  EXPECT_FALSE(std::filesystem::exists(kHistoryFile));
  RecordTheYear();

  EXPECT_EQ(RunCommand({"period", "22", "2026-06"}).status, 0);
  EXPECT_EQ(Lines(RunCommand({"history", "22"}).out).at(0).at(7), "2026-06");
  EXPECT_EQ(RunCommand({"period", "14", "2026-05..2026-07"}).status, 0) << "a quarter may "
                                                                           "begin in any month";
  EXPECT_EQ(Lines(RunCommand({"history", "14"}).out).at(0).at(7), "2026-05..2026-07");

  const std::string before = FileBytes();
  // The cases cover texts that are no period, such as one ending before it begins, and periods
  // that do not suit the kind. Twelve months from February are refused for a yearly calculation,
  // though a quarter may start in any month. Options that clash or belong to another command are
  // refused too.
  const struct {
    std::vector<std::string_view> args;
    int status;
    const char* message;
  } refused[] = {
      {{"period", "1", "2026-13"}, 2, "\"2026-13\" is not a period"},
      {{"period", "13", "2026-Q5"}, 2, "\"2026-Q5\" is not a period"},
      {{"period", "13", "2026-05..2026-03"}, 2, "\"2026-05..2026-03\" is not a period"},
      {{"period", "13", "2026-06"}, 2, "calculation 13 is quarterly: its period is three months"},
      {{"period", "1", "2026-Q1"}, 2, "calculation 1 is monthly: its period is a month"},
      {{"period", "17", "2026-02..2027-01"}, 2, "calculation 17 is yearly"},
      {{"period", "99", "2026-01"}, 2, "there is no calculation 99 in parthist.db"},
      {{"period", "1"}, 2, "period takes the number"},
      {{"period", "x", "2026"}, 2, "\"x\" is not the number of a calculation"},
      {{"void", "99", "why"}, 2, "there is no calculation 99 in parthist.db"},
      {{"void", "--undo", "3"}, 2, "calculation 3 is not void"},
      {{"void"}, 2, "void takes the number"},
      {{"history", "--kind", "weekly"}, 2, "unknown kind \"weekly\""},
      {{"totals", "--period", "2026-Q5"}, 2, "\"2026-Q5\" is not a period"},
      {{"export", "--period", "2026", "--from", "2026-01"}, 2, "exclude each other"},
      {{"history", "--from", "2027", "--to", "2026"}, 2, "--from 2027 comes after --to 2026"},
      {{"history", "--all"}, 2, "unknown option \"--all\""},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(::testing::PrintToString(r.args));
    const Ran ran = RunCommand(r.args);
    EXPECT_EQ(ran.status, r.status);
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(ran.err.starts_with("partshare: ")) << ran.err;
    // The expected text need only be part of the message, while the prefix and the single line end
    // are checked apart.
    EXPECT_NE(ran.err.find(r.message), std::string::npos) << ran.err;
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
    EXPECT_EQ(FileBytes(), before);
  }

  // A void is kept, refused twice, and taken back.
  EXPECT_EQ(RunCommand({"void", "3", "redone"}).status, 0);
  const std::string voided = FileBytes();
  const Ran again = RunCommand({"void", "3"});
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.err, "partshare: calculation 3 is void already\n");
  EXPECT_EQ(FileBytes(), voided);
  EXPECT_EQ(RunCommand({"void", "--undo", "3"}).status, 0);
  EXPECT_EQ(Lines(RunCommand({"history", "3"}).out).at(0).at(8), "");

  // A history held by another program past the wait, and one of a later schema: status 1.
  {
    // An immediate transaction takes the write lock at once, so the command below finds the file
    // held although nothing has been written. The transaction is declared after its connection and
    // so ends before the connection closes.
    Database holder(kHistoryFile);
    Transaction held(holder, Transaction::Mode::kImmediate);
    const std::string held_bytes = FileBytes();
    const Ran locked = RunCommand({"period", "1", "2026-02"});
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(std::count(locked.err.begin(), locked.err.end(), '\n'), 1) << locked.err;
    EXPECT_EQ(FileBytes(), held_bytes);
  }
  {
    Database db(kHistoryFile);
    // This comes last because the program refuses the file from here on, and nothing in the test
    // sets the version back.
    db.Execute("PRAGMA user_version = 99");
  }
  const std::string newer = FileBytes();
  for (const std::vector<std::string_view>& args :
       {std::vector<std::string_view>{"period", "1", "2026-02"}, {"void", "1"}}) {
    const Ran ran = RunCommand(args);
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("was written by a later version of the program"), std::string::npos)
        << ran.err;
    EXPECT_EQ(FileBytes(), newer);
  }
}

// The amounts are stored as payments, nine to a calculation, and the export is compared with the
// screens' own formatting one by one, so the two ways of rounding must agree in each case, not
// merely be close.
TEST(Books, EachAmountToTheCentIsTheScreensRoundingEvenAtItsEdges) {
  ScratchDirectory scratch("partshare-cents");
  const std::vector<double> kEdges = {0.005,
                                      -0.004,
                                      -0.005,
                                      9.995,
                                      999.995,
                                      0.125,
                                      2.675,
                                      1.005,
                                      -2.675,
                                      0.1 + 0.2,
                                      1e6 / 7,
                                      1e15 / 7,
                                      1e16,
                                      123456789012345.67,
                                      9.9999999999999982,
                                      -1e-300,
                                      5e-324};
  // The chosen edge cases come first, so their positions stay known: the last check looks up the
  // second of them, -0.004.
  std::vector<double> amounts = kEdges;
  // And amounts near half a cent, of every size up to the billions.
  std::mt19937_64 random(20270102);
  // The generator has a fixed seed, so an amount that fails comes up again in the next run and can
  // be looked into.
  for (int k = 0; k < 3000; ++k) {
    const double scale = std::pow(10.0, static_cast<double>(random() % 13));
    // This builds a whole number below the scale, adds some cents and then half a cent. With a
    // scale of 1000, a fraction of 0.123456 and 45 cents it gives 123 + 0.45 + 0.005 = 123.455.
    const double near = std::floor(static_cast<double>(random() % 1000000) / 1e6 * scale) +
                        static_cast<double>(random() % 100) / 100 + 0.005;
    // The shift is at most 1e-13 of the scale, so for a scale of 1000 no more than 1e-10. It puts
    // the amount just above or below the half cent, or leaves it there, which is where two ways of
    // rounding would part.
    const double off = (static_cast<double>(random() % 2001) - 1000) * 1e-16 * scale;
    amounts.push_back((random() % 2 ? -1 : 1) * (near + off));
  }
  CalculationRecord r;
  r.Settings.DoctorCount = 9;
  r.Settings.DoctorNames = NumberedList<std::string>(9, "DR");
  r.Entered.Figures.Salaries = NumberedList<double>(9, 0.0);
  r.Results = PeriodResults::ForDoctors(9);
  r.Payments = NumberedList<double>(9, 0.0);
  // The 17 edge cases and 3000 others make 3017 amounts, which takes 336 calculations. The last
  // holds two of them and seven zeros as filling. The same record is used again each time, with
  // only its payments replaced.
  for (std::size_t k = 0; k < amounts.size(); k += 9) {
    for (int i = 1; i <= 9; ++i)
      r.Payments.at(i) = k + i - 1 < amounts.size() ? amounts[k + i - 1] : 0.0;
    RecordCalculation(r);
  }
  const auto rows = ParseCsv(RunCommand({"export"}).out);
  // The division rounds up to whole calculations: (3017 + 8) / 9 = 336, and 336 calculations of
  // nine doctors with the heading make 3025 rows.
  ASSERT_EQ(rows.size(), 1 + 9 * ((amounts.size() + 8) / 9));
  for (std::size_t k = 0; k < amounts.size(); ++k) {
    SCOPED_TRACE(amounts[k]);
    // Rows follow the calculations by number and the doctors by position, so amount k stands in
    // row k + 1; column 6 holds the payments.
    EXPECT_EQ(rows[1 + k][6], AsOnTheScreens(amounts[k]));
  }
  EXPECT_EQ(rows[1 + 1][6], "0.00") << "no sign on an amount that rounds to nothing";
}

}  // namespace books

}  // namespace
}  // namespace partshare
