// Fuzz target: the decimal conversion and the standard numeric form. Any text converts to a
// finite number or to condition 6; any finite number has a form that reads back within the
// form's 16 digits (the largest double's form, a little above it, as the largest double).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/condition.h"
#include "console/numbers.h"

using namespace partshare;

namespace {

void CheckRoundTrip(double value) {
  const double back = TextToNumber(FormatNumber(value));
  if (!std::isfinite(back)) std::abort();
  // Rounding to 16 digits costs at most half a unit of the 16th, 5e-16 of the value, and
  // reading back a little more.
  if (std::fabs(back - value) > std::fabs(value) * 1e-15) std::abort();
  (void)FormatNumber(back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    std::size_t end = 0;
    const double value = TextToNumber(text, end);
    if (!std::isfinite(value) || end > size) std::abort();
    if (std::signbit(value) && value == 0) std::abort();
    CheckRoundTrip(value);
    try {
      (void)ToInteger16(value, "fuzz");
    } catch (const ErrorCondition& error) {
      if (error.number() != condition::kOverflow) std::abort();
    }
  } catch (const ErrorCondition& error) {
    if (error.number() != condition::kOverflow) std::abort();
  }
  // The same bytes as a double's bits, for values no text above would give.
  if (size >= sizeof(double)) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    if (std::isfinite(value)) CheckRoundTrip(value);
  }
  return 0;
}
