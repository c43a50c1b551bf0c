#pragma once
// Amounts of money as the user types them.
#include <string_view>

#include "model/money_amount.h"

namespace partshare {

// The amount in a typed line. Every character but the digits, "." and "-" is dropped ("$",
// ",", blanks, letters, parentheses), then the kept text is read as a decimal number: a "-"
// first makes it negative, at most one "." may stand among the digits, and reading stops at a
// second "." or a later "-". No digit gives 0. Nothing is ever rejected.
//
// The result is always finite and never negative zero: an amount beyond the largest double
// (hundreds of digits) becomes the largest finite double with its sign, so an absurd entry
// stays visibly absurd in the results instead of turning into a plausible 0 or into a value
// no sum can carry; an amount too small for a double becomes 0.
MoneyAmount ParseMoneyEntry(std::string_view typed);

}  // namespace partshare
