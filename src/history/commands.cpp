/*
 * Carries out the commands that list, show, print, export, total and mark the calculations
 * recorded in a folder's history. RunHistoryCommand is the way in: it checks the arguments first,
 * opens the history after that, hands both to the function of the command and turns what is thrown
 * meanwhile into a message and an exit status. Reading works by callbacks: a `choose` function
 * decides from a calculation's heading whether it is wanted, and a second function receives the
 * summary or record. Output is gathered in the Command's buffer and must end with Finish, whose
 * status tells whether it was written; documents go through WriteDocument instead. Texts of the
 * history are in code page 437 and pass through OutputText before they leave as UTF-8.
 */
#include "history/commands.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/condition.h"
#include "console/cp437.h"
#include "console/numbers.h"
#include "console/print_channel.h"
#include "history/chart_command.h"
#include "history/command_line.h"
#include "history/history.h"
#include "history/period.h"
#include "reports/drawing_library.h"
#include "reports/output_file.h"
#include "reports/text_document.h"
#include "results/figures.h"
#include "results/report.h"

namespace partshare {

namespace {

using namespace command_line;  // NOLINT(google-build-using-namespace)

// --- history -------------------------------------------------------------------------------

int ListCalculations(Command& command, HistoryReader& history, const Options& options) {
  // Checked before anything is written, so that a wrong number leaves no partial output behind.
  if (const auto wrong = CheckNumbers(command, history, options.selection)) return *wrong;
  // The same choice serves both passes of the terminal's listing, which the measured column widths
  // depend on.
  const Selection& selection = options.selection;
  const auto choose = [&](const HistoryReader::Heading& h) { return selection.Chooses(h); };
  // For a file or a program: one pass, a row of nine fields parted by tabs, no heading, and
  // numbers neither grouped nor cut. The last field is empty for a calculation that is not void,
  // so the count of fields stays the same. When nothing is chosen there is no output, and the
  // status is still success.
  if (!command.streams().out_is_terminal) {
    history.ForEachSummary(
        [&](const HistoryReader::Summary& s) {
          command.Write(Number(s.Number) + '\t' + PrintableText(s.RecordedAt) + '\t' + s.Kind +
                        '\t' + OutputText(s.ReportLabel) + '\t' +
                        Number(std::int64_t{s.DoctorCount}) + '\t' + Number(s.TotalPayments) +
                        '\t' + Number(s.TotalProfit) + '\t' + PeriodText(s.Period) + '\t' +
                        (s.Void ? "void" : "") + '\n');
        },
        choose);
    return command.Finish();
  }
  // Tells an empty history apart from a selection that matches nothing, which is found out after
  // the first pass below.
  if (history.LastNumber() == 0) {
    command.Write("No calculation has been recorded in this folder yet.\n");
    return command.Finish();
  }
  // The columns as wide as what they hold; the label takes what the terminal's width leaves,
  // cut short where it would not fit, so that no line wraps.
  std::size_t number_width = 3;
  // The starting widths are those of the headings "No.", "Period", "Label" and "Payments", so a
  // heading fits even over short values.
  std::size_t period_width = 6;
  std::size_t label_width = 5;
  std::size_t money_width = 8;
  // The number seen last in the measuring pass. The second pass reads the history anew and stops
  // short of later numbers, which might need wider columns; this relies on the numbers coming in
  // ascending order.
  std::int64_t last = 0;
  bool any_void = false;
  bool any = false;
  history.ForEachSummary(
      [&](const HistoryReader::Summary& s) {
        any = true;
        last = s.Number;
        number_width = std::max(number_width, Number(s.Number).size());
        period_width = std::max(period_width, PeriodText(s.Period).size());
        label_width = std::max(label_width, Width(OutputText(s.ReportLabel)));
        // Payments and profit share one width, taken from the grouped text that is really shown,
        // separators and sign included.
        money_width = std::max({money_width, ListedAmount(s.TotalPayments).size(),
                                ListedAmount(s.TotalProfit).size()});
        any_void = any_void || s.Void;
      },
      choose);
  if (!any) {
    command.Write("No calculation recorded in this folder is chosen.\n");
    return command.Finish();
  }
  // The length of "  VOID", reserved when at least one chosen calculation is void.
  const std::size_t void_width = any_void ? 6 : 0;
  // Everything but the label, in the order `line` writes it: 9 is the width of "quarterly", the
  // single 2 among the gaps is the doctor count, and the other 2s are the blanks between columns.
  // A change to `line` must be made here too.
  const std::size_t others = number_width + 2 + period_width + 2 + 9 + 2 + 2 + 2 + 2 + money_width +
                             2 + money_width + void_width;
  const std::size_t width = static_cast<std::size_t>(std::max(command.streams().width, 40));
  // One column at the right stays free. With 80 columns, a number of 3, a period of 7, amounts of
  // 10 and no void mark, `others` is 53 and the label gets at most 80 - 53 - 1 = 26. The
  // comparison comes before the subtraction because the values are unsigned: on a narrow terminal
  // it would wrap to a huge width. The label then keeps 5, the width of its heading.
  label_width = std::min(label_width, width > others + 5 ? width - others - 1 : 5);
  const auto line = [&](const std::string& number, const std::string& period,
                        const std::string& kind, const std::string& label,
                        const std::string& doctors, const std::string& payments,
                        const std::string& profit, bool is_void) {
    std::string text = PadLeft(number, number_width) + "  " + PadRight(period, period_width) +
                       "  " + PadRight(kind, 9) + "  " +
                       PadRight(Fitted(label, label_width), label_width) + "  " +
                       PadLeft(doctors, 2) + "  " + PadLeft(payments, money_width) + "  " +
                       PadLeft(profit, money_width);
    if (is_void) text += "  VOID";
    command.Write(text + '\n');
  };
  // The headings go through the same function as the rows, so they line up with them.
  line("No.", "Period", "Kind", "Label", "Dr", "Payments", "Profit", false);
  history.ForEachSummary(
      [&](const HistoryReader::Summary& s) {
        if (s.Number > last) return;  // recorded since the columns were measured
        line(Number(s.Number), PeriodText(s.Period), s.Kind, OutputText(s.ReportLabel),
             Number(std::int64_t{s.DoctorCount}), ListedAmount(s.TotalPayments),
             ListedAmount(s.TotalProfit), s.Void);
      },
      choose);
  return command.Finish();
}

// --- documents -------------------------------------------------------------------------

// What --output writes: a PDF (FILE.pdf, or - for standard output) or the same text in UTF-8
// (FILE.txt).
enum class DocumentForm { kPdf, kText };

// Ignores case in `name` alone, so `extension` must be given in lower case: "Report.PDF" ends with
// ".pdf". A name that is nothing but the extension does not count.
bool EndsWith(std::string_view name, std::string_view extension) {
  if (name.size() <= extension.size()) return false;
  const std::string_view end = name.substr(name.size() - extension.size());
  return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
    // The cast keeps bytes of 0x80 and above from reaching tolower as negative values, for which
    // its behaviour is undefined.
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

// The form of `options.output`, or the status of a wrong use: an unknown extension, --paper
// without a PDF, a PDF on a terminal (whose bytes would garble it).
std::optional<int> CheckDocument(Command& command, const Options& options, DocumentForm& form) {
  // Without --output the form is left as the caller set it, and it is not used.
  if (!options.output) {
    if (options.paper) return command.WrongUse("--paper is for a PDF (--output FILE.pdf)");
    return std::nullopt;
  }
  const std::string& file = *options.output;
  // A "-" has no extension to judge by and stands for a PDF, so plain text cannot be asked for on
  // standard output this way.
  if (file == "-" || EndsWith(file, ".pdf")) {
    form = DocumentForm::kPdf;
  } else if (EndsWith(file, ".txt")) {
    form = DocumentForm::kText;
  } else {
    return command.WrongUse("--output " + OutputText(file) +
                            ": the name must end in .pdf or .txt (- is a PDF on standard output)");
  }
  if (form == DocumentForm::kText && options.paper)
    return command.WrongUse("--paper is for a PDF (--output FILE.pdf)");
  if (file == "-" && command.streams().out_is_terminal)
    return command.WrongUse(
        "a PDF is not written to a terminal: give --output a file name, or send standard output "
        "to a file or a program");
  return std::nullopt;
}

// Writes `lines` (UTF-8) as the document of --output, the whole of it or nothing.
int WriteDocument(Command& command, const Options& options, DocumentForm form,
                  const std::vector<std::string>& lines, const std::string& title) {
  // The document does not pass through the Command's buffer, so the callers return this status
  // directly instead of calling Finish.
  try {
    reports::OutputFile output(*options.output, command.streams().out);
    if (form == DocumentForm::kPdf) {
      // The system's paper is looked up only when --paper was not given.
      const reports::PaperSize paper = !options.paper                 ? reports::SystemPaperSize()
                                       : *options.paper == Paper::kA4 ? reports::PaperSize::kA4
                                                                      : reports::PaperSize::kLetter;
      reports::WriteTextPdf(lines, paper, {title, std::time(nullptr)}, output);
    } else {
      std::string text;
      for (const std::string& line : lines) text += line + '\n';
      output.Write(text);
    }
    // Has to stay the last step: a failure while the document is laid out or written throws past
    // it, and the output is then not committed.
    output.Commit();
  } catch (const reports::OutputFailed& failure) {
    return command.Fail(kExitFailed, failure.what());
  } catch (const reports::DrawingUnavailable& failure) {
    return command.Fail(kExitFailed, failure.what());
  }
  return EXIT_SUCCESS;
}

// --- show and print --------------------------------------------------------------------

// The report, its first line saying whether the calculation is void, when and why (the
// report's first two lines are empty).
ReportLines ReportOf(const CalculationRecord& record) {
  // The report is laid out anew from the recorded set-up and results; nothing is calculated again
  // here.
  ReportLines report =
      MakeReportLines(record.Settings.DoctorCount, record.Settings.DoctorNames, record.Results);
  // Replaces an empty line instead of inserting one, so the report keeps its number of lines and
  // still fills the same page. Without a reason the colon is left out as well.
  if (record.Void)
    report.lines.at(0) = "VOID (" + record.VoidedAt + ")" +
                         (record.VoidReason.empty() ? "" : ": " + record.VoidReason);
  return report;
}

// Takes one of two ways: with --output the report becomes a document in `form`, otherwise it goes
// to standard output with an added line that says which calculation it is. That line is not part
// of the document.
int ShowCalculation(Command& command, const CalculationRecord& record, const Options& options,
                    DocumentForm form) {
  ReportLines report = ReportOf(record);
  if (options.output) {
    // The printout's lines, without the empty lines that fill its page.
    std::vector<std::string> lines;
    // WriteDocument expects UTF-8, so the lines and the title are converted here.
    for (const std::string& line : report.lines) lines.push_back(OutputText(line));
    return WriteDocument(command, options, form, lines, OutputText(report.title));
  }
  // Which calculation it is, on the second line.
  report.lines.at(1) = "Calculation " + Number(record.Number) + ", " +
                       std::string(KindName(record.Entered.Kind)) + ", period " +
                       PeriodText(record.Period) + ", recorded " + record.RecordedAt;
  for (const std::string& line : report.lines) command.Write(OutputText(line) + '\n');
  return command.Finish();
}

// One line of a message in the program's character set, its lines joined.
std::string OneLine(std::string_view cp437) {
  std::string line;
  // Line ends become blanks before the conversion, because OutputText would turn them, as control
  // characters, into "?".
  for (char ch : cp437) line += ch == '\n' ? ' ' : ch;
  return OutputText(line);
}

// Prints one calculation and reports what became of the job. The message "was not printed" is kept
// for the case where the job is known to be neither printed nor queued; a job that may still come
// out is described as such, so that the user does not print it twice by mistake.
int PrintCalculation(Command& command, const CalculationRecord& record) {
  std::unique_ptr<PrinterDevice> device;
  try {
    // Made before the report is begun: printer settings that cannot be used are a wrong use
    // (status 2), while a fault during printing is a failure (status 1).
    device = command.streams().make_printer();
  } catch (const std::invalid_argument& e) {
    return command.Fail(kExitWrongUse, e.what());
  }
  const ReportLines report = ReportOf(record);
  // Declared after `device`, so it is destroyed first and the device outlives the printer that
  // works on it.
  Printer printer(*device);
  const std::string what = "calculation " + Number(record.Number) + " was not printed: ";
  try {
    printer.BeginReport();
    printer.NameReport(report.title);
    for (const std::string& line : report.lines) printer.PrinterPrintText(line, true);
    // The empty lines that fill the page are kept apart from the report's lines, which is why a
    // document made by `show` goes without them.
    for (int k = 0; k < report.padding_lines; ++k) printer.PrinterLineEnd();
    printer.EndReport();
  } catch (const ErrorCondition& failure) {
    // A job handed over before the fault may have printed meanwhile, or still be on its way.
    const ReportFate fate = printer.AbandonReport();
    // The job came out in spite of the fault, so the command did what was asked and the fault is
    // not mentioned.
    if (fate.kind == ReportFate::Kind::kPrinted) return EXIT_SUCCESS;
    // Still waiting somewhere: a failure for the exit status, but the message gives the cause and
    // where the job stands without claiming that nothing was printed.
    if (fate.kind == ReportFate::Kind::kQueued)
      return command.Fail(kExitFailed, "calculation " + Number(record.Number) + ": " +
                                           OneLine(failure.Explained()) + ": " +
                                           OneLine(fate.queued));
    // The cause may run over lines, in the program's character set, as the screen shows it.
    return command.Fail(kExitFailed,
                        what + OneLine(failure.Explained()) + ": " + OneLine(failure.place()));
  } catch (const PrintJobQueued& pending) {
    // The job is queued but not printed, and no longer waited for; it stays queued.
    return command.Fail(kExitFailed,
                        "calculation " + Number(record.Number) + ": " + OneLine(pending.what()));
  }
  return EXIT_SUCCESS;
}

// --- export ----------------------------------------------------------------------------

// An RFC 4180 field: quoted when it holds a comma, a quotation mark or a line end, its
// quotation marks doubled.
std::string CsvField(const std::string& text) {
  // Most texts need no quotes and are returned as they are. The name Smith, "Al" becomes "Smith,
  // ""Al""".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + '"';
}

// The names must stay in the order in which WriteCsv appends its values: six that say whose row it
// is, six of the doctor, eight totals and three of the set-up and period. There is no line end,
// because Export adds either two more columns for void calculations or the line end itself.
constexpr const char* kCsvHeader =
    "number,date,kind,label,doctor,name,payments,salary,expense_share,percent_of_expenses,"
    "profit,profit_share,total_payments,adjusted_expenses,total_profit,total_expenses,"
    "salary_total,bonus_payments,patient_refunds,other_deductible_expenses,doctor_count,"
    "equal_share_percent,period";

// A period for the exports: its text, or empty (null) when it is not known.
std::string ExportedPeriod(const CalculationPeriod& period) {
  // An empty CSV field, so that a reader of the file need not know any wording for a missing
  // period.
  return period.Known() ? PeriodText(period) : std::string();
}

// Writes one row for each doctor of the calculation. What belongs to the whole calculation is
// built once, as `calculation` for the front of the row and `totals` for its end, and repeated in
// every row. A calculation with three doctors thus shows its total payments three times, which
// matters to whoever adds up that column.
void WriteCsv(Command& command, const CalculationRecord& r, const Options& options) {
  const PeriodResults& results = r.Results;
  const PeriodFigures& figures = r.Entered.Figures;
  const std::string calculation = Number(r.Number) + ',' + CsvField(PrintableText(r.RecordedAt)) +
                                  ',' + std::string(KindName(r.Entered.Kind)) + ',' +
                                  CsvField(OutputText(results.ReportLabel)) + ',';
  std::string totals;
  for (double total : {results.TotalPayments, results.AdjustedExpenses, results.TotalProfit,
                       figures.TotalExpenses, figures.SalaryTotal, figures.BonusPayments,
                       figures.PatientRefunds, figures.OtherDeductibleExpenses}) {
    // The comma goes before the value, because `totals` is appended straight after the doctor's
    // last amount.
    totals += ',';
    AppendAmount(totals, total, options.amounts);
  }
  totals += ',' + Number(std::int64_t{r.Settings.DoctorCount}) + ',';
  // A percentage and not an amount: it is written as stored even when amounts are rounded to the
  // cent.
  AppendExact(totals, r.Settings.EqualSharePercent);
  totals += ',' + ExportedPeriod(r.Period);
  // These two columns match the ones Export adds to the header under the same option; one without
  // the other would shift the file's columns.
  if (options.all) totals += ',' + CsvField(r.VoidedAt) + ',' + CsvField(OutputText(r.VoidReason));
  totals += "\r\n";
  // The same for all doctors of a calculation, so it is worked out once, outside the loop.
  const double divisor = PercentDivisor(results.AdjustedExpenses);
  // The rows are appended to the Command's buffer directly, which avoids building each of them as
  // a string first.
  std::string& out = command.buffer();
  // Doctors are numbered from 1, and the lists of the record are indexed by that number.
  for (int i = 1; i <= r.Settings.DoctorCount; ++i) {
    out += calculation;
    out += Number(std::int64_t{i});
    out += ',';
    out += CsvField(OutputText(r.Settings.DoctorNames[i]));
    for (double amount : {r.Payments[i], figures.Salaries[i], results.ExpenseShare[i]}) {
      out += ',';
      AppendAmount(out, amount, options.amounts);
    }
    out += ',';
    AppendExact(out, PercentOf(results.ExpenseShare[i], divisor));
    for (double amount : {results.Profit[i], results.ProfitShare[i]}) {
      out += ',';
      AppendAmount(out, amount, options.amounts);
    }
    out += totals;
  }
  // Adds nothing, but lets Write look at the size: appending through buffer() does not flush, and
  // without this call a long export would pile up in memory until Finish.
  command.Write("");
}

// Expects UTF-8 and leaves bytes of 0x80 and above alone. A text still in code page 437 has to go
// through AppendText, or the JSON would not be valid UTF-8.
void AppendJsonString(std::string& json, std::string_view utf8) {
  json += '"';
  for (char ch : utf8) {
    // Compared as an unsigned value: where char is signed, the bytes of a multibyte character
    // would be negative and be taken for control characters.
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      json += '\\';
      json += ch;
    } else if (byte < 0x20) {
      constexpr char kHex[] = "0123456789abcdef";
      json += "\\u00";
      json += kHex[byte >> 4];
      json += kHex[byte & 15];
    } else {
      json += ch;
    }
  }
  json += '"';
}

// A number of JSON: one that is not finite has no form there and is null.
void AppendJsonNumber(std::string& json, double value, Amounts amounts) {
  if (std::isfinite(value)) {
    AppendAmount(json, value, amounts);
  } else {
    json += "null";
  }
}

// Has the parameters AppendJsonList passes to its `item`, so it can be handed over by name, as for
// the doctors' names.
void AppendText(std::string& json, const std::string& cp437) {
  AppendJsonString(json, OutputText(cp437));
}

// `"key":` and the value `append` adds.
template <class F>
void AppendField(std::string& json, std::string_view key, F&& append) {
  // The comma comes first without a check, so the object must already hold a field. That is why
  // the first field of each object below is written by hand, together with its brace. The key is
  // not escaped and must be plain.
  json += ",\"";
  json += key;
  json += "\":";
  append();
}

// Writes the items 1 to `count` of a list that is indexed from 1. The caller must not ask for more
// than the list holds; a count of 0 gives [].
template <class T, class F>
void AppendJsonList(std::string& json, const NumberedList<T>& list, int count, F&& item) {
  json += '[';
  for (int i = 1; i <= count; ++i) {
    if (i > 1) json += ',';
    item(json, list[i]);
  }
  json += ']';
}

// The JSON of one calculation's figures and results, its amounts written as `amounts` says.
class JsonWriter {
 public:
  // Keeps a reference to the caller's string, which must outlive the writer and which the caller
  // goes on appending to between calls.
  JsonWriter(std::string& json, Amounts amounts) : json_(json), amounts_(amounts) {}

  // The bare value, for the first field of an object, whose key is already written; AmountField
  // brings its own comma and key.
  void Amount(double value) { AppendJsonNumber(json_, value, amounts_); }
  void AmountField(std::string_view key, double value) {
    AppendField(json_, key, [&] { Amount(value); });
  }
  void AmountList(std::string_view key, const NumberedList<double>& list, int count) {
    AppendField(json_, key, [&] {
      AppendJsonList(json_, list, count, [&](std::string& out, double value) {
        AppendJsonNumber(out, value, amounts_);
      });
    });
  }
  // Serves both the figures of the calculation and those of the periods they were entered from, so
  // the two have the same form. The salaries are listed by the list's own count, not by the
  // calculation's number of doctors.
  void Figures(const PeriodFigures& f) {
    json_ += "{\"TotalExpenses\":";
    Amount(f.TotalExpenses);
    AmountList("Salaries", f.Salaries, f.Salaries.count());
    AmountField("SalaryTotal", f.SalaryTotal);
    AmountField("BonusPayments", f.BonusPayments);
    AmountField("PatientRefunds", f.PatientRefunds);
    AmountField("OtherDeductibleExpenses", f.OtherDeductibleExpenses);
    AmountField("AdjustedExpenses", f.AdjustedExpenses);
    json_ += '}';
  }

 private:
  std::string& json_;
  Amounts amounts_;
};

// Appends one calculation as an object. `first` says whether an object precedes it: all but the
// first begin with a comma and a line end, so each calculation starts on a line of its own.
// Objects inside it open with a first field written by hand and go on with AppendField.
void WriteJson(Command& command, const CalculationRecord& r, bool first, const Options& options) {
  const int n = r.Settings.DoctorCount;
  const PeriodResults& results = r.Results;
  std::string& json = command.buffer();
  JsonWriter amounts(json, options.amounts);
  json += first ? "{\"Number\":" : ",\n{\"Number\":";
  json += Number(r.Number);
  AppendField(json, "RecordedAt", [&] { AppendJsonString(json, r.RecordedAt); });
  AppendField(json, "Kind", [&] { AppendJsonString(json, KindName(r.Entered.Kind)); });
  AppendField(json, "Period", [&] {
    if (r.Period.Known()) {
      AppendJsonString(json, PeriodText(r.Period));
    } else {
      json += "null";
    }
  });
  // The field is present only when void calculations are exported at all; there, null marks one
  // that is not void, and an object gives the time and the reason.
  if (options.all) {
    AppendField(json, "Void", [&] {
      if (!r.Void) {
        json += "null";
        return;
      }
      json += "{\"At\":";
      AppendJsonString(json, r.VoidedAt);
      AppendField(json, "Reason", [&] { AppendText(json, r.VoidReason); });
      json += '}';
    });
  }
  AppendField(json, "ProgramVersion", [&] { AppendJsonString(json, r.ProgramVersion); });
  AppendField(json, "DoctorCount", [&] { json += Number(std::int64_t{n}); });
  AppendField(json, "EqualSharePercent",
              [&] { AppendJsonNumber(json, r.Settings.EqualSharePercent, Amounts::kExact); });
  AppendField(json, "DoctorNames",
              [&] { AppendJsonList(json, r.Settings.DoctorNames, n, AppendText); });
  AppendField(json, "Figures", [&] { amounts.Figures(r.Entered.Figures); });
  AppendField(json, "Periods", [&] {
    json += '[';
    for (const EnteredPeriod& period : r.Entered.Periods) {
      // Compares addresses, not contents, so two periods with equal figures are still parted by a
      // comma. With no periods the body does not run, and front() is not called on an empty list.
      if (&period != &r.Entered.Periods.front()) json += ',';
      json += "{\"Heading\":";
      AppendText(json, period.Heading);
      AppendField(json, "Figures", [&] { amounts.Figures(period.Figures); });
      json += '}';
    }
    json += ']';
  });
  amounts.AmountList("Payments", r.Payments, n);
  AppendField(json, "Results", [&] {
    json += "{\"TotalPayments\":";
    amounts.Amount(results.TotalPayments);
    amounts.AmountField("AdjustedExpenses", results.AdjustedExpenses);
    amounts.AmountField("TotalProfit", results.TotalProfit);
    AppendField(json, "ReportLabel", [&] { AppendText(json, results.ReportLabel); });
    amounts.AmountList("ExpenseShare", results.ExpenseShare, n);
    amounts.AmountList("Profit", results.Profit, n);
    amounts.AmountList("ProfitShare", results.ProfitShare, n);
    json += '}';
  });
  // The percentages are worked out from the stored shares and written exactly, even when the
  // shares above them are rounded to the cent.
  const double divisor = PercentDivisor(results.AdjustedExpenses);
  AppendField(json, "PercentOfExpenses", [&] {
    AppendJsonList(json, results.ExpenseShare, n, [&](std::string& out, double share) {
      AppendJsonNumber(out, PercentOf(share, divisor), Amounts::kExact);
    });
  });
  json += '}';
  // Gives Write the chance to flush what was appended to its buffer, as in WriteCsv.
  command.Write("");
}

int Export(Command& command, HistoryReader& history, const Options& options) {
  if (const auto wrong = CheckNumbers(command, history, options.selection)) return *wrong;
  const Selection& selection = options.selection;
  const bool json = options.json;
  // Lives outside the passes over the history, so the commas stay right when numbers are given and
  // each of them is read in a pass of its own.
  bool first = true;
  const auto each = [&](const CalculationRecord& record) {
    if (json) {
      WriteJson(command, record, first, options);
    } else {
      WriteCsv(command, record, options);
    }
    first = false;
  };
  // Void calculations are left out unless all are asked for.
  const auto choose = [&](const HistoryReader::Heading& h) {
    // This holds for a calculation given by its number too: without --all a void one is passed
    // over silently.
    return (options.all || !h.Void) && selection.Chooses(h);
  };
  // The opening is written before any calculation is read, so an empty selection still gives a
  // well-formed result: an empty JSON list, or a CSV file with just its header.
  if (json) {
    command.Write("{\"format\":1,\"calculations\":[\n");
  } else {
    command.Write(kCsvHeader);
    command.Write(options.all ? ",void,void_reason\r\n" : "\r\n");
  }
  // Without numbers a single pass over the whole history does, and `choose` picks out the kind and
  // the period.
  if (selection.numbers.empty()) {
    history.ForEachCalculation(1, INT64_MAX, each, json, choose);
  } else {
    // In the order given.
    for (std::int64_t number : selection.numbers)
      history.ForEachCalculation(number, number, each, json, choose);
  }
  // Objects end without a line end, so one is added before the bracket if there was an object.
  if (json) command.Write(first ? "]}\n" : "\n]}\n");
  return command.Finish();
}

// --- totals ----------------------------------------------------------------------------

// One doctor's sums over the calculations of a kind: a doctor is a position in the set-up.
struct DoctorTotals {
  std::vector<std::string> names;  // in the order they came, each once
  // The calculations in which this position was in use; it is lower than the kind's own count when
  // the number of doctors has changed over time.
  int calculations = 0;
  double payments = 0;
  double expense_share = 0;
  double profit = 0;
  double profit_share = 0;
};

// The sums of one kind of calculation. Kinds are kept apart because a month and the quarter that
// contains it would count the same money twice.
struct KindTotals {
  CalculationKind kind;
  int calculations = 0;
  std::vector<CalculationPeriod> periods;  // the known ones, in the order of the calculations
  int unknown = 0;                         // of no known period
  std::vector<std::string> reaching_past;  // "N (2026-11..2027-01)"
  std::vector<DoctorTotals> doctors;       // 1 to 9 at 0 to 8, as many as were used
  double total_payments = 0;
  double adjusted_expenses = 0;
  double total_profit = 0;
  // Added up from the doctors' shares, unlike the three sums above it, which come from each
  // calculation's totals.
  double profit_shares = 0;
};

// The periods covered, each once, oldest first, a run of months one after the other given as
// its first and last: "2026-01..2026-12", "2026-Q1, 2026-Q2".
std::string PeriodsCovered(const KindTotals& totals) {
  // A copy, since sorting must not disturb the order in which the JSON gives the periods.
  std::vector<CalculationPeriod> periods = totals.periods;
  const auto key = [](const CalculationPeriod& p) {
    // Orders by first month and then by length, which also brings equal periods next to each
    // other, as std::unique needs.
    return std::pair{MonthIndex(p.FirstYear, p.FirstMonth), p.Months};
  };
  std::sort(periods.begin(), periods.end(),
            [&](const auto& a, const auto& b) { return key(a) < key(b); });
  periods.erase(std::unique(periods.begin(), periods.end()), periods.end());
  std::string text;
  const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  // Each turn takes one run, `k` up to but not including `end`, and goes on after it. The months
  // 2026-01, 2026-02, 2026-03 and 2026-05 give a run of three and a run of one: "2026-01..2026-03,
  // 2026-05".
  for (std::size_t k = 0; k < periods.size();) {
    std::size_t end = k + 1;
    // Single months alone form runs; longer periods are listed one by one.
    if (periods[k].Months == 1) {
      while (end < periods.size() && periods[end].Months == 1 &&
             key(periods[end]).first == key(periods[end - 1]).first + 1)
        ++end;
    }
    // From three months on the range is used; two months in a row are simply listed.
    if (end - k > 2) {
      // A month index counts months from year 0, January being 0 within its year: 2026-03 is 2026
      // * 12 + 2 = 24314, and 24314 / 12 = 2026 and 24314 % 12 + 1 = 3 lead back.
      const int first = key(periods[k]).first;
      const int last = key(periods[end - 1]).first;
      add(PeriodText({first / 12, first % 12 + 1, 1}) + ".." +
          PeriodText({last / 12, last % 12 + 1, 1}));
    } else {
      for (std::size_t j = k; j < end; ++j) add(PeriodText(periods[j]));
    }
    k = end;
  }
  if (totals.unknown > 0) add(Number(std::int64_t{totals.unknown}) + " of no known period");
  return text;
}

// A position has several names when its holder or the spelling changed between calculations. The
// names are stored in the program's character set and converted here.
std::string Names(const DoctorTotals& doctor, std::string_view between) {
  std::string text;
  for (const std::string& name : doctor.names) {
    if (!text.empty()) text += between;
    text += OutputText(name);
  }
  return text;
}

std::string TotalsAmount(double value, Amounts amounts) {
  std::string text;
  AppendAmount(text, value, amounts);
  return text;
}

// The totals as a terminal shows them, in lines of at most `columns` (60 at least).
std::string TotalsText(const std::vector<KindTotals>& all, int columns) {
  std::string out;
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 60));
  // A paragraph broken at blanks so that no line is wider than the terminal.
  const auto paragraph = [&](const std::string& text, std::size_t indent) {
    std::string line;
    std::size_t at = 0;
    // Takes one word a turn, up to the next blank or the end of the text. After the last word `at`
    // lies past the end, which ends the loop.
    while (at < text.size()) {
      std::size_t next = text.find(' ', at);
      if (next == std::string::npos) next = text.size();
      const std::string word = text.substr(at, next - at);
      // The 1 is the blank that would join the word to the line. A word wider than the terminal is
      // not split and runs over.
      if (!line.empty() && Width(line) + 1 + Width(word) > width) {
        out += line + '\n';
        // Lines after the first begin with the indent. The word follows it directly, and the test
        // below keeps a further blank from being added to a line that holds nothing but the
        // indent.
        line = std::string(indent, ' ');
      } else if (!line.empty() && line.find_first_not_of(' ') != std::string::npos) {
        line += ' ';
      }
      line += word;
      at = next + 1;
    }
    if (!line.empty()) out += line + '\n';
  };
  bool first = true;
  for (const KindTotals& totals : all) {
    if (!first) out += '\n';
    first = false;
    // Starts at 12, the length of the heading "Profit share". All four columns take the width of
    // the widest amount in any of them, the practice's sums included.
    std::size_t money = 12;
    for (const DoctorTotals& d : totals.doctors)
      for (double v : {d.payments, d.expense_share, d.profit, d.profit_share})
        money = std::max(money, ListedAmount(v).size());
    for (double v : {totals.total_payments, totals.adjusted_expenses, totals.total_profit,
                     totals.profit_shares})
      money = std::max(money, ListedAmount(v).size());
    // One blank before each figure: the widest amounts and a name of 18 fit in 80 columns.
    const std::size_t figures = 4 * (money + 1);
    // With 80 columns and amounts of 12, the figures take 4 * 13 = 52 and the name 80 - 52 - 1 =
    // 27, one column staying free. The comparison guards the unsigned subtraction; on a narrow
    // terminal or with very wide amounts the name keeps 10.
    const std::size_t name_width = width > figures + 10 ? width - figures - 1 : 10;
    std::string kind(KindName(totals.kind));
    // Makes the first letter a capital by arithmetic, which works as long as the kind's name
    // begins with a letter from a to z.
    kind[0] = static_cast<char>(kind[0] - 'a' + 'A');
    paragraph(kind + ": " + Number(std::int64_t{totals.calculations}) +
                  (totals.calculations == 1 ? " calculation" : " calculations") + ", " +
                  PeriodsCovered(totals),
              2);
    const auto row = [&](const std::string& name, const std::vector<std::string>& cells) {
      std::string line = PadRight(name, name_width);
      // A name too long for its column is not cut: it gets a line to itself, and the figures
      // follow on the next line under their headings.
      if (Width(name) > name_width) {
        out += name + '\n';
        line = std::string(name_width, ' ');
      }
      for (const std::string& cell : cells) line += " " + PadLeft(cell, money);
      out += line + '\n';
    };
    row("Doctor", {"Payments", "Exp. share", "Profit", "Profit share"});
    for (std::size_t i = 0; i < totals.doctors.size(); ++i) {
      const DoctorTotals& d = totals.doctors[i];
      if (d.calculations == 0) continue;
      row(Number(std::int64_t(i + 1)) + " " + Names(d, ", "),
          {ListedAmount(d.payments), ListedAmount(d.expense_share), ListedAmount(d.profit),
           ListedAmount(d.profit_share)});
    }
    // Under "Exp. share" the practice shows its adjusted expenses, and under "Profit share" the
    // sum of the doctors' shares.
    row("Practice", {ListedAmount(totals.total_payments), ListedAmount(totals.adjusted_expenses),
                     ListedAmount(totals.total_profit), ListedAmount(totals.profit_shares)});
    for (const std::string& past : totals.reaching_past)
      paragraph("Calculation " + past + " reaches past the months chosen.", 2);
  }
  return out;
}

// Writes the totals for other programs: as CSV, or in fields parted by tabs. The rows of a kind
// are its doctors followed by one for the practice. The header is written even when nothing was
// chosen.
void WriteTotalsAsRows(Command& command, const std::vector<KindTotals>& all,
                       const Options& options) {
  const bool csv = options.csv;
  const std::string between = csv ? "," : "\t";
  const std::string end = csv ? "\r\n" : "\n";
  // Periods and names may contain commas, such as "2026-Q1, 2026-Q2", so the CSV form has to quote
  // them.
  const auto field = [&](const std::string& text) {
    return csv ? CsvField(text) : PrintableText(text);
  };
  command.Write("kind" + between + "doctor" + between + "names" + between + "calculations" +
                between + "periods" + between + "payments" + between + "expense_share" + between +
                "profit" + between + "profit_share" + between + "reaching_past" + end);
  for (const KindTotals& totals : all) {
    const std::string kind(KindName(totals.kind));
    // Belongs to the kind as a whole and is repeated in each of its rows, as are the calculations
    // that reach past the months chosen.
    const std::string periods = field(PeriodsCovered(totals));
    std::string past;
    for (const std::string& p : totals.reaching_past) past += (past.empty() ? "" : ", ") + p;
    // The caller gives the four sums in the order of the header: payments, expense share, profit,
    // profit share.
    const auto row = [&](const std::string& doctor, const std::string& names, int count,
                         std::initializer_list<double> sums) {
      std::string line = kind + between + doctor + between + field(names) + between +
                         Number(std::int64_t{count}) + between + periods;
      for (double sum : sums) line += between + TotalsAmount(sum, options.amounts);
      command.Write(line + between + field(past) + end);
    };
    for (std::size_t i = 0; i < totals.doctors.size(); ++i) {
      const DoctorTotals& d = totals.doctors[i];
      if (d.calculations == 0) continue;
      row(Number(std::int64_t(i + 1)), Names(d, " / "), d.calculations,
          {d.payments, d.expense_share, d.profit, d.profit_share});
    }
    // The word "total" stands where the other rows have a doctor's position, so a reader who adds
    // up the rows can leave this one out.
    row("total", "", totals.calculations,
        {totals.total_payments, totals.adjusted_expenses, totals.total_profit,
         totals.profit_shares});
  }
}

// Builds the whole text and writes it at once. Unlike the other two forms it gives the figures'
// periods as data, without joining runs of months.
void WriteTotalsAsJson(Command& command, const std::vector<KindTotals>& all,
                       const Options& options) {
  std::string json = "{\"format\":1,\"totals\":[";
  for (const KindTotals& totals : all) {
    if (&totals != &all.front()) json += ',';
    json += "\n{\"Kind\":";
    AppendJsonString(json, KindName(totals.kind));
    AppendField(json, "Calculations", [&] { json += Number(std::int64_t{totals.calculations}); });
    AppendField(json, "Periods", [&] {
      json += '[';
      // One entry for each calculation with a known period, in the order they were read, so a
      // period recorded twice appears twice.
      for (const CalculationPeriod& p : totals.periods) {
        if (&p != &totals.periods.front()) json += ',';
        AppendJsonString(json, PeriodText(p));
      }
      json += ']';
    });
    AppendField(json, "OfNoKnownPeriod", [&] { json += Number(std::int64_t{totals.unknown}); });
    AppendField(json, "ReachingPast", [&] {
      json += '[';
      for (const std::string& p : totals.reaching_past) {
        if (&p != &totals.reaching_past.front()) json += ',';
        AppendJsonString(json, p);
      }
      json += ']';
    });
    JsonWriter amounts(json, options.amounts);
    AppendField(json, "Doctors", [&] {
      json += '[';
      bool first = true;
      for (std::size_t i = 0; i < totals.doctors.size(); ++i) {
        const DoctorTotals& d = totals.doctors[i];
        if (d.calculations == 0) continue;
        json += first ? "{\"Doctor\":" : ",{\"Doctor\":";
        first = false;
        json += Number(std::int64_t(i + 1));
        AppendField(json, "Names", [&] {
          json += '[';
          for (const std::string& name : d.names) {
            // An address tells whether this is the first name; it holds because the loop runs over
            // the list's own elements by reference.
            if (&name != &d.names.front()) json += ',';
            AppendText(json, name);
          }
          json += ']';
        });
        AppendField(json, "Calculations", [&] { json += Number(std::int64_t{d.calculations}); });
        amounts.AmountField("Payments", d.payments);
        amounts.AmountField("ExpenseShare", d.expense_share);
        amounts.AmountField("Profit", d.profit);
        amounts.AmountField("ProfitShare", d.profit_share);
        json += '}';
      }
      json += ']';
    });
    AppendField(json, "Practice", [&] {
      json += "{\"TotalPayments\":";
      amounts.Amount(totals.total_payments);
      amounts.AmountField("AdjustedExpenses", totals.adjusted_expenses);
      amounts.AmountField("TotalProfit", totals.total_profit);
      amounts.AmountField("ProfitShare", totals.profit_shares);
      json += '}';
    });
    json += '}';
  }
  // With no kinds the list closes on the line where it began.
  json += all.empty() ? "]}\n" : "\n]}\n";
  command.Write(json);
}

int Totals(Command& command, HistoryReader& history, const Options& options, DocumentForm form) {
  if (const auto wrong = CheckNumbers(command, history, options.selection)) return *wrong;
  const Selection& selection = options.selection;
  std::vector<KindTotals> all;
  // Filled by `choose` and read when the record itself arrives, so a heading must be judged before
  // its record is handed over. The binary search below also needs the numbers in ascending order,
  // as the single pass over the history brings them.
  std::vector<std::int64_t> past;  // chosen calculations that reach past the months chosen
  // Void calculations are never summed.
  const auto choose = [&](const HistoryReader::Heading& h) {
    if (h.Void || !selection.Chooses(h)) return false;
    // This arises when a year or a range of months is chosen: such a choice takes a quarter off
    // the calendar by its first month. With 2026 chosen, the quarter 2026-11..2027-01 is summed
    // whole, though its last month lies outside, and the reader is told so.
    if (selection.ReachesPast(h)) past.push_back(h.Number);
    return true;
  };
  // One pass over everything, even when numbers are given: a calculation whose number is given
  // twice is summed once.
  history.ForEachCalculation(
      1, INT64_MAX,
      [&](const CalculationRecord& r) {
        auto at = std::find_if(all.begin(), all.end(),
                               [&](const KindTotals& t) { return t.kind == r.Entered.Kind; });
        if (at == all.end()) {
          all.push_back({});
          // Adding an element may move the vector's storage, so the iterator is taken again.
          at = all.end() - 1;
          at->kind = r.Entered.Kind;
        }
        KindTotals& totals = *at;
        ++totals.calculations;
        if (r.Period.Known()) {
          totals.periods.push_back(r.Period);
        } else {
          ++totals.unknown;
        }
        if (std::binary_search(past.begin(), past.end(), r.Number))
          totals.reaching_past.push_back(Number(r.Number) + " (" + PeriodText(r.Period) + ")");
        // The stored amounts are summed and rounded only when written. A total may therefore
        // differ by a cent from the sum of the amounts shown.
        totals.total_payments += r.Results.TotalPayments;
        totals.adjusted_expenses += r.Results.AdjustedExpenses;
        totals.total_profit += r.Results.TotalProfit;
        const int n = r.Settings.DoctorCount;
        // Grows to the largest number of doctors met and does not shrink; a calculation with fewer
        // doctors leaves the later positions as they were.
        if (static_cast<int>(totals.doctors.size()) < n)
          totals.doctors.resize(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
          // Doctor 1 of the set-up is element 0 here.
          DoctorTotals& d = totals.doctors[static_cast<std::size_t>(i - 1)];
          const std::string& name = r.Settings.DoctorNames[i];
          // The sums follow the position, not the name: a new name at the same position is added
          // to the list, and its amounts go to the same sums.
          if (std::find(d.names.begin(), d.names.end(), name) == d.names.end())
            d.names.push_back(name);
          ++d.calculations;
          d.payments += r.Payments[i];
          d.expense_share += r.Results.ExpenseShare[i];
          d.profit += r.Results.Profit[i];
          d.profit_share += r.Results.ProfitShare[i];
          totals.profit_shares += r.Results.ProfitShare[i];
        }
      },
      false, choose);
  // Each kind apart, in the order monthly, quarterly, yearly.
  std::sort(all.begin(), all.end(),
            [](const KindTotals& a, const KindTotals& b) { return a.kind < b.kind; });
  if (options.output) {
    // Refused before the output is opened, so no empty document is made. The other forms of output
    // answer an empty choice with a message or an empty list and succeed.
    if (all.empty())
      return command.Fail(kExitWrongUse, "no calculation that is not void is chosen: " +
                                             OutputText(*options.output) + " was not written");
    // The totals as a terminal of 80 columns shows them.
    std::vector<std::string> lines;
    const std::string text = TotalsText(all, 80);
    // Cuts the text into lines and relies on TotalsText ending each line with a line end. Without
    // the last one, `end` would be npos, `end + 1` would wrap to 0 and the loop would start over
    // without end.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    // Names each kind with its periods, for example "TOTALS, monthly 2026-01..2026-12; quarterly
    // 2026-Q1".
    std::string title = "TOTALS";
    for (const KindTotals& totals : all)
      title += std::string(&totals == &all.front() ? ", " : "; ") +
               std::string(KindName(totals.kind)) + " " + PeriodsCovered(totals);
    return WriteDocument(command, options, form, lines, title);
  }
  // An explicit format wins. Without one, a terminal gets the aligned table and a file or a
  // program gets rows parted by tabs.
  if (options.json) {
    WriteTotalsAsJson(command, all, options);
  } else if (command.streams().out_is_terminal && !options.csv) {
    if (all.empty()) {
      command.Write("No calculation recorded in this folder is chosen.\n");
    } else {
      command.Write(TotalsText(all, command.streams().width));
    }
  } else {
    WriteTotalsAsRows(command, all, options);
  }
  return command.Finish();
}

// --- period and void -------------------------------------------------------------------

// The status and message of a mark that was refused.
int Refused(Command& command, MarkOutcome outcome, std::int64_t number,
            const std::string& detail = "") {
  const std::string which = "calculation " + Number(number);
  switch (outcome) {
    // A mark that was made comes here too, so the callers can return this function's result for
    // every outcome. Nothing is printed then.
    case MarkOutcome::kDone:
      return command.Finish();
    case MarkOutcome::kNoSuchCalculation:
      return command.Fail(kExitWrongUse, "there is no calculation " + Number(number) + " in " +
                                             kHistoryFile + " (partshare history lists them)");
    case MarkOutcome::kOtherKind:
      // The one outcome whose message the caller has to supply, as it depends on the kind and the
      // period asked for.
      return command.Fail(kExitWrongUse, detail);
    case MarkOutcome::kAlreadyVoid:
      return command.Fail(kExitWrongUse, which + " is void already");
    case MarkOutcome::kNotVoid:
      return command.Fail(kExitWrongUse, which + " is not void");
  }
  // Reached only by a value that is none of the cases above.
  return kExitFailed;
}

// The arguments are the command's name, the number and the period, hence 3. Number and period are
// both read before the file is touched, so a typing error changes nothing.
int SetPeriod(Command& command, const std::vector<std::string_view>& args) {
  if (args.size() != 3)
    return command.WrongUse("period takes the number of one calculation and a period");
  const auto number = ParseNumber(args[1]);
  if (!number)
    return command.WrongUse("\"" + std::string(args[1]) + "\" is not the number of a calculation");
  const auto period = ParsePeriod(args[2]);
  if (!period)
    return command.WrongUse("\"" + std::string(args[2]) + "\" is not a period (" + kPeriodForms +
                            ")");
  const MarkOutcome outcome = SetCalculationPeriod(*number, *period);
  // All but one outcome can be explained by the number alone; for the remaining one the message
  // also has to say which length of period the kind takes.
  if (outcome != MarkOutcome::kOtherKind) return Refused(command, outcome, *number);
  // The kind is read again only to say it: the file was not changed.
  std::string kind = "of another kind";
  HistoryReader(kHistoryFile)
      .ForEachSummary([&](const HistoryReader::Summary& s) { kind = s.Kind; },
                      [&](const HistoryReader::Heading& h) { return h.Number == *number; });
  const char* wants = kind == "monthly"     ? "a month"
                      : kind == "quarterly" ? "three months"
                                            : "a calendar year";
  return Refused(command, outcome, *number,
                 "calculation " + Number(*number) + " is " + kind + ": its period is " + wants +
                     ", not " + PeriodText(*period));
}

// Marks a calculation as void, or takes the mark back with --undo. The option is recognised only
// directly after the command's name; anywhere later it is a word of the reason.
int SetVoid(Command& command, const std::vector<std::string_view>& args) {
  const bool undo = args.size() >= 2 && args[1] == "--undo";
  // Where the number stands. The undo form allows nothing after it, while the other form takes the
  // remaining words as the reason.
  const std::size_t at = undo ? 2 : 1;
  if (args.size() <= at || (undo && args.size() != 3))
    return command.WrongUse(undo ? "void --undo takes the number of one calculation"
                                 : "void takes the number of one calculation and a reason");
  const auto number = ParseNumber(args[at]);
  if (!number)
    return command.WrongUse("\"" + std::string(args[at]) + "\" is not the number of a calculation");
  if (undo) return Refused(command, UndoVoid(*number), *number);
  std::string reason;
  // The shell has split an unquoted reason into words; they are joined again with single blanks,
  // so void 12 entered twice gives "entered twice". With no words the reason stays empty.
  for (std::size_t k = at + 1; k < args.size(); ++k) {
    if (!reason.empty()) reason += ' ';
    reason += args[k];
  }
  return Refused(command, VoidCalculation(*number, reason), *number);
}

}  // namespace

// Has to agree with RunHistoryCommand, which does not test for other words: one it has no branch
// for would fall through to the reading of a single calculation, without a number to read.
bool IsHistoryCommand(std::string_view word) {
  return word == "history" || word == "show" || word == "print" || word == "export" ||
         word == "totals" || word == "period" || word == "void" || word == "chart";
}

// Expects the command's name as the first of `args`, and one of the words IsHistoryCommand
// accepts. Options are judged completely before the history is opened, so a wrong use is reported
// whatever the state of the file.
int RunHistoryCommand(const std::vector<std::string_view>& args, const CommandStreams& streams) {
  Command command(streams);
  const std::string_view name = args.at(0);
  // Set for `show` and `print` alone, the two commands that read one calculation at the end of
  // this function.
  std::optional<std::int64_t> number;
  Options options;
  DocumentForm form = DocumentForm::kPdf;
  if (name == "print") {
    if (args.size() != 2)
      return command.WrongUse(std::string(name) + " takes the number of one calculation");
    number = ParseNumber(args[1]);
    if (!number)
      return command.WrongUse("\"" + std::string(args[1]) +
                              "\" is not the number of a calculation");
  } else if (name == "show") {
    if (const auto wrong = ParseOptions(command, args, kOutput | kPaper, options)) return *wrong;
    const Selection& chosen = options.selection;
    // The shared parser also accepts a kind, a period and several numbers, none of which fits a
    // command that shows one calculation.
    if (chosen.numbers.size() != 1 || chosen.kind || chosen.ByPeriod())
      return command.WrongUse("show takes the number of one calculation");
    number = chosen.numbers.front();
    if (const auto wrong = CheckDocument(command, options, form)) return *wrong;
  } else if (name == "history" || name == "export" || name == "totals") {
    // The options each command may take besides the selection; ParseOptions reports the others as
    // a wrong use.
    const int allowed = name == "history"  ? kSelection
                        : name == "export" ? kFormat | kAll | kExact
                                           : kFormat | kExact | kOutput | kPaper;
    if (const auto wrong = ParseOptions(command, args, allowed, options)) return *wrong;
    // Of these three commands only `totals` accepts --output, so the message can speak of totals.
    // An amount setting of kExact means --exact was given, since kCents is the default.
    if (options.output && (options.json || options.csv || options.amounts == Amounts::kExact))
      return command.WrongUse(
          "--output writes the totals as a terminal shows them: --format and --exact are not "
          "for it");
    if (const auto wrong = CheckDocument(command, options, form)) return *wrong;
  }
  try {
    // These three read their own arguments and are called before the reader is opened here;
    // `period` and `void` change the history instead of just reading it.
    if (name == "period") return SetPeriod(command, args);
    if (name == "void") return SetVoid(command, args);
    if (name == "chart") return RunChart(command, args);
    HistoryReader history(kHistoryFile);
    if (name == "history") return ListCalculations(command, history, options);
    if (name == "export") return Export(command, history, options);
    if (name == "totals") return Totals(command, history, options, form);
    std::optional<CalculationRecord> found;
    history.ForEachCalculation(*number, *number,
                               [&](const CalculationRecord& record) { found = record; });
    // A copy of the record was taken in the callback, so it can be used after the pass has ended;
    // no value means the number was not met.
    if (!found)
      return command.Fail(kExitWrongUse, "there is no calculation " + Number(*number) + " in " +
                                             kHistoryFile + " (partshare history lists them)");
    // Every other command has returned by now, so what is not `show` is `print`.
    return name == "show" ? ShowCalculation(command, *found, options, form)
                          : PrintCalculation(command, *found);
  } catch (const HistoryError& failure) {
    return command.Fail(kExitFailed, failure.what());
  } catch (const OutputNotWritten& failure) {
    // Reached when a flush in the middle of the output fails; Finish deals with failures at the
    // end itself. The type does not derive from std::exception, so the handler below would not
    // catch it.
    return command.NotWritten(failure);
  } catch (const std::exception& failure) {  // never an abort for what the file holds
    return command.Fail(kExitFailed, failure.what());
  }
}

}  // namespace partshare
