#pragma once
// Amounts of money as the program holds them.
#include <cmath>

namespace partshare {

// A `MoneyAmount`: dollars, never rounded to cents.
using MoneyAmount = double;

// One assignment of a money formula. A result that is not finite (a sum beyond the largest
// double) is an arithmetic fault: it is passed over and `target` keeps what it held, so no
// infinity or undefined value ever reaches a file or the screen. A negative zero is stored
// as 0.
inline void StoreAmount(MoneyAmount& target, MoneyAmount value) {
  if (std::isfinite(value)) target = value + 0.0;
}

}  // namespace partshare
