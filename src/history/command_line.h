#pragma once
// What the history's commands share: their exit statuses, the texts and numbers they write,
// the output they gather, and the options that choose calculations.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/commands.h"
#include "history/history.h"
#include "history/period.h"

namespace partshare::command_line {

inline constexpr int kExitFailed = 1;
inline constexpr int kExitWrongUse = 2;

// A text of the history (code page 437) as the commands write it: UTF-8, with every control
// character made "?" as on the printed report.
std::string OutputText(std::string_view cp437);

// The shortest text that reads back as the same double, in plain decimal, never in exponent
// form: 0.1, 20000, -3542.5, 43139.780000000006.
void AppendExact(std::string& out, double value);

// An amount rounded to the cent as the screens show it: taken to 16 significant digits
// (rounded to nearest), then rounded half away from zero to two decimals: 43139.78, 900000.00,
// -0.50. An amount that rounds to zero is 0.00, without a sign.
void AppendCents(std::string& out, double value);

// How an export writes its amounts: rounded to the cent, or as stored.
enum class Amounts { kCents, kExact };

void AppendAmount(std::string& out, double value, Amounts amounts);

std::string Number(double value);

// An amount as the list shows it: grouped, to the cent, without a dollar sign: 43,139.78.
std::string ListedAmount(double value);

std::string Number(std::int64_t value);

// A calculation's number as typed: decimal digits only, 1 or more.
std::optional<std::int64_t> ParseNumber(std::string_view typed);

// The characters of a UTF-8 text, for aligning it.
std::size_t Width(std::string_view utf8);

// `text` cut to `width` characters, a "~" in place of the last one kept when it is cut.
std::string Fitted(const std::string& text, std::size_t width);

std::string PadRight(std::string text, std::size_t width);

std::string PadLeft(const std::string& text, std::size_t width);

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

// --- choosing --------------------------------------------------------------------------

constexpr const char* kPeriodForms =
    "a year 2026, a quarter 2026-Q4, a month 2026-12 or months 2026-11..2027-01";

// Which calculations a command takes: of a kind, of a period, by number; all when nothing is
// given.
struct Selection {
  std::optional<CalculationKind> kind;
  // The months chosen, first to last, as month indexes.
  std::optional<int> first;
  std::optional<int> last;
  // A year or a range of months (not one month or one calendar quarter): a quarter that does
  // not begin a calendar quarter counts where its first month lies.
  bool by_first_month = false;
  std::vector<std::int64_t> numbers;

  bool ByPeriod() const { return first || last; }

  // The months of a calculation, first and last; its recording month when its period is not
  // known; none when neither is.
  static std::optional<std::pair<int, int>> MonthsOf(const HistoryReader::Heading& h) {
    if (h.Period.Known()) {
      const int from = MonthIndex(h.Period.FirstYear, h.Period.FirstMonth);
      return std::pair{from, from + h.Period.Months - 1};
    }
    const std::optional<LocalDate> recorded = LocalDateOfStored(h.RecordedAt);
    if (!recorded) return std::nullopt;
    const int month = MonthIndex(recorded->Year, recorded->Month);
    return std::pair{month, month};
  }

  bool Chooses(const HistoryReader::Heading& h) const {
    if (kind && h.Kind != *kind) return false;
    if (!numbers.empty() && std::find(numbers.begin(), numbers.end(), h.Number) == numbers.end())
      return false;
    if (!ByPeriod()) return true;
    const auto months = MonthsOf(h);
    if (!months) return false;
    const bool off_quarter = h.Period.Months == 3 && (h.Period.FirstMonth - 1) % 3 != 0;
    const int lo = first.value_or(INT_MIN);
    const int hi = last.value_or(INT_MAX);
    if (off_quarter && by_first_month) return months->first >= lo && months->first <= hi;
    return months->first >= lo && months->second <= hi;
  }
  // Whether a chosen calculation reaches past the last month chosen.
  bool ReachesPast(const HistoryReader::Heading& h) const {
    const auto months = MonthsOf(h);
    return last && months && months->second > *last;
  }
};

// The paper a document is laid out for.
enum class Paper { kA4, kLetter };

// What the options of `history`, `export` and `totals` give.
struct Options {
  Selection selection;
  bool json = false;
  bool csv = false;  // --format csv given
  bool all = false;  // void calculations too
  Amounts amounts = Amounts::kCents;
  // --output FILE: where the command writes instead of standard output ("-" is standard
  // output), its form chosen by the file's extension.
  std::optional<std::string> output;
  // --paper a4|letter: the paper a document is laid out for, instead of the system's.
  std::optional<Paper> paper;
};

// Which options a command takes besides the selection.
enum OptionSet { kSelection = 0, kFormat = 1, kAll = 2, kExact = 4, kOutput = 8, kPaper = 16 };

// Reads `args` (the command's name first) into `options`; the exit status of a wrong use, or
// nothing when they are all understood.
std::optional<int> ParseOptions(Command& command, const std::vector<std::string_view>& args,
                                int allowed, Options& options);

// The status of a wrong use when a number given names no calculation.
std::optional<int> CheckNumbers(Command& command, HistoryReader& history,
                                const Selection& selection);
}  // namespace partshare::command_line
