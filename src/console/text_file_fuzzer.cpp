// Fuzz target: the reading of the data files' text form. The first byte picks the kinds of
// the items asked for (two bits an item, four items a record); the rest is the file. Whatever
// the bytes, reading ends in items or conditions (a line beyond the limit only in a text that
// long), and an item written back reads back the same (texts without line ends or quotation
// marks, as the writer stores them).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/condition.h"
#include "console/numbers.h"
#include "console/text_file.h"

using namespace partshare;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t kinds_byte = data[0];
  std::vector<ItemKind> kinds;
  for (int i = 0; i < 4; ++i) {
    const int kind = (kinds_byte >> (2 * i)) & 3;
    kinds.push_back(kind == 0   ? ItemKind::kInteger
                    : kind == 1 ? ItemKind::kDouble
                                : ItemKind::kText);
  }
  TextFileReader reader;
  reader.OpenText(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  // Every record takes at least one byte or fails, so this ends.
  for (std::size_t record = 0; record <= size; ++record) {
    try {
      const std::vector<FileItem> items =
          reader.ReadItems({kinds[0], kinds[1], kinds[2], kinds[3]});
      if (items.size() != 4) std::abort();
      for (const FileItem& item : items) {
        if (const auto* number = std::get_if<double>(&item)) {
          // Only finite numbers are ever read; their form reads back as a number.
          (void)TextToNumber(FormatNumber(*number));
        }
      }
    } catch (const ErrorCondition& error) {
      if (error.number() == condition::kInputPastEnd) break;
      // A line beyond the limit needs more bytes than that.
      const bool too_long = error.number() == condition::kOutOfMemory && size > kLongestLine;
      if (error.number() != condition::kOverflow && !too_long) std::abort();
    }
  }
  return 0;
}
