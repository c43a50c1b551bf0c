#include "history/commands.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/condition.h"
#include "console/cp437.h"
#include "console/numbers.h"
#include "console/print_channel.h"
#include "history/history.h"
#include "results/figures.h"
#include "results/report.h"

namespace partshare {

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitWrongUse = 2;

// A text of the history (code page 437) as the commands write it: UTF-8, with every control
// character made "?" as on the printed report.
std::string OutputText(std::string_view cp437) {
  const bool plain = std::all_of(cp437.begin(), cp437.end(), [](char ch) {
    return static_cast<unsigned char>(ch) >= 32 && static_cast<unsigned char>(ch) < 127;
  });
  return plain ? std::string(cp437) : Cp437ToUtf8(PrintableText(cp437));
}

// The shortest text that reads back as the same double, with a decimal point: 0.1, 20000,
// -3542.5, 1e+300.
std::string Number(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string();
}

void AppendNumber(std::string& out, double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error == std::errc()) out.append(text, end);
}

std::string Number(std::int64_t value) {
  char text[24];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

// A calculation's number as typed: decimal digits only, 1 or more.
std::optional<std::int64_t> ParseNumber(std::string_view typed) {
  std::int64_t number = 0;
  if (typed.empty() || typed.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), number);
  if (error != std::errc() || end != typed.data() + typed.size() || number < 1) return std::nullopt;
  return number;
}

// The characters of a UTF-8 text, for aligning it.
std::size_t Width(std::string_view utf8) {
  std::size_t width = 0;
  for (char ch : utf8)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++width;
  return width;
}

std::string PadRight(std::string text, std::size_t width) {
  const std::size_t have = Width(text);
  if (have < width) text.append(width - have, ' ');
  return text;
}

std::string PadLeft(const std::string& text, std::size_t width) {
  const std::size_t have = Width(text);
  return have < width ? std::string(width - have, ' ') + text : text;
}

// Standard output could not be written: the command ends at once, and says why.
struct OutputNotWritten {
  int error_number;
};

class Command {
 public:
  explicit Command(const CommandStreams& streams) : streams_(streams) {}

  int Fail(int status, const std::string& message) {
    const std::string line = "partshare: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), streams_.err);
    return status;
  }
  int WrongUse(const std::string& message) {
    return Fail(kExitWrongUse, message + "; usage: " + kHistoryUsage);
  }

  // Output is gathered and written in large pieces: an export writes a row per doctor.
  void Write(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= 1 << 16) Flush();
  }
  std::string& buffer() { return buffer_; }
  // Raises OutputNotWritten, with the reason of the first write that failed.
  void Flush() {
    const bool written =
        std::fwrite(buffer_.data(), 1, buffer_.size(), streams_.out) == buffer_.size();
    buffer_.clear();
    if (!written) Failed();
  }

  // The status once everything is written: a full disk, a file-size limit or a closed pipe is
  // a failure.
  int Finish() {
    try {
      Flush();
      errno = 0;
      if (std::fflush(streams_.out) != 0 || std::ferror(streams_.out)) Failed();
    } catch (const OutputNotWritten& failure) {
      return NotWritten(failure);
    }
    return EXIT_SUCCESS;
  }
  int NotWritten(const OutputNotWritten& failure) {
    return Fail(kExitFailed, std::string("the output could not be written: ") +
                                 std::strerror(failure.error_number));
  }

  const CommandStreams& streams() const { return streams_; }

 private:
  [[noreturn]] void Failed() const { throw OutputNotWritten{errno != 0 ? errno : EIO}; }

  const CommandStreams& streams_;
  std::string buffer_;
};

// --- history -------------------------------------------------------------------------------

int ListCalculations(Command& command, HistoryReader& history) {
  if (!command.streams().out_is_terminal) {
    history.ForEachSummary([&](const HistoryReader::Summary& s) {
      command.Write(Number(s.Number) + '\t' + PrintableText(s.RecordedAt) + '\t' + s.Kind + '\t' +
                    OutputText(s.ReportLabel) + '\t' + Number(std::int64_t{s.DoctorCount}) + '\t' +
                    Number(s.TotalPayments) + '\t' + Number(s.TotalProfit) + '\n');
    });
    return command.Finish();
  }
  const std::int64_t last = history.LastNumber();
  if (last == 0) {
    command.Write("No calculation has been recorded in this folder yet.\n");
    return command.Finish();
  }
  // A label longer than the column is written whole, the rest of its line moved on.
  const std::size_t number_width = std::max<std::size_t>(3, Number(last).size());
  const std::size_t label_width =
      std::clamp<std::size_t>(static_cast<std::size_t>(history.LongestLabel()), 5, 30);
  const auto line = [&](const std::string& number, const std::string& date, const std::string& kind,
                        const std::string& label, const std::string& doctors,
                        const std::string& payments, const std::string& profit) {
    command.Write(PadLeft(number, number_width) + "  " + PadRight(date, 20) + "  " +
                  PadRight(kind, 9) + "  " + PadRight(label, label_width) + "  " +
                  PadLeft(doctors, 7) + "  " + PadLeft(payments, 16) + "  " + PadLeft(profit, 16) +
                  '\n');
  };
  line("No.", "Date (UTC)", "Kind", "Label", "Doctors", "Total payments", "Total profit");
  history.ForEachSummary([&](const HistoryReader::Summary& s) {
    line(Number(s.Number), PrintableText(s.RecordedAt), s.Kind, OutputText(s.ReportLabel),
         Number(std::int64_t{s.DoctorCount}), FormatWithPattern(kMoneyPattern, s.TotalPayments),
         FormatWithPattern(kMoneyPattern, s.TotalProfit));
  });
  return command.Finish();
}

// --- show and print --------------------------------------------------------------------

ReportLines ReportOf(const CalculationRecord& record) {
  return MakeReportLines(record.Settings.DoctorCount, record.Settings.DoctorNames, record.Results);
}

int ShowCalculation(Command& command, const CalculationRecord& record) {
  for (const std::string& line : ReportOf(record).lines) command.Write(OutputText(line) + '\n');
  return command.Finish();
}

// One line of a message in the program's character set, its lines joined.
std::string OneLine(std::string_view cp437) {
  std::string line;
  for (char ch : cp437) line += ch == '\n' ? ' ' : ch;
  return OutputText(line);
}

int PrintCalculation(Command& command, const CalculationRecord& record) {
  std::unique_ptr<PrinterDevice> device;
  try {
    device = command.streams().make_printer();
  } catch (const std::invalid_argument& e) {
    return command.Fail(kExitWrongUse, e.what());
  }
  const ReportLines report = ReportOf(record);
  Printer printer(*device);
  const std::string what = "calculation " + Number(record.Number) + " was not printed: ";
  try {
    printer.BeginReport();
    printer.NameReport(report.title);
    for (const std::string& line : report.lines) printer.PrinterPrintText(line, true);
    for (int k = 0; k < report.padding_lines; ++k) printer.PrinterLineEnd();
    printer.EndReport();
  } catch (const ErrorCondition& failure) {
    printer.AbandonReport();
    return command.Fail(kExitFailed, what + failure.Explained() + ": " + OneLine(failure.place()));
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
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + '"';
}

constexpr const char* kCsvHeader =
    "number,date,kind,label,doctor,name,payments,salary,expense_share,percent_of_expenses,"
    "profit,profit_share,total_payments,adjusted_expenses,total_profit,total_expenses,"
    "salary_total,bonus_payments,patient_refunds,other_deductible_expenses,doctor_count,"
    "equal_share_percent\r\n";

void WriteCsv(Command& command, const CalculationRecord& r) {
  const PeriodResults& results = r.Results;
  const PeriodFigures& figures = r.Entered.Figures;
  const std::string calculation = Number(r.Number) + ',' + CsvField(PrintableText(r.RecordedAt)) +
                                  ',' + std::string(KindName(r.Entered.Kind)) + ',' +
                                  CsvField(OutputText(results.ReportLabel)) + ',';
  std::string totals;
  for (double total : {results.TotalPayments, results.AdjustedExpenses, results.TotalProfit,
                       figures.TotalExpenses, figures.SalaryTotal, figures.BonusPayments,
                       figures.PatientRefunds, figures.OtherDeductibleExpenses}) {
    totals += ',';
    AppendNumber(totals, total);
  }
  totals += ',' + Number(std::int64_t{r.Settings.DoctorCount}) + ',';
  AppendNumber(totals, r.Settings.EqualSharePercent);
  totals += "\r\n";
  const double divisor = PercentDivisor(results.AdjustedExpenses);
  std::string& out = command.buffer();
  for (int i = 1; i <= r.Settings.DoctorCount; ++i) {
    out += calculation;
    out += Number(std::int64_t{i});
    out += ',';
    out += CsvField(OutputText(r.Settings.DoctorNames[i]));
    for (double figure :
         {r.Payments[i], figures.Salaries[i], results.ExpenseShare[i],
          PercentOf(results.ExpenseShare[i], divisor), results.Profit[i], results.ProfitShare[i]}) {
      out += ',';
      AppendNumber(out, figure);
    }
    out += totals;
  }
  command.Write("");
}

void AppendJsonString(std::string& json, std::string_view utf8) {
  json += '"';
  for (char ch : utf8) {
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
void AppendJsonNumber(std::string& json, double value) {
  if (std::isfinite(value)) {
    AppendNumber(json, value);
  } else {
    json += "null";
  }
}

void AppendText(std::string& json, const std::string& cp437) {
  AppendJsonString(json, OutputText(cp437));
}

// `"key":` and the value `append` adds.
template <class F>
void AppendField(std::string& json, std::string_view key, F&& append) {
  json += ",\"";
  json += key;
  json += "\":";
  append();
}

void AppendNumberField(std::string& json, std::string_view key, double value) {
  AppendField(json, key, [&] { AppendJsonNumber(json, value); });
}

template <class T, class F>
void AppendJsonList(std::string& json, const NumberedList<T>& list, int count, F&& item) {
  json += '[';
  for (int i = 1; i <= count; ++i) {
    if (i > 1) json += ',';
    item(json, list[i]);
  }
  json += ']';
}

void AppendFigures(std::string& json, const PeriodFigures& f) {
  json += "{\"TotalExpenses\":";
  AppendJsonNumber(json, f.TotalExpenses);
  AppendField(json, "Salaries",
              [&] { AppendJsonList(json, f.Salaries, f.Salaries.count(), AppendJsonNumber); });
  AppendNumberField(json, "SalaryTotal", f.SalaryTotal);
  AppendNumberField(json, "BonusPayments", f.BonusPayments);
  AppendNumberField(json, "PatientRefunds", f.PatientRefunds);
  AppendNumberField(json, "OtherDeductibleExpenses", f.OtherDeductibleExpenses);
  AppendNumberField(json, "AdjustedExpenses", f.AdjustedExpenses);
  json += '}';
}

void WriteJson(Command& command, const CalculationRecord& r, bool first) {
  const int n = r.Settings.DoctorCount;
  const PeriodResults& results = r.Results;
  std::string& json = command.buffer();
  json += first ? "{\"Number\":" : ",\n{\"Number\":";
  json += Number(r.Number);
  AppendField(json, "RecordedAt", [&] { AppendJsonString(json, r.RecordedAt); });
  AppendField(json, "Kind", [&] { AppendJsonString(json, KindName(r.Entered.Kind)); });
  AppendField(json, "ProgramVersion", [&] { AppendJsonString(json, r.ProgramVersion); });
  AppendField(json, "DoctorCount", [&] { json += Number(std::int64_t{n}); });
  AppendNumberField(json, "EqualSharePercent", r.Settings.EqualSharePercent);
  AppendField(json, "DoctorNames",
              [&] { AppendJsonList(json, r.Settings.DoctorNames, n, AppendText); });
  AppendField(json, "Figures", [&] { AppendFigures(json, r.Entered.Figures); });
  AppendField(json, "Periods", [&] {
    json += '[';
    for (const EnteredPeriod& period : r.Entered.Periods) {
      if (&period != &r.Entered.Periods.front()) json += ',';
      json += "{\"Heading\":";
      AppendText(json, period.Heading);
      AppendField(json, "Figures", [&] { AppendFigures(json, period.Figures); });
      json += '}';
    }
    json += ']';
  });
  AppendField(json, "Payments", [&] { AppendJsonList(json, r.Payments, n, AppendJsonNumber); });
  AppendField(json, "Results", [&] {
    json += "{\"TotalPayments\":";
    AppendJsonNumber(json, results.TotalPayments);
    AppendNumberField(json, "AdjustedExpenses", results.AdjustedExpenses);
    AppendNumberField(json, "TotalProfit", results.TotalProfit);
    AppendField(json, "ReportLabel", [&] { AppendText(json, results.ReportLabel); });
    AppendField(json, "ExpenseShare",
                [&] { AppendJsonList(json, results.ExpenseShare, n, AppendJsonNumber); });
    AppendField(json, "Profit", [&] { AppendJsonList(json, results.Profit, n, AppendJsonNumber); });
    AppendField(json, "ProfitShare",
                [&] { AppendJsonList(json, results.ProfitShare, n, AppendJsonNumber); });
    json += '}';
  });
  const double divisor = PercentDivisor(results.AdjustedExpenses);
  AppendField(json, "PercentOfExpenses", [&] {
    AppendJsonList(json, results.ExpenseShare, n, [&](std::string& out, double share) {
      AppendJsonNumber(out, PercentOf(share, divisor));
    });
  });
  json += '}';
  command.Write("");
}

int Export(Command& command, HistoryReader& history, const std::vector<std::string_view>& args) {
  bool json = false;
  std::vector<std::int64_t> numbers;
  for (std::size_t k = 1; k < args.size(); ++k) {
    std::string_view arg = args[k];
    std::optional<std::string_view> format;
    if (arg == "--format") {
      if (k + 1 == args.size()) return command.WrongUse("--format needs csv or json");
      format = args[++k];
    } else if (arg.starts_with("--format=")) {
      format = arg.substr(9);
    }
    if (format) {
      if (*format != "csv" && *format != "json")
        return command.WrongUse("unknown format \"" + std::string(*format) + "\" (csv or json)");
      json = *format == "json";
    } else if (const auto number = ParseNumber(arg)) {
      numbers.push_back(*number);
    } else {
      return command.WrongUse("\"" + std::string(arg) + "\" is not the number of a calculation");
    }
  }
  for (std::int64_t number : numbers) {
    if (!history.Contains(number))
      return command.Fail(kExitWrongUse,
                          "there is no calculation " + Number(number) + " in " + kHistoryFile);
  }
  bool first = true;
  const auto each = [&](const CalculationRecord& record) {
    if (json) {
      WriteJson(command, record, first);
    } else {
      WriteCsv(command, record);
    }
    first = false;
  };
  command.Write(json ? "[\n" : kCsvHeader);
  if (numbers.empty()) {
    history.ForEachCalculation(1, INT64_MAX, each, json);
  } else {
    for (std::int64_t number : numbers) history.ForEachCalculation(number, number, each, json);
  }
  if (json) command.Write(first ? "]\n" : "\n]\n");
  return command.Finish();
}

}  // namespace

bool IsHistoryCommand(std::string_view word) {
  return word == "history" || word == "show" || word == "print" || word == "export";
}

int RunHistoryCommand(const std::vector<std::string_view>& args, const CommandStreams& streams) {
  Command command(streams);
  const std::string_view name = args.at(0);
  if (name == "history" && args.size() > 1) return command.WrongUse("history takes no arguments");
  std::optional<std::int64_t> number;
  if (name == "show" || name == "print") {
    if (args.size() != 2)
      return command.WrongUse(std::string(name) + " takes the number of one calculation");
    number = ParseNumber(args[1]);
    if (!number)
      return command.WrongUse("\"" + std::string(args[1]) +
                              "\" is not the number of a calculation");
  }
  try {
    HistoryReader history(kHistoryFile);
    if (name == "history") return ListCalculations(command, history);
    if (name == "export") return Export(command, history, args);
    std::optional<CalculationRecord> found;
    history.ForEachCalculation(*number, *number,
                               [&](const CalculationRecord& record) { found = record; });
    if (!found)
      return command.Fail(kExitWrongUse, "there is no calculation " + Number(*number) + " in " +
                                             kHistoryFile + " (partshare history lists them)");
    return name == "show" ? ShowCalculation(command, *found) : PrintCalculation(command, *found);
  } catch (const HistoryError& failure) {
    return command.Fail(kExitFailed, failure.what());
  } catch (const OutputNotWritten& failure) {
    return command.NotWritten(failure);
  } catch (const std::exception& failure) {  // never an abort for what the file holds
    return command.Fail(kExitFailed, failure.what());
  }
}

}  // namespace partshare
