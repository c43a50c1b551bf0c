#include "history/command_line.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "console/cp437.h"
#include "console/numbers.h"

namespace partshare::command_line {

// A text of the history (code page 437) as the commands write it: UTF-8, with every control
// character made "?" as on the printed report.
std::string OutputText(std::string_view cp437) {
  const bool plain = std::all_of(cp437.begin(), cp437.end(), [](char ch) {
    return static_cast<unsigned char>(ch) >= 32 && static_cast<unsigned char>(ch) < 127;
  });
  return plain ? std::string(cp437) : Cp437ToUtf8(PrintableText(cp437));
}

// The shortest text that reads back as the same double, in plain decimal, never in exponent
// form: 0.1, 20000, -3542.5, 43139.780000000006.
void AppendExact(std::string& out, double value) {
  char text[400];  // the widest double in plain decimal has 309 digits before the point
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (error == std::errc()) out.append(text, end);
}

// An amount rounded to the cent as the screens show it: taken to 16 significant digits
// (rounded to nearest), then rounded half away from zero to two decimals: 43139.78, 900000.00,
// -0.50. An amount that rounds to zero is 0.00, without a sign.
void AppendCents(std::string& out, double value) {
  if (!std::isfinite(value)) return AppendExact(out, value);
  const double magnitude = std::fabs(value);
  // Below 10^12 the thousandths are exact in a long double (53 bits times 1000 fit in its 64),
  // and taking 16 digits rounds them up to the next whole thousandth only when the rest is
  // more than 0.95 of one (0.995 below 10^11): otherwise the cents follow from the whole
  // thousandths alone.
  if (magnitude < 1e12) {
    const long double thousandths = static_cast<long double>(magnitude) * 1000.0L;
    const auto t = static_cast<std::uint64_t>(thousandths);  // the whole ones
    if (thousandths - static_cast<long double>(t) < (magnitude < 1e11 ? 0.99L : 0.9L)) {
      const std::uint64_t cents = t / 10 + (t % 10 >= 5 ? 1 : 0);
      if (cents == 0) {
        out += "0.00";
        return;
      }
      if (value < 0) out += '-';
      char text[24];
      const auto [end, error] = std::to_chars(text, text + sizeof text, cents / 100);
      out.append(text, end);
      out += '.';
      out += static_cast<char>('0' + cents / 10 % 10);
      out += static_cast<char>('0' + cents % 10);
      return;
    }
  }
  // Nonzero here: zero took the way above.
  const SixteenDigits sixteen = TakeSixteenDigits(magnitude);
  const std::string& digits = sixteen.digits;
  const int exponent = sixteen.exponent;
  // The amount's digits from its first whole one down to the third decimal, one spare in
  // front for a carry.
  const int whole_digits = exponent >= 0 ? exponent + 1 : 1;
  char amount[330];
  int length = 0;
  amount[length++] = '0';
  for (int power = whole_digits - 1; power >= -3; --power) {
    const int k = exponent - power;
    amount[length++] = k >= 0 && k < 16 ? digits[k] : '0';
  }
  // Half away from zero on the third decimal, which then goes.
  const bool raise = amount[--length] >= '5';
  if (raise) {
    int k = length - 1;
    while (amount[k] == '9') amount[k--] = '0';
    ++amount[k];
  }
  int first = 0;
  while (first < length - 3 && amount[first] == '0') ++first;
  bool zero = true;
  for (int k = first; k < length && zero; ++k) zero = amount[k] == '0';
  if (zero) {
    out += "0.00";
    return;
  }
  if (value < 0) out += '-';
  out.append(amount + first, amount + length - 2);
  out += '.';
  out.append(amount + length - 2, amount + length);
}

void AppendAmount(std::string& out, double value, Amounts amounts) {
  if (amounts == Amounts::kExact) {
    AppendExact(out, value);
  } else {
    AppendCents(out, value);
  }
}

std::string Number(double value) {
  std::string text;
  AppendExact(text, value);
  return text;
}

// An amount as the list shows it: grouped, to the cent, without a dollar sign: 43,139.78.
std::string ListedAmount(double value) {
  if (!std::isfinite(value)) return Number(value);
  std::string text = FormatWithPattern("#,###,###,###,###,###.##", value);
  text.erase(0, text.find_first_not_of(' '));
  return text;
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

// `text` cut to `width` characters, a "~" in place of the last one kept when it is cut.
std::string Fitted(const std::string& text, std::size_t width) {
  if (Width(text) <= width) return text;
  std::string cut;
  std::size_t have = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const bool starts = (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80;
    if (starts && ++have == width) break;
    cut += text[k];
  }
  return cut + "~";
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

// Reads `args` (the command's name first) into `options`; the exit status of a wrong use, or
// nothing when they are all understood.
std::optional<int> ParseOptions(Command& command, const std::vector<std::string_view>& args,
                                int allowed, Options& options) {
  Selection& selection = options.selection;
  std::optional<CalculationPeriod> period;
  std::optional<CalculationPeriod> from;
  std::optional<CalculationPeriod> to;
  for (std::size_t k = 1; k < args.size(); ++k) {
    const std::string_view arg = args[k];
    // "--name VALUE" or "--name=VALUE".
    std::string_view name = arg;
    std::optional<std::string_view> value;
    if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      if (equals != std::string_view::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
      }
    }
    const auto take = [&](const char* needs) -> std::optional<std::string_view> {
      if (value) return value;
      if (k + 1 == args.size()) {
        command.WrongUse(std::string(name) + " needs " + needs);
        return std::nullopt;
      }
      return args[++k];
    };
    const auto period_of = [&](std::string_view typed) -> std::optional<CalculationPeriod> {
      const std::optional<CalculationPeriod> parsed = ParsePeriod(typed);
      if (!parsed)
        command.WrongUse("\"" + std::string(typed) + "\" is not a period (" + kPeriodForms + ")");
      return parsed;
    };
    if (name == "--format" && (allowed & kFormat)) {
      const auto format = take("csv or json");
      if (!format) return kExitWrongUse;
      if (*format != "csv" && *format != "json")
        return command.WrongUse("unknown format \"" + std::string(*format) + "\" (csv or json)");
      options.json = *format == "json";
      options.csv = !options.json;
    } else if (name == "--kind") {
      const auto kind = take("monthly, quarterly or yearly");
      if (!kind) return kExitWrongUse;
      if (*kind == "monthly") {
        selection.kind = CalculationKind::kMonthly;
      } else if (*kind == "quarterly") {
        selection.kind = CalculationKind::kQuarterly;
      } else if (*kind == "yearly") {
        selection.kind = CalculationKind::kYearly;
      } else {
        return command.WrongUse("unknown kind \"" + std::string(*kind) +
                                "\" (monthly, quarterly or yearly)");
      }
    } else if (name == "--period" || name == "--from" || name == "--to") {
      const auto typed = take("a period");
      if (!typed) return kExitWrongUse;
      const auto parsed = period_of(*typed);
      if (!parsed) return kExitWrongUse;
      (name == "--period" ? period : name == "--from" ? from : to) = parsed;
    } else if (name == "--output" && (allowed & kOutput)) {
      const auto file = take("a file name (- for standard output)");
      if (!file) return kExitWrongUse;
      if (file->empty())
        return command.WrongUse("--output needs a file name (- for standard output)");
      options.output = std::string(*file);
    } else if (name == "--paper" && (allowed & kPaper)) {
      const auto paper = take("a4 or letter");
      if (!paper) return kExitWrongUse;
      if (*paper == "a4") {
        options.paper = Paper::kA4;
      } else if (*paper == "letter") {
        options.paper = Paper::kLetter;
      } else {
        return command.WrongUse("unknown paper \"" + std::string(*paper) + "\" (a4 or letter)");
      }
    } else if (arg == "--all" && (allowed & kAll)) {
      options.all = true;
    } else if (arg == "--exact" && (allowed & kExact)) {
      options.amounts = Amounts::kExact;
    } else if (const auto number = ParseNumber(arg)) {
      selection.numbers.push_back(*number);
    } else if (arg.starts_with("-")) {
      return command.WrongUse("unknown option \"" + std::string(arg) + "\"");
    } else {
      return command.WrongUse("\"" + std::string(arg) + "\" is not the number of a calculation");
    }
  }
  const auto first_of = [](const CalculationPeriod& p) {
    return MonthIndex(p.FirstYear, p.FirstMonth);
  };
  const auto last_of = [&](const CalculationPeriod& p) { return first_of(p) + p.Months - 1; };
  if (period && (from || to))
    return command.WrongUse("--period and --from or --to exclude each other");
  if (period) {
    selection.first = first_of(*period);
    selection.last = last_of(*period);
    const bool calendar_quarter = period->Months == 3 && (period->FirstMonth - 1) % 3 == 0;
    selection.by_first_month = period->Months != 1 && !calendar_quarter;
  } else if (from || to) {
    if (from) selection.first = first_of(*from);
    if (to) selection.last = last_of(*to);
    if (from && to && *selection.last < *selection.first)
      return command.WrongUse("--from " + PeriodText(*from) + " comes after --to " +
                              PeriodText(*to));
    selection.by_first_month = true;
  }
  return std::nullopt;
}

// The status of a wrong use when a number given names no calculation.
std::optional<int> CheckNumbers(Command& command, HistoryReader& history,
                                const Selection& selection) {
  for (std::int64_t number : selection.numbers) {
    if (!history.Contains(number))
      return command.Fail(kExitWrongUse,
                          "there is no calculation " + Number(number) + " in " + kHistoryFile);
  }
  return std::nullopt;
}
}  // namespace partshare::command_line
