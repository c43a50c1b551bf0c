#include "console/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <vector>

#include "console/condition.h"
#include "console/console.h"

namespace partshare {

namespace {

std::string ExponentDigits(int exponent) {
  std::string text = std::to_string(std::abs(exponent));
  if (text.size() < 2) text.insert(0, "0");
  return (exponent < 0 ? "-" : "+") + text;
}

void RequireFinite(double value, const char* place) {
  if (!std::isfinite(value)) throw ErrorCondition(condition::kOverflow, place);
}

// Adds one to the last digit of a string of decimal digits, carrying as far as needed;
// "999" becomes "1000".
void IncrementDigits(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(0, "1");
}

// The numeric field of a pattern: where it stands and what it asks for.
struct PatternField {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool dollar = false;
  bool grouping = false;
  bool point = false;
  int before = 0;  // positions before the point ("$$", "#" and "," all count)
  int after = 0;   // decimals
};

bool FindField(std::string_view pattern, PatternField& field) {
  const auto at = [&](std::size_t i) { return i < pattern.size() ? pattern[i] : '\0'; };
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    const char ch = pattern[i];
    if ((ch == '$' && at(i + 1) == '$') || ch == '#' || (ch == '.' && at(i + 1) == '#')) break;
  }
  if (i == pattern.size()) return false;
  field.begin = i;
  if (at(i) == '$') {
    field.dollar = true;
    field.before = 2;
    i += 2;
  }
  for (; at(i) == '#' || at(i) == ','; ++i) {
    if (at(i) == ',') field.grouping = true;
    ++field.before;
  }
  if (at(i) == '.') {
    field.point = true;
    for (++i; at(i) == '#'; ++i) ++field.after;
  }
  field.end = i;
  return true;
}

std::string GroupByThrees(const std::string& digits) {
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

// The exponent form of a pattern overflow: as many decimals as the field's width leaves room
// for after the sign, the dollar sign, the first digit, the point and the exponent.
std::string FormatPatternExponent(const PatternField& field, bool negative, double magnitude) {
  SixteenDigits sixteen =
      magnitude == 0 ? SixteenDigits{std::string(16, '0'), 0} : TakeSixteenDigits(magnitude);
  const int width = field.before + (field.point ? 1 : 0) + field.after;
  const int fixed = (negative ? 1 : 0) + (field.dollar ? 1 : 0) + 1 +
                    static_cast<int>(ExponentDigits(sixteen.exponent).size()) + 1;
  int decimals = width - fixed - 1;
  if (decimals < 1) decimals = 0;
  if (decimals > 15) decimals = 15;

  const std::size_t length = static_cast<std::size_t>(decimals) + 1;
  std::string kept = sixteen.digits.substr(0, length);
  if (length < sixteen.digits.size() && sixteen.digits[length] >= '5') {
    IncrementDigits(kept);
    if (kept.size() > length) {  // 9.99 became 10.0
      kept.pop_back();
      ++sixteen.exponent;
    }
  }
  std::string text = "%";
  if (negative) text += '-';
  if (field.dollar) text += '$';
  text += kept[0];
  if (decimals > 0) text += "." + kept.substr(1);
  text += "D" + ExponentDigits(sixteen.exponent);
  return text;
}

}  // namespace

SixteenDigits TakeSixteenDigits(double magnitude) {
  char buffer[40];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 15);
  // "d.ddddddddddddddde+XX": one digit, the point, fifteen digits, "e", sign, exponent.
  const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  SixteenDigits result;
  result.digits.push_back(text[0]);
  result.digits.append(text.substr(2, 15));
  std::size_t at = 18;
  const bool negative_exponent = text[at] == '-';
  ++at;
  std::from_chars(text.data() + at, text.data() + text.size(), result.exponent);
  if (negative_exponent) result.exponent = -result.exponent;
  return result;
}

std::string FormatNumber(double value) {
  RequireFinite(value, "FormatNumber");
  if (value == 0) return " 0";  // negative zero included
  std::string text(1, value < 0 ? '-' : ' ');
  const SixteenDigits sixteen = TakeSixteenDigits(std::fabs(value));
  std::string digits = sixteen.digits;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());
  const int e = sixteen.exponent - (n - 1);  // value = digits x 10^e
  if (std::abs(e) <= 16 && e + n <= 16) {
    if (e >= 0) {
      text += digits + std::string(static_cast<std::size_t>(e), '0');
    } else if (n + e > 0) {
      text += digits.substr(0, static_cast<std::size_t>(n + e)) + "." +
              digits.substr(static_cast<std::size_t>(n + e));
    } else {
      text += "." + std::string(static_cast<std::size_t>(-(n + e)), '0') + digits;
    }
  } else {
    text += digits[0];
    if (n > 1) text += "." + digits.substr(1);
    text += "D" + ExponentDigits(sixteen.exponent);
  }
  return text;
}

std::string FormatNumber(std::int16_t value) {
  char buffer[8];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, written.ptr);
  if (value >= 0) text.insert(0, " ");
  return text;
}

double TextToNumber(std::string_view text) {
  std::size_t end = 0;
  return TextToNumber(text, end);
}

double TextToNumber(std::string_view text, std::size_t& end) {
  // The text is read in place, blanks passed over; `end` follows each character taken.
  std::size_t at = 0;
  end = 0;
  const auto next = [&]() -> char {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
      ++at;
    return at < text.size() ? text[at] : '\0';
  };
  const auto take = [&] { end = ++at; };
  const auto is_digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  bool negative = false;
  if (next() == '+' || next() == '-') {
    negative = next() == '-';
    take();
  }

  // value = digits x 10^scale. Leading zeros are not kept, and beyond kKeptDigits significant
  // digits only whether a dropped one was not zero: a digit 1 standing for them rounds the
  // same way as all of them would, since no double needs more than 767 significant digits
  // to be told from the halfway point between two doubles. So memory stays small whatever
  // the length of the text.
  constexpr std::size_t kKeptDigits = 800;
  std::string digits;
  long long scale = 0;
  bool any_digit = false;
  bool dropped_nonzero = false;
  bool point = false;
  for (;;) {
    const char ch = next();
    if (is_digit(ch)) {
      any_digit = true;
      if (digits.size() < kKeptDigits) {
        if (!digits.empty() || ch != '0') digits.push_back(ch);
        if (point) --scale;
      } else {
        dropped_nonzero = dropped_nonzero || ch != '0';
        if (!point) ++scale;
      }
    } else if (ch == '.' && !point) {
      point = true;
    } else {
      break;
    }
    take();
  }
  if (!any_digit) return 0;
  if (dropped_nonzero) {
    digits.push_back('1');
    --scale;
  }

  // The exponent is kept within a bound far beyond the range of a double, so that an absurd
  // exponent cannot overflow the arithmetic below.
  constexpr long long kExponentBound = 1'000'000'000;
  long long exponent = 0;
  const char marker = next();
  if (marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd') {
    take();
    bool exponent_negative = false;
    if (next() == '+' || next() == '-') {
      exponent_negative = next() == '-';
      take();
    }
    for (; is_digit(next()); take())
      exponent = std::min(exponent * 10 + (next() - '0'), kExponentBound);
    if (exponent_negative) exponent = -exponent;
  }

  // Now without trailing zeros as well.
  if (digits.empty()) return 0;
  scale += exponent;
  while (digits.back() == '0') {
    digits.pop_back();
    ++scale;
  }
  // The value lies in [10^(order-1), 10^order).
  const long long order = static_cast<long long>(digits.size()) + scale;
  if (order > 309) throw ErrorCondition(condition::kOverflow, "TextToNumber");
  if (order < -324) return 0;

  digits += "e" + std::to_string(scale);
  double magnitude = 0;
  const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (read.ec == std::errc::result_out_of_range) {
    if (order <= 0) return 0;
    // The largest double, 1.7976931348623157e308, is written 1.797693134862316D+308 in the
    // 16-digit form, a little above it: that text (and anything between) reads back as the
    // largest double, so that every number the program writes can be read again.
    std::string limit = "1797693134862316";
    std::string mantissa = digits.substr(0, digits.find('e'));
    const std::size_t length = std::max(limit.size(), mantissa.size());
    limit.resize(length, '0');
    mantissa.resize(length, '0');
    if (order != 309 || mantissa > limit)
      throw ErrorCondition(condition::kOverflow, "TextToNumber");
    magnitude = std::numeric_limits<double>::max();
  }
  if (!std::isfinite(magnitude)) throw ErrorCondition(condition::kOverflow, "TextToNumber");
  if (magnitude == 0) return 0;
  return negative ? -magnitude : magnitude;
}

std::int16_t ToInteger16(double value, const char* place) {
  if (std::isnan(value)) throw ErrorCondition(condition::kOverflow, place);
  const double below = std::floor(value);
  const double rest = value - below;  // exact for every finite double
  double whole = below;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2.0) != 0)) whole = below + 1;
  if (!(whole >= -32768.0 && whole <= 32767.0)) throw ErrorCondition(condition::kOverflow, place);
  return static_cast<std::int16_t>(whole);
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return upper;
}

std::string FormatWithPattern(std::string_view pattern, double value) {
  PatternField field;
  if (!FindField(pattern, field))
    throw ErrorCondition(condition::kIllegalFunctionCall, "FormatWithPattern");
  RequireFinite(value, "FormatWithPattern");

  const bool negative = value < 0;
  const double magnitude = std::fabs(value);
  std::string whole;     // integer digits, no leading zeros
  std::string decimals;  // exactly field.after digits
  if (magnitude != 0) {
    // The 16 digits placed around the point, then rounded half up on those digits.
    const SixteenDigits sixteen = TakeSixteenDigits(magnitude);
    std::string fraction;
    if (sixteen.exponent >= 0) {
      const std::size_t integer_length = static_cast<std::size_t>(sixteen.exponent) + 1;
      if (integer_length >= 16) {
        whole = sixteen.digits + std::string(integer_length - 16, '0');
      } else {
        whole = sixteen.digits.substr(0, integer_length);
        fraction = sixteen.digits.substr(integer_length);
      }
    } else {
      fraction = std::string(static_cast<std::size_t>(-sixteen.exponent - 1), '0') + sixteen.digits;
    }
    const std::size_t kept = static_cast<std::size_t>(field.after);
    if (fraction.size() > kept) {
      const bool raise = fraction[kept] >= '5';
      fraction.resize(kept);
      if (raise) {
        std::string all = whole + fraction;
        IncrementDigits(all);
        whole = all.substr(0, all.size() - kept);
        fraction = all.substr(all.size() - kept);
      }
    }
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    decimals = fraction;
  }
  decimals.resize(static_cast<std::size_t>(field.after), '0');
  if (field.grouping) whole = GroupByThrees(whole);

  const int needed = static_cast<int>(whole.size()) + (field.dollar ? 1 : 0) + (negative ? 1 : 0);
  std::string number;
  if (needed <= field.before) {
    int blanks = field.before - needed;
    const bool zero = whole.empty() && blanks >= 1;
    if (zero) --blanks;
    number.assign(static_cast<std::size_t>(blanks), ' ');
    if (negative) number += '-';
    if (field.dollar) number += '$';
    number += zero ? "0" : whole;
    if (field.point) number += "." + decimals;
  } else if (needed - field.before <= 4) {
    number = "%";
    if (negative) number += '-';
    if (field.dollar) number += '$';
    number += whole;
    if (field.point) number += "." + decimals;
  } else {
    number = FormatPatternExponent(field, negative, magnitude);
  }
  return std::string(pattern.substr(0, field.begin)) + number +
         std::string(pattern.substr(field.end));
}

namespace {

void PrintWhole(Console& console, std::string text, bool line_end) {
  text += ' ';
  const int column = console.screen().cursor().column;
  if (column != 1 && column + static_cast<int>(text.size()) - 1 > kColumns) console.LineEnd();
  console.PrintText(text, line_end);
}

}  // namespace

void PrintNumber(Console& console, double value, bool line_end) {
  PrintWhole(console, FormatNumber(value), line_end);
}

void PrintNumber(Console& console, std::int16_t value, bool line_end) {
  PrintWhole(console, FormatNumber(value), line_end);
}

void PrintWithPattern(Console& console, std::string_view pattern, double value, bool line_end) {
  console.PrintText(FormatWithPattern(pattern, value), line_end);
}

}  // namespace partshare
