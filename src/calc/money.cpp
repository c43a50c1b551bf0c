/*
 * Turns a typed line into an amount by filtering its characters, measuring the stretch that forms
 * one number and converting just that: "$1,250.50-" is filtered to "1250.50-", stops at the "-"
 * and gives 1250.5.
 */
#include "calc/money.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace partshare {

MoneyAmount ParseMoneyEntry(std::string_view typed) {
  std::string cleaned;
  for (char ch : typed) {
    if ((ch >= '0' && ch <= '9') || ch == '.' || ch == '-') cleaned += ch;
  }

  std::size_t pos = 0;
  const bool negative = !cleaned.empty() && cleaned[0] == '-';
  if (negative) pos = 1;
  const std::size_t start = pos;
  bool point_seen = false;
  bool digit_seen = false;
  bool whole_part_nonzero = false;
  for (; pos < cleaned.size(); ++pos) {
    const char ch = cleaned[pos];
    if (ch == '.') {
      if (point_seen) break;
      point_seen = true;
    } else if (ch == '-') {
      break;
    } else {
      digit_seen = true;
      // Zeros do not count, so "0.00" followed by digits is still known to be below 1 if the
      // conversion goes out of range.
      if (!point_seen && ch != '0') whole_part_nonzero = true;
    }
  }
  if (!digit_seen) return 0.0;

  double magnitude = 0.0;
  // The sign stays outside the converted range, so one limit check serves both signs.
  const std::from_chars_result read =
      std::from_chars(cleaned.data() + start, cleaned.data() + pos, magnitude);
  if (read.ec == std::errc::result_out_of_range) {
    // A whole part of 1 or more cannot be too small, so out of range means too large.
    magnitude = whole_part_nonzero ? std::numeric_limits<double>::max() : 0.0;
  }
  if (magnitude == 0.0) return 0.0;  // "-0" and "-.00" are plain 0
  return negative ? -magnitude : magnitude;
}

}  // namespace partshare
