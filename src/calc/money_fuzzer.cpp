// Fuzz target: money entry. Every typed line gives an amount, finite and never negative zero.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "calc/money.h"

using namespace partshare;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MoneyAmount amount =
      ParseMoneyEntry(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!std::isfinite(amount)) std::abort();
  if (amount == 0 && std::signbit(amount)) std::abort();
  return 0;
}
