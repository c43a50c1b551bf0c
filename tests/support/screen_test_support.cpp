/*
 * Reads text and attributes out of a screen for comparison with literals, and fills a screen with
 * test data. Rows and columns count from 1. The overloads for a Console pass its current screen to
 * those for a Screen, so a live console and a recorded frame go through the same checks.
 */
#include "support/screen_test_support.h"

#include <sstream>

#include "console/cp437.h"

namespace partshare::testing {

std::string Row(const Console& console, int row) {
  return std::string(console.screen().RowText(row));
}

// A run that would leave the screen comes back short: 5 cells from column 78 of 80 give 3
// characters.
std::string TextAt(const Screen& screen, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length && c <= kColumns; ++c)
    text.push_back(static_cast<char>(screen.at(row, c).ch));
  return text;
}

std::string TextAt(const Console& console, int row, int column, int length) {
  return TextAt(console.screen(), row, column, length);
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

::testing::AssertionResult RowsMatch(const Console& console, int first_row,
                                     std::string_view block) {
  return RowsMatch(console.screen(), first_row, block);
}

::testing::AssertionResult RowsMatch(const Screen& screen, int first_row, std::string_view block) {
  std::istringstream lines{std::string(block)};
  std::string expected;
  int row = first_row;
  std::ostringstream failures;
  bool ok = true;
  // A newline at the end of the block adds no row, but one at its start is an empty first line and
  // needs a blank row. An empty block compares nothing and succeeds.
  while (std::getline(lines, expected)) {
    // Checked before RowText, so that no row below the screen is asked for.
    if (row > kRows) {
      failures << "block runs past row 25\n";
      ok = false;
      break;
    }
    const std::string actual = Trimmed(std::string(screen.RowText(row)));
    expected = Trimmed(expected);
    if (actual != expected) {
      ok = false;
      // The loop goes on after a mismatch, so one failure can list several rows.
      failures << "row " << row << ":\n  expected [" << expected << "]\n  actual   [" << actual
               << "]\n";
    }
    ++row;
  }
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << failures.str();
}

::testing::AssertionResult AttrsAre(const Console& console, int row, int column, int length,
                                    std::uint8_t attr) {
  return AttrsAre(console.screen(), row, column, length, attr);
}

::testing::AssertionResult AttrsAre(const Screen& screen, int row, int column, int length,
                                    std::uint8_t attr) {
  // There is no clipping here as in TextAt: the run has to lie on the screen.
  for (int c = column; c < column + length; ++c) {
    const std::uint8_t actual = screen.at(row, c).attr;
    if (actual != attr)
      return ::testing::AssertionFailure() << "row " << row << " column " << c << ": attribute "
                                           << int(actual) << ", expected " << int(attr);
  }
  return ::testing::AssertionSuccess();
}

// The cursor is not compared.
bool SameCells(const Screen& a, const Screen& b) {
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column)
      if (a.at(row, column) != b.at(row, column)) return false;
  return true;
}

// Row 1, column 1 gets 'I' ('A' + 8) and attribute 19. One step right moves the letter by 1 and
// the attribute by 3, one step down by 7 and 16, so cells shifted by one place show too.
void FillPattern(Console& console) {
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column)
      console.screen().Put(row, column,
                           {static_cast<std::uint8_t>('A' + (row * 7 + column) % 26),
                            static_cast<std::uint8_t>((row * 16 + column * 3) % 256)});
}

std::string Cp437(std::string_view utf8) { return Utf8ToCp437(utf8); }

}  // namespace partshare::testing
