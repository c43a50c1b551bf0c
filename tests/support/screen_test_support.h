#pragma once
// Helpers for screen tests: a console on the headless back end, and comparisons of screen
// rows against literal blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/headless.h"

namespace partshare::testing {

struct TestConsole {
  HeadlessBackend backend;
  Console console{backend, backend};
};

// `text` without its trailing blanks.
std::string Trimmed(std::string_view text);

// Row `row` (1-25) as text; code page 437 bytes above 127 stay single bytes, so frame pieces
// are best checked with Cp437 below or through the cell codes.
std::string Row(const Console& console, int row);

// The text of `length` cells from (row, column).
std::string TextAt(const Console& console, int row, int column, int length);

// Compares the rows from `first_row` against `block`, one line of the block per row; each
// line is compared against the row with trailing blanks removed from both.
::testing::AssertionResult RowsMatch(const Console& console, int first_row, std::string_view block);

// True when the `length` cells from (row, column) all have attribute `attr`.
::testing::AssertionResult AttrsAre(const Console& console, int row, int column, int length,
                                    std::uint8_t attr);

// The same checks on a recorded frame.
std::string TextAt(const Screen& screen, int row, int column, int length);
::testing::AssertionResult RowsMatch(const Screen& screen, int first_row, std::string_view block);
::testing::AssertionResult AttrsAre(const Screen& screen, int row, int column, int length,
                                    std::uint8_t attr);

// True when every cell (character and attribute) of the two screens is the same.
bool SameCells(const Screen& a, const Screen& b);

// Fills the screen with varied characters and attributes, so that a restore that misses a
// cell shows.
void FillPattern(Console& console);

// The code page 437 text of a UTF-8 string, for comparing frame pieces: "╔═╗" -> "\xC9\xCD\xBB".
std::string Cp437(std::string_view utf8);

}  // namespace partshare::testing
