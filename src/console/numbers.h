#pragma once
// Numbers as text: the standard numeric form, the decimal conversion, numeric patterns and
// upper case. Everything here is exact and independent of the locale.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace partshare {

class Console;

// The standard numeric form: a sign character (a blank, or "-" for a negative value) and at
// most 16 significant digits, rounded to nearest, trailing zeros dropped. With the digits
// d1..dn and the value d1..dn x 10^e, the fixed form is used when |e| <= 16 and e + n <= 16
// (no point for a whole number, no zero before the point below 1), else the exponent form
// d1.d2..dn D sign exponent (at least two exponent digits):
//   100 -> " 100", 100/3 -> " 33.33333333333334", 0.5 -> " .5", -0.25 -> "-.25",
//   1e-16 -> " .0000000000000001", 1.5e-16 -> " 1.5D-16", 1e16 -> " 1D+16".
// Negative zero is written as zero, " 0". A value that is not finite (infinite or not a
// number) has no form: it raises condition 6, "Overflow", at `FormatNumber`.
std::string FormatNumber(double value);

// A finite, nonzero magnitude as 16 significant decimal digits (rounded to nearest) and the
// power of ten of the first one: 1234.5 -> {"1234500000000000", 3}. Every form of a number
// here starts from them.
struct SixteenDigits {
  std::string digits;
  int exponent = 0;
};
SixteenDigits TakeSixteenDigits(double magnitude);

// An integer: " 2", "-5", " 0".
std::string FormatNumber(std::int16_t value);

// The decimal conversion. Blanks, tabs, line feeds and carriage returns are ignored wherever
// they stand. Then: an optional sign, digits with at most one point, and optionally "E" or "D"
// (either case) with an exponent of its own optional sign. Reading stops at the first
// character that cannot continue the number; text without digits gives 0:
//   "12.5" -> 12.5, "-3" -> -3, "1.2.3" -> 1.2, "12-3" -> 12, "--5" -> 0, "" -> 0,
//   "1 000" -> 1000, "2.5d3" -> 2500.
// The value is the correctly rounded double of the decimal text. A value too small for a
// double gives 0; one beyond the largest double raises condition 6, "Overflow", at
// `TextToNumber` (never an infinity).
double TextToNumber(std::string_view text);

// The same, and in `end` the place in `text` just after the last character the number took
// (0 when it took none), so that a caller can see what follows it: for "12-3", 12 and 2.
double TextToNumber(std::string_view text, std::size_t& end);

// The nearest whole number as a 16-bit integer; a value exactly halfway goes to the even
// neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), the program's rule for making numbers whole.
// Outside -32768..32767 after rounding, or not a number, raises condition 6 ("Overflow")
// naming `place`.
std::int16_t ToInteger16(double value, const char* place);

// "a".."z" become "A".."Z"; every other character stays as it is.
std::string UpperCase(std::string_view text);

// The text of `value` through a numeric pattern: the characters before the pattern's one
// numeric field as they stand, the formatted number, then the characters after the field.
// A field is made of an optional "$$" (a dollar sign right before the first digit), "#"
// positions, "," (grouping by threes before the point; each counts as a position) and an
// optional "." followed by the "#" of the decimals. The value is rounded half up on its
// 16-digit decimal form; the minus sign stays when a negative value rounds to zero; an empty
// integer part shows "0" when a position is left for it. A number needing 1 to 4 positions
// more than the field has is written whole after a "%"; 5 or more, after a "%" in the
// exponent form (one digit, the point, as many decimals as the field's width leaves room for,
// "D", sign, at least two exponent digits).
//   "$$###,###,###.##" with 1234.5 -> "       $1,234.50"
//   "          ###.#" with 0.5     -> "            0.5"
// A pattern without a numeric field raises condition 5, "Illegal function call"; a value that
// is not finite raises condition 6.
std::string FormatWithPattern(std::string_view pattern, double value);

// The standard numeric form on the screen, followed by one blank. A number is never split
// across rows: when it does not fit in the rest of the row and the cursor is not in column 1,
// a line end comes first. With `line_end` the line ends after the blank.
void PrintNumber(Console& console, double value, bool line_end);
void PrintNumber(Console& console, std::int16_t value, bool line_end);

// The pattern text at the cursor (no blank added), then a line end if asked.
void PrintWithPattern(Console& console, std::string_view pattern, double value, bool line_end);

}  // namespace partshare
