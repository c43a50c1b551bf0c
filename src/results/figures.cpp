/*
 * Takes the product first, so 250 over a divisor of 1000 gives 25, and tries other forms only when
 * that overflows.
 */
#include "results/figures.h"

#include <cmath>
#include <limits>

namespace partshare {

double PercentOf(double expense_share, double divisor) {
  double percent = (expense_share * 100) / divisor;
  if (!std::isfinite(percent)) percent = (expense_share / divisor) * 100;
  if (!std::isfinite(percent)) percent = std::copysign(std::numeric_limits<double>::max(), percent);
  return percent;
}

}  // namespace partshare
