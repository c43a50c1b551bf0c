#pragma once
// The months' names as the program writes them: in the report labels, a quarter's period
// headings and a period's name.
#include <array>
#include <string_view>

namespace partshare {

inline constexpr std::array<std::string_view, 12> kMonthNames = {
    "JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
    "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

}  // namespace partshare
