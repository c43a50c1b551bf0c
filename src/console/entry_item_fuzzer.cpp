// Fuzz target: how a typed line splits into the item of a prompted entry, for each kind. A
// line is good, bad or out of range; a good text item is never longer than the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/line_entry.h"

using namespace partshare;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A typed line is at most kLineLimit characters, but the splitting must hold for any.
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::string text;
  if (ReadTextItem(line, text) == ItemStatus::kGood && text.size() > line.size()) std::abort();
  double number = 0;
  const ItemStatus double_status = ReadDoubleItem(line, number);
  std::int16_t integer = 0;
  const ItemStatus integer_status = ReadIntegerItem(line, integer);
  // A line that is bad as a number is bad as an integer too.
  if (double_status == ItemStatus::kBad && integer_status != ItemStatus::kBad) std::abort();
  return 0;
}
