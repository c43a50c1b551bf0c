// Fuzz target: numeric patterns. The first eight bytes are the value's bits, the rest the
// pattern; the program's two patterns are tried with the value as well. A pattern without a
// field is condition 5 and a value that is not finite condition 6, nothing else.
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

void Format(std::string_view pattern, double value, std::size_t least_length) {
  try {
    if (FormatWithPattern(pattern, value).size() < least_length) std::abort();
  } catch (const ErrorCondition& error) {
    if (error.number() != condition::kIllegalFunctionCall && error.number() != condition::kOverflow)
      std::abort();
    if (error.number() == condition::kOverflow && std::isfinite(value)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return 0;
  double value = 0;
  std::memcpy(&value, data, sizeof value);
  Format(std::string_view(reinterpret_cast<const char*>(data) + sizeof value, size - sizeof value),
         value, 0);
  Format("$$###,###,###.##", value, 16);
  Format("          ###.#", value, 15);
  return 0;
}
